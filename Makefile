# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD   ?= build
FUZZBUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
SOAK_MINUTES ?= 30
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS ?= $(shell nproc)

# The sanitizer run: every report stops the test that caused it; reports from the GL driver and its LLVM,
# which are not ours, are listed (with reasons) in tests/sanitizers.supp.
SAN_ENV := ASAN_OPTIONS=detect_odr_violation=2:strict_init_order=1:abort_on_error=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

FORMAT_FILES = $(shell git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')

.PHONY: all setup configure build test test-main clang-build test-clang bench run install clean format-check format test-fuzz fuzz fuzz-build soak test-soak

all: build

setup:
	@bash scripts/setup

configure: setup
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test-main: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole tree with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and warnings as errors in
# our code; `make test-clang` runs every test program in it, the Xvfb ones too.
CLANGBUILD ?= build-clang-san
clang-build: setup
	@test -f $(CLANGBUILD)/CMakeCache.txt || CC=clang CXX=clang++ cmake -S . -B $(CLANGBUILD) $(GEN) \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTARLOOM_SANITIZE=ON -DSTARLOOM_WERROR=ON
	cmake --build $(CLANGBUILD) -j $(JOBS)

test-clang: clang-build
	$(SAN_ENV) ctest --test-dir $(CLANGBUILD) --output-on-failure -j $(JOBS) --timeout 1500

# libFuzzer targets (clang, ASan, UBSan): `make fuzz` runs each for FUZZ_SECONDS, `make test` for 20 s, as
# many side by side as there are cores (FUZZ_JOBS).
fuzz-build: setup
	@test -f $(FUZZBUILD)/CMakeCache.txt || CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTARLOOM_FUZZ=ON -DSTARLOOM_TESTS=OFF
	cmake --build $(FUZZBUILD) -j $(JOBS)

fuzz: fuzz-build
	@bash scripts/fuzz $(FUZZBUILD) $(FUZZ_SECONDS)

test-fuzz: fuzz-build
	@FUZZ_SEED=1 bash scripts/fuzz $(FUZZBUILD) 20

# The particle field soaked in the clang sanitizer build: `make soak` for SOAK_MINUTES, `make test-soak` (part
# of `make test`) for 2 minutes.
soak: clang-build
	$(SAN_ENV) $(CLANGBUILD)/bin/engine_soak $(SOAK_MINUTES)

test-soak: clang-build
	$(SAN_ENV) $(CLANGBUILD)/bin/engine_soak 2

test: format-check test-main test-clang test-fuzz test-soak

# Layout check of every C++ file against .clang-format (no file is changed; part of `make test`); `make format` applies it.
format-check:
	clang-format --dry-run -Werror $(FORMAT_FILES)

format:
	clang-format -i $(FORMAT_FILES)

bench: setup
	@test -f build-bench/CMakeCache.txt || cmake -S . -B build-bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DSTARLOOM_BENCH=ON -DSTARLOOM_TESTS=OFF
	cmake --build build-bench -j $(JOBS)

run: build
	@bash scripts/run $(BUILD)

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(CLANGBUILD) $(FUZZBUILD) build-bench
