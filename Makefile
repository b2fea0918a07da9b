# Thin wrapper over CMake. `make run ARGS="go perft 5"`, `make test`, `make bench`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup all build run test test-deep sanitize tsan bench format format-check native clean

all: build

setup:
	@scripts/setup

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/trelwick $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE deep

# Deep perft depths: minutes, not seconds.
test-deep: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L deep

# Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: setup
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELWICK_SANITIZE=address
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS) -LE deep

tsan: setup
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELWICK_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS)
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -LE deep

# Speed figures on one thread (see README).
bench: build
	./$(BUILD)/benchmarks/perft-bench
	./$(BUILD)/benchmarks/eval-bench
	./$(BUILD)/benchmarks/nnue-bench
	./$(BUILD)/benchmarks/tb-bench

# Build for the processor of this machine (popcount, BMI and wider SIMD allowed).
native: setup
	cmake -S . -B build-native -DCMAKE_BUILD_TYPE=Release -DTRELWICK_ARCH=native
	cmake --build build-native -j $(JOBS)

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf build build-asan build-tsan build-native
