# Thin wrapper over CMake. `make run ARGS="go perft 5"`, `make test`, `make bench`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: setup all build engine run test test-deep sanitize tsan fuzz bench format format-check native \
	install uninstall windows wine-check aarch64 aarch64-check deb package-test profile-build clean \
	wasm wasm-check repro-check tactics train-bench

all: build

setup:
	@scripts/setup

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

# Everything: engine, tests, benchmarks and tools.
build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The engine alone.
engine: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target trelwick -j $(JOBS)

run: engine
	./$(BUILD)/trelwick $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE deep

# Deep perft depths: minutes, not seconds.
test-deep: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L deep

# Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer. Neither
# sanitizer build runs the speed benchmarks, so neither builds them.
sanitize: setup
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELWICK_SANITIZE=address \
	  -DTRELWICK_BENCHMARKS=OFF
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS) -LE deep

tsan: setup
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELWICK_SANITIZE=thread \
	  -DTRELWICK_BENCHMARKS=OFF
	cmake --build build-tsan -j $(JOBS)
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -LE deep

# Every fuzz harness for FUZZ_SECONDS seconds, one after the other, under ASan
# and UBSan: clang and libFuzzer, the engine library built by clang in build-fuzz/.
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/setup clang libclang-rt-14-dev
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELWICK_SANITIZE=fuzzer \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_ASM_COMPILER=clang -DBUILD_TESTING=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	tests/fuzz/run build-fuzz $(FUZZ_SECONDS)

# Speed figures (see README); the ratios are measured in turns in one run.
bench: build
	./$(BUILD)/benchmarks/perft-bench
	./$(BUILD)/benchmarks/eval-bench
	./$(BUILD)/benchmarks/nnue-bench 1 3
	./$(BUILD)/benchmarks/tb-bench
	./$(BUILD)/benchmarks/search-bench 3
	./$(BUILD)/benchmarks/memory-bench

# The trainer's positions per second at each of TRAIN_THREADS threads, with
# each run's checkpoint hash (scripts/train-bench).
TRAIN_THREADS ?= 1 4 8 15
train-bench: build
	scripts/train-bench $(BUILD) $(TRAIN_THREADS)

# The tactical set (tests/data/tactics.tsv): how many positions the network's
# search and the classical one solve in 1 s each. "-v" lists the misses.
tactics: build
	./$(BUILD)/benchmarks/tactics-bench 1000 $(ARGS)

# Build for the processor of this machine (popcount, BMI and wider SIMD allowed).
native: setup
	cmake -S . -B build-native -DCMAKE_BUILD_TYPE=Release -DTRELWICK_ARCH=native
	cmake --build build-native -j $(JOBS)

# bin/trelwick and the manual page under $(DESTDIR)$(PREFIX); the installed
# files are listed in $(BUILD)/install_manifest.txt, which uninstall reads.
install: engine
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The manifest lists paths without DESTDIR: give the same DESTDIR as to install.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "Nothing installed from $(BUILD)"; exit 1; }
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt | xargs -d '\n' rm -fv
	rm -f $(BUILD)/install_manifest.txt

# A statically linked build-windows/trelwick.exe, cross-compiled with MinGW-w64.
windows:
	@scripts/setup g++-mingw-w64-x86-64-posix
	cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build build-windows -j $(JOBS)

# The Windows build under wine, checked against this machine's build.
wine-check: windows engine
	@scripts/setup wine64
	scripts/wine-check build-windows/trelwick.exe $(BUILD)/trelwick

# The WebAssembly engine with Debian's emscripten: build-wasm/threads (threads,
# for Node and cross-origin isolated pages), build-wasm/single (one thread,
# for other pages), gathered in build-wasm/dist and packed for npm. Debian's
# emscripten runs its JavaScript tools with the system's Node, which finds
# their parser only through NODE_PATH.
WASM_BUILD ?= build-wasm
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs
wasm: wasm/node_modules/.package-lock.json
	@scripts/setup emscripten
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WASM_BUILD)/threads -DCMAKE_BUILD_TYPE=Release -DTRELWICK_ARCH=generic -DTRELWICK_WASM_THREADS=ON >/dev/null
	$(EMSCRIPTEN_ENV) cmake --build $(WASM_BUILD)/threads -j $(JOBS)
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WASM_BUILD)/single -DCMAKE_BUILD_TYPE=Release -DTRELWICK_ARCH=generic -DTRELWICK_WASM_THREADS=OFF >/dev/null
	$(EMSCRIPTEN_ENV) cmake --build $(WASM_BUILD)/single -j $(JOBS)
	scripts/wasm-package $(WASM_BUILD)

# The WebAssembly checks against the native build (tests/wasm/check), then the
# demo page's test in headless Chromium (wasm-page-check).
wasm-check: wasm build
	tests/wasm/check $(BUILD) $(WASM_BUILD)
	$(MAKE) wasm-page-check WASM_DIST=$(WASM_BUILD)/dist

# A statically linked build-aarch64/trelwick for 64-bit ARM Linux (Android
# included), cross-compiled with Debian's GNU toolchain.
aarch64:
	@scripts/setup g++-aarch64-linux-gnu qemu-user
	cmake -S . -B build-aarch64 -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DTRELWICK_STATIC=ON
	cmake --build build-aarch64 --target trelwick -j $(JOBS)

# The ARM build under qemu against this machine's build, then the unit tests
# cross-built and run under qemu: all but the deep, tool, Slurm, packaging
# and docs labels and the tests that start the engine as a program of its own (the
# system cannot run an ARM program without qemu in front of it).
QEMU_TEST_EXCLUDE = ^(EngineProcess|EngineSessionFlags|OptionDocs|Reproducers/EngineSession)\.|^Engine\.TwoInOneProcessAnswerAsTwoProcesses$$|^DamagedTables\.(SparseIndexBlockNumbers|KPvKPHeaderBytes|KBBvKAllOnes|KNNvKPDtzHeaderBytes|WrongSizeDuringASearch)$$
aarch64-check: aarch64 engine
	scripts/qemu-check build-aarch64/trelwick $(BUILD)/trelwick
	cmake --build build-aarch64 --target trelwick_tests -j $(JOBS)
	ctest --test-dir build-aarch64 --output-on-failure -j $(JOBS) --timeout 120 -LE 'deep|tools|slurm|packaging|docs' \
	  -E '$(QEMU_TEST_EXCLUDE)'

# Debian packages with debhelper in build-deb/: trelwick_<version>_amd64.deb
# from this machine's compiler and, cross-compiled, the arm64 one (DEB_ARCHES
# names the ones to build), each checked by lintian. The arm64 package links
# against Debian's arm64 libraries, installed beside this machine's.
DEB_ARCHES ?= amd64 arm64
deb:
	@scripts/setup debhelper lintian fakeroot \
	  $(if $(filter arm64,$(DEB_ARCHES)),g++-aarch64-linux-gnu libc6:arm64 libstdc++6:arm64)
	DEB_BUILD_OPTIONS="parallel=$(JOBS)" scripts/build-deb build-deb $(DEB_ARCHES)

# The amd64 package installed with apt-get, its bench against this machine's
# build, its manual page, then purged without a trace.
package-test: engine
	$(MAKE) deb DEB_ARCHES=amd64
	@scripts/setup man-db
	scripts/package-test build-deb/trelwick_$$(cmake -DFORM=debian -P cmake/version.cmake)_amd64.deb $(BUILD)/trelwick

# Reproducible builds: the commit built twice from clean clones in two folders
# of build-repro/, a minute apart; the engine, the Debian packages and the
# npm package must come out byte for byte the same. REPRO_PARTS picks the
# products (engine, deb, wasm); CI builds the engine alone.
REPRO_PARTS ?= engine deb wasm
repro-check:
	scripts/repro-check build-repro $(JOBS) $(REPRO_PARTS)

# Profile-guided build in build-pgo/: an instrumented engine runs "bench"
# (both evaluators) and perft from two positions (the move generator and
# make/unmake without the search around them), then the same directory is
# rebuilt from the profile it wrote; the two engines' bench speeds are then
# compared in turns (same node total required). The profile is of this
# machine, so the build is for its processor too (popcount, BMI2, AVX2 in the
# whole engine); PGO_ARCH=ssse3 keeps the default build's instruction sets,
# for a binary to run elsewhere.
PGO_ARCH ?= native
PGO_TRAINING_FEN = r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1
profile-build: engine
	cmake -S . -B build-pgo -DCMAKE_BUILD_TYPE=Release -DTRELWICK_ARCH=$(PGO_ARCH) -DTRELWICK_PGO=generate
	find build-pgo -name '*.gcda' -delete
	cmake --build build-pgo -j $(JOBS) --target trelwick
	./build-pgo/trelwick bench >/dev/null 2>&1
	printf 'go perft 5\nposition fen $(PGO_TRAINING_FEN)\ngo perft 4\nquit\n' | ./build-pgo/trelwick >/dev/null
	cmake -S . -B build-pgo -DTRELWICK_PGO=use
	cmake --build build-pgo -j $(JOBS) --target trelwick
	scripts/compare-bench ./$(BUILD)/trelwick ./build-pgo/trelwick 3

# The analysis page of wasm/demo/ (board, engine lines, buttons) against the
# WebAssembly engine in $(WASM_DIST) ("make wasm" builds it). npm ci needs the
# registry once; building and serving the page work offline after it.
WASM_DIST ?= build-wasm/dist
WASM_DEMO_PORT ?= 8024
WASM_DEMO = wasm/demo
.PHONY: wasm-demo wasm-serve wasm-page-check

# The package's own tools (the review's bundler and its rules library).
wasm/node_modules/.package-lock.json: wasm/package-lock.json
	cd wasm && npm ci --no-audit --no-fund --loglevel=error

$(WASM_DEMO)/node_modules/.package-lock.json: $(WASM_DEMO)/package-lock.json
	cd $(WASM_DEMO) && npm ci --no-audit --no-fund --loglevel=error

wasm-demo: $(WASM_DEMO)/node_modules/.package-lock.json wasm/node_modules/.package-lock.json
	node $(WASM_DEMO)/build.mjs

# Serves the page and the engine on localhost, cross-origin isolated so that
# the engine may run threads.
wasm-serve: wasm-demo
	node $(WASM_DEMO)/serve.mjs --engine $(WASM_DIST) --port $(WASM_DEMO_PORT)

# The page's line reading under Node, then the page itself in headless
# Chromium: 1.e4 by mouse, a line of depth 12 or more, Threads 2, a PGN loaded,
# stepped through and reviewed, a promotion, a reload, the 390 px layout;
# screenshots in build-wasm/analysis-1280.png and analysis-390.png.
wasm-page-check: wasm-demo
	@scripts/setup chromium
	node --test $(WASM_DEMO)/test/
	@mkdir -p build-wasm
	node $(WASM_DEMO)/page-check.mjs --engine $(WASM_DIST) --shots build-wasm

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf build build-asan build-tsan build-native build-windows build-aarch64 build-deb build-pgo build-fuzz \
	  build-wasm build-repro
