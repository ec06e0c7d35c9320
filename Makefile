# make run       set everything up, build and start the installer
# make test      set everything up, build and run every test (under Xvfb)
# make dist      the file to publish: dist/qm_installer-<product version>-linux-x86_64 (+ .sha256)
# make dist-check that file run on minimal Debian 11, 12 and 13 systems (as root; the systems are
#                made once under the build folder, or under $QM_ROOTS when set)
# make test-asan build Debug with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and run
#                every test there
# make test-tsan the tests of the threads without a window (the install engine, the controller,
#                the demo plug-ins) on a clang build under ThreadSanitizer
# make fuzz      run each fuzz target of that same build for FUZZ_SECONDS
# make bench     benchmarks on real-size payloads (slow: several minutes)
# make test-trixie  the same suite on Debian 13 (JUCE 8), in a debootstrap root made once under
#                $(BUILD)/roots or $QM_ROOTS (needs root)
# CTEST_EXCLUDE=<regex> leaves the tests it matches out of `make test`, `make test-trixie` and
#                `make test-asan`
BUILD     ?= build
SAN_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
# A JUCE compile peaks at about 1.2 GB of memory.
JOBS ?= 2
FUZZ_SECONDS ?= 60
XVFB = xvfb-run -a -s "-screen 0 1280x1024x24"

.PHONY: all setup configure build run test dist dist-check test-asan test-tsan fuzz bench clean

all: build

# The package sets of scripts/setup.sh that the goals on the command line need, asked for once:
# building always, then what the tests, the sanitized build or the benchmarks add.
goals := $(or $(MAKECMDGOALS),all)
setup_sets := run $(if $(filter test dist-check test-asan test-tsan,$(goals)),test) \
              $(if $(filter test-asan test-tsan fuzz,$(goals)),sanitize) $(if $(filter bench,$(goals)),bench)

setup:
	@./scripts/setup.sh $(setup_sets)

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

configure: setup $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target qm_installer
	@./scripts/run.sh $(BUILD)/qm_installer

test: build
	cd $(BUILD) && $(XVFB) ctest --output-on-failure -j $(JOBS) $(if $(CTEST_EXCLUDE),-E '$(CTEST_EXCLUDE)')

dist: configure
	cmake --build $(BUILD) -j $(JOBS) --target dist

dist-check: configure
	cmake --build $(BUILD) -j $(JOBS) --target dist-check

# One sanitized build serves the sanitized suite and the fuzz targets: clang, so that it also
# carries the coverage libFuzzer steers by, and JUCE is compiled once for both.
$(SAN_BUILD)/CMakeCache.txt: | setup
	CC=clang CXX=clang++ cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug \
		-DQM_SANITIZE="address;undefined" -DQM_FUZZ=ON

test-asan: setup $(SAN_BUILD)/CMakeCache.txt
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && QM_E2E_WAIT=180 $(XVFB) ctest --output-on-failure -j $(JOBS) $(if $(CTEST_EXCLUDE),-E '$(CTEST_EXCLUDE)')

# Only the programs whose tests run threads and need no window: JUCE's GUI modules are never
# compiled there, which keeps the run to a few minutes.
TSAN_TARGETS = qm_install_tests qm_controller_tests qm_demo_thread_host
TSAN_TESTS = ^(install|controller|settings)[.]|^terminal[.](CommandLine|HomeFolder)|^payload[.]threads$$
# The binary check's tests start no thread; one of them loads a binary again after moving its
# library away, which the sanitized programs' dlclose (SanitizerDefaults.cpp) keeps loaded.
TSAN_SKIP = [.]BinaryCheck

$(TSAN_BUILD)/CMakeCache.txt: | setup
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_SANITIZE=thread

test-tsan: setup $(TSAN_BUILD)/CMakeCache.txt
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)' -E '$(TSAN_SKIP)'

fuzz: setup $(SAN_BUILD)/CMakeCache.txt
	cmake --build $(SAN_BUILD) -j $(JOBS) --target qm_fuzzers
	./tests/fuzz/run_fuzzers.sh $(SAN_BUILD) $(FUZZ_SECONDS)

# Benchmarks on real-size payloads: prints a table and writes bench/RESULTS.md.
bench: setup
	./scripts/bench.sh

.PHONY: test-trixie
test-trixie:
	BUILD=$(BUILD) ./scripts/suite-in-root.sh trixie "test CTEST_EXCLUDE='$(CTEST_EXCLUDE)'"

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD)
