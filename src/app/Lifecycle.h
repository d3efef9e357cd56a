// The scene lifecycle as window events: which "[kest]" line each window event writes.
#pragma once

#include <cstdint>

inline constexpr const char* lifecycleConnected = "[kest] connected";
inline constexpr const char* lifecycleDisconnected = "[kest] disconnected";

// The line for an SDL window event (SDL_WINDOWEVENT_*), or nullptr when the event has none.
const char* lifecycleLine(std::uint8_t windowEvent);
