# Front door: every target first makes sure the Debian packages are there,
# those of the programs (deps) or those of the tests as well (test-deps).
# Plain `make` lists the targets.
.PHONY: help deps test-deps programs build run intro test bench fuzz install package clean web
.DEFAULT_GOAL := help

PREFIX ?= /usr/local

help:
	@echo "make TARGET, where TARGET is one of:"
	@echo "  run          build the programs, then run appgen in this terminal"
	@echo "  intro        build the programs, then run memberlist in a window"
	@echo "  programs     build the programs alone, without tests (build/programs)"
	@echo "  build        build everything (build/default)"
	@echo "  web          build both programs as a static site (build/web/site)"
	@echo "  test         build plain, sanitized and web, run every test"
	@echo "  bench        build, then print the benchmarks"
	@echo "  fuzz         run appgen's fuzz targets, FUZZ_SECONDS each (default 60)"
	@echo "  screenshots  make the pictures in docs/ again"
	@echo "  install      install in PREFIX (default /usr/local)"
	@echo "  package      build the Debian package into build/package, lintian it"
	@echo "  deps         install the Debian packages building and running need"
	@echo "  test-deps    install those and the ones the tests and benches need"
	@echo "  clean        remove build/"
	@echo "  help         this list (also plain make)"

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --tests

build/programs/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset programs

build/default/build.ninja: CMakeLists.txt CMakePresets.json | test-deps
	cmake --preset default

build/sanitize/build.ninja: CMakeLists.txt CMakePresets.json | test-deps
	cmake --preset sanitize

# The programs alone, which need none of the tests' packages.
programs: deps build/programs/build.ninja
	cmake --build --preset programs

build: test-deps build/default/build.ninja
	cmake --build --preset default

run: programs
	@build/programs/appgen/appgen

intro: programs
	@build/programs/memberlist/memberlist

test: test-deps build/default/build.ninja build/sanitize/build.ninja build/web/build.ninja
	cmake --build --preset default
	cmake --build --preset sanitize
	cmake --build --preset web
	ctest --preset default
	ctest --preset sanitize
	ctest --preset web

# Both programs for a browser: a static site in build/web/site, built by
# Debian's emscripten; the page's terminal comes from the npm registry, pinned
# by web/package-lock.json.
WEB_MODULES = web/node_modules/.package-lock.json
$(WEB_MODULES): web/package.json web/package-lock.json | test-deps
	cd web && npm ci --no-audit --no-fund

build/web/build.ninja: CMakeLists.txt CMakePresets.json $(WEB_MODULES) | test-deps
	cmake --preset web

# The site's favicon is the intro's icon, which the native build draws.
web: test-deps build/default/build.ninja build/web/build.ninja
	cmake --build --preset default --target memberlist_icons
	cmake --build --preset web

bench: build
	@for b in build/default/appgen/bench/appgen-bench build/default/appgen/bench/appgen-transitions-bench \
	  build/default/appgen/bench/appgen-start-bench build/default/appgen/bench/appgen-door-bench \
	  build/default/appgen/bench/appgen-paste-bench \
	  build/default/memberlist/bench/memberlist-bench \
	  build/default/memberlist/bench/memberlist-terminal-bench; do \
	  if [ -x $$b ]; then echo "== $$b"; $$b || exit 1; fi; done
	@if [ -f build/web/site/index.html ]; then echo "== web (build/web/site)"; node web/bench.mjs build/web/site; \
	  echo "== Lighthouse (build/web/site, served precompressed)"; node web/lighthouse.mjs build/web/site; fi

# Longer runs of appgen's libFuzzer targets, FUZZ_SECONDS each, built by the
# fuzz preset (clang, in build/fuzz); the corpora grow under build/fuzz/corpus.
FUZZ_SECONDS ?= 60
FUZZERS = appgen_fuzz_keys appgen_fuzz_line

fuzz:
	@scripts/install-deps clang libclang-rt-dev
	cmake --preset fuzz
	cmake --build --preset fuzz
	@for f in $(FUZZERS); do mkdir -p build/fuzz/corpus/$$f build/fuzz/crashes; \
	  echo "== $$f, $(FUZZ_SECONDS) s"; \
	  build/fuzz/appgen/fuzz/$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/crashes/ build/fuzz/corpus/$$f || exit 1; done

install: programs
	cmake --install build/programs --prefix "$(PREFIX)"

# The package needs the programs' build dependencies and the packaging
# tools, none of the tests'.
package:
	@scripts/install-deps --package
	@packaging/build-package build/package

# The pictures in docs/: appgen's screens in xterm under Xvfb, memberlist's frames.
.PHONY: screenshots
screenshots: build web
	@scripts/screenshots
	node web/screenshots.mjs build/web/site docs
	node web/cards.mjs build/web/site docs

clean:
	rm -rf build
