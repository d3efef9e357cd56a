// What the engine benchmark files share with engine_bench.cpp, which owns the replaced global operator new.
#pragma once

#include <cstdint>

// Heap allocations made by the process so far.
std::uint64_t heapAllocations();
