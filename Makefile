# make run   set everything up, build and start the installer
# make test  set everything up, build and run every test (under Xvfb)
# make bench benchmarks on real-size payloads (slow: several minutes)
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all setup configure build run test bench clean

all: build

setup:
	@./scripts/setup.sh

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

configure: setup $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@./scripts/run.sh $(BUILD)/qm_installer

test: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j $(JOBS)

# Benchmarks on real-size payloads: prints a table and writes bench/RESULTS.md.
bench: setup
	./scripts/bench.sh

clean:
	rm -rf $(BUILD)
