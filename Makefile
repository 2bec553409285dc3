# make run   - set up, build, and start the timer panel in a window (PROGRAM=morvisk for
#              the lamp sequence; ARGS="-limit 90" passes options)
# make test  - set up, build, and run every test
# make web   - build both programs for the browser into build/web/ (static files)
# make serve-web - serve build/web/ on http://127.0.0.1:$(WEB_PORT)/, each file pre-compressed
# make deb   - set up, build, and make the Debian package build/lamp-panels_<version>_<arch>.deb
BUILD_DIR ?= build/release
BUILD_TYPE ?= Release
PROGRAM ?= zeltavin
ARGS ?=
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
WEB_BUILD_DIR ?= build/emscripten
WEB_PORT ?= 8000
# Emscripten's JS optimiser needs Debian's node-acorn on Node's module path.
WEB_ENV = NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}

.PHONY: setup configure build run test deb web web-build serve-web bench bench-web fuzz clean

setup:
	@scripts/bootstrap

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DLAMPPANEL_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The programs read and write their data files in the current folder: run them in a
# copy of assets/, so the mask file they write stays out of the source tree. A mask
# file older than its picture or hot-spot file is dropped so that it is built again.
# The suffixes come from the build (scene_files.sh, written from lcdisp/scene_files.cmake).
run: build
	@mkdir -p build/run
	@. $(BUILD_DIR)/scene_files.sh; for suffix in $$scene_shipped; do for f in assets/*$$suffix; do \
	  base=build/run/$$(basename $$f $$suffix); \
	  if [ ! -e build/run/$$(basename $$f) ] || ! cmp -s $$f build/run/$$(basename $$f); then \
	    cp $$f build/run/ && rm -f $$base$$scene_mask; fi; done; done
	@cd build/run && ../../$(BUILD_DIR)/$(PROGRAM)/$(PROGRAM) $(ARGS)

# The browser tests need the page: it is built too wherever Emscripten is installed.
test: build
	@if command -v emcc >/dev/null; then $(MAKE) --no-print-directory web-build; \
	  else echo "emcc not found: the browser tests will be skipped"; fi
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

web: setup web-build

web-build:
	@$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DLAMPPANEL_WERROR=$(WERROR) -DLAMPPANEL_WEB_OUTPUT=$(CURDIR)/build/web >/dev/null
	@$(WEB_ENV) cmake --build $(WEB_BUILD_DIR) -j $(JOBS)

serve-web: web
	@echo "Serving build/web/ on http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C ends)"
	@scripts/serve-web build/web --port $(WEB_PORT) >/dev/null

# The package holds what `cmake --install` puts under /usr (see packaging/deb.cmake),
# built apart in build/deb with Debian's own compiler and linker flags (hardening: stack
# protector, _FORTIFY_SOURCE, full RELRO and immediate binding).
DEB_BUILD_DIR ?= build/deb
deb: setup
	@if command -v emcc >/dev/null; then $(MAKE) --no-print-directory web-build; \
	  else echo "emcc not found: the package's room server will have no page to serve"; fi
	@export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	  cmake -S . -B $(DEB_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAMPPANEL_TESTS=OFF \
	    -DCMAKE_C_FLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	    -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" >/dev/null
	@cmake --build $(DEB_BUILD_DIR) -j $(JOBS)
	@cpack --config $(DEB_BUILD_DIR)/CPackConfig.cmake -B build >/dev/null
	@rm -rf build/_CPack_Packages
	@ls build/lamp-panels_*.deb

# The headless run's peer is the timer built without the window, in a folder of its own.
bench:
	@scripts/bootstrap --bench
	@cmake --preset bench >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@cmake -S . -B build/bench-headless-only -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAMPPANEL_WINDOW=OFF -DLAMPPANEL_TESTS=OFF >/dev/null
	@cmake --build build/bench-headless-only -j $(JOBS) --target zeltavin
	@LAMPPANEL_HEADLESS_ONLY_BUILD=build/bench-headless-only scripts/run-benchmarks build/bench

# The browser's figures (sizes, first frame, CPU against the native window, drift),
# with the native build beside it for the peer; BENCH_WEB_FLAGS=--quick for a short run.
bench-web: build web
	@node bench/web/browser_figures.mjs $(BENCH_WEB_FLAGS)

fuzz:
	@scripts/bootstrap
	@cmake --preset fuzz >/dev/null
	@cmake --build build/fuzz -j $(JOBS)
	@scripts/run-fuzzers build/fuzz $${FUZZ_SECONDS:-600}

clean:
	rm -rf build
