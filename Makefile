# make run       set everything up, build and start the installer
# make test      set everything up, build and run every test (under Xvfb)
# make dist      the file to publish: dist/qm_installer-<product version>-linux-x86_64 (+ .sha256)
# make test-asan build Debug with AddressSanitizer and UndefinedBehaviorSanitizer, run every test
# make fuzz      build the fuzz targets with clang and run each for FUZZ_SECONDS
# make bench     benchmarks on real-size payloads (slow: several minutes)
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# A JUCE compile peaks at about 1.2 GB of memory.
JOBS ?= 2
FUZZ_SECONDS ?= 60
XVFB = xvfb-run -a -s "-screen 0 1280x1024x24"

.PHONY: all setup configure build run test dist test-asan fuzz bench clean

all: build

setup:
	@./scripts/setup.sh

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

configure: setup $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target qm_installer
	@./scripts/run.sh $(BUILD)/qm_installer

test: build
	cd $(BUILD) && $(XVFB) ctest --output-on-failure -j $(JOBS)

dist: configure
	cmake --build $(BUILD) -j $(JOBS) --target dist

$(ASAN_BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE="address;undefined"

test-asan: setup $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(XVFB) ctest --output-on-failure -j $(JOBS)

$(FUZZ_BUILD)/CMakeCache.txt: | setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQM_FUZZ=ON \
		-DQM_SANITIZE="address;undefined"

fuzz: setup $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target qm_fuzzers
	./tests/fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Benchmarks on real-size payloads: prints a table and writes bench/RESULTS.md.
bench: setup
	./scripts/bench.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
