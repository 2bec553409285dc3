# make run   - set up, build, and start the timer panel in a window (PROGRAM=morvisk for
#              the lamp sequence; ARGS="-limit 90" passes options)
# make test  - set up, build, and run every test
BUILD_DIR ?= build/release
BUILD_TYPE ?= Release
PROGRAM ?= zeltavin
ARGS ?=
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: setup configure build run test bench fuzz clean

setup:
	@scripts/bootstrap

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DLAMPPANEL_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The programs read and write their data files in the current folder: run them in a
# copy of assets/, so the mask file they write stays out of the source tree. A mask
# file older than its picture or hot-spot file is dropped so that it is built again.
run: build
	@mkdir -p build/run
	@for f in assets/*.mag assets/*.hsp; do \
	  base=build/run/$$(basename $${f%.*}); \
	  if [ ! -e build/run/$$(basename $$f) ] || ! cmp -s $$f build/run/$$(basename $$f); then \
	    cp $$f build/run/ && rm -f $$base.msk; fi; done
	@cd build/run && ../../$(BUILD_DIR)/$(PROGRAM)/$(PROGRAM) $(ARGS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench:
	@scripts/bootstrap --bench
	@cmake --preset bench >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@scripts/run-benchmarks build/bench

fuzz:
	@scripts/bootstrap
	@cmake --preset fuzz >/dev/null
	@cmake --build build/fuzz -j $(JOBS)
	@scripts/run-fuzzers build/fuzz $${FUZZ_SECONDS:-600}

clean:
	rm -rf build
