# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD   ?= build
SANBUILD ?= build-san
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS ?= $(shell nproc)

.PHONY: all setup configure build test test-main test-san bench run install clean

all: build

setup:
	@bash scripts/setup

configure: setup
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test-main: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The engine tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-san: setup
	@test -f $(SANBUILD)/CMakeCache.txt || cmake -S . -B $(SANBUILD) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DSTARLOOM_SANITIZE=ON -DSTARLOOM_ENGINE_ONLY=ON
	cmake --build $(SANBUILD) -j $(JOBS)
	ctest --test-dir $(SANBUILD) --output-on-failure -j $(JOBS)

test: test-main test-san

bench: setup
	@test -f build-bench/CMakeCache.txt || cmake -S . -B build-bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DSTARLOOM_BENCH=ON -DSTARLOOM_TESTS=OFF
	cmake --build build-bench -j $(JOBS)

run: build
	@bash scripts/run $(BUILD)

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(SANBUILD) build-bench
