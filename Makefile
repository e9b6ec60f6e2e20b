# Veltro: set-up and everyday commands. See README.md.
BUILD ?= build
ASAN_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: run build package test test-sanitize test-debian12 test-debian13 test-debian-unstable \
	fuzz bench deps clean

deps:
	./scripts/install-deps.sh build

# Only what running and installing the program needs: no test is built.
build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRO_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The Debian package of the build, $(BUILD)/veltro_<version>_<arch>.deb.
package:
	./scripts/install-deps.sh build package
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRO_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target package

run: build
	./$(BUILD)/veltro

test:
	./scripts/install-deps.sh build test
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRO_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize:
	./scripts/install-deps.sh build gtest
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELTRO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L 'unit|window'

# The whole suite on a clean clone of HEAD in a fresh root of another Debian
# release (scripts/in-debian-root.sh): what a new machine of that release sees.
test-debian12:
	./scripts/in-debian-root.sh bookworm test

test-debian13:
	./scripts/in-debian-root.sh trixie test

test-debian-unstable:
	./scripts/in-debian-root.sh sid test

fuzz:
	./scripts/install-deps.sh build fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DVELTRO_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	./fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench:
	./scripts/install-deps.sh build test bench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	./bench/run-bench.sh $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
