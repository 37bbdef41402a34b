# Front door: every target first makes sure the Debian packages are there.
# Plain `make` lists the targets.
.PHONY: help deps build run intro test bench fuzz install package clean
.DEFAULT_GOAL := help

PREFIX ?= /usr/local

help:
	@echo "make TARGET, where TARGET is one of:"
	@echo "  run          build, then run appgen in this terminal"
	@echo "  intro        build, then run memberlist in a window"
	@echo "  build        build everything (build/default)"
	@echo "  test         build plain and sanitized, run every test"
	@echo "  bench        build, then print the benchmarks"
	@echo "  fuzz         run appgen's fuzz targets, FUZZ_SECONDS each (default 60)"
	@echo "  screenshots  make the pictures in docs/ again"
	@echo "  install      install in PREFIX (default /usr/local)"
	@echo "  package      build the Debian package into build/package, lintian it"
	@echo "  deps         install the Debian packages the build and tests need"
	@echo "  clean        remove build/"
	@echo "  help         this list (also plain make)"

deps:
	@scripts/install-deps

build/default/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset default

build/sanitize/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset sanitize

build: deps build/default/build.ninja
	cmake --build --preset default

run: build
	@build/default/appgen/appgen

intro: build
	@build/default/memberlist/memberlist

test: deps build/default/build.ninja build/sanitize/build.ninja
	cmake --build --preset default
	cmake --build --preset sanitize
	ctest --preset default
	ctest --preset sanitize

bench: build
	@for b in build/default/appgen/bench/appgen-bench build/default/appgen/bench/appgen-transitions-bench \
	  build/default/appgen/bench/appgen-start-bench build/default/memberlist/bench/memberlist-bench build/default/memberlist/bench/memberlist-terminal-bench; do \
	  if [ -x $$b ]; then echo "== $$b"; $$b || exit 1; fi; done

# Longer runs of appgen's libFuzzer targets, FUZZ_SECONDS each, built by
# clang in a directory of their own; the corpora grow under build/fuzz/corpus.
FUZZ_SECONDS ?= 60
FUZZERS = appgen_fuzz_keys appgen_fuzz_line

fuzz:
	@scripts/install-deps clang libclang-rt-dev
	@[ -f build/fuzz/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON -DBUILD_BENCHMARKS=OFF
	cmake --build build/fuzz --target $(FUZZERS)
	@for f in $(FUZZERS); do mkdir -p build/fuzz/corpus/$$f build/fuzz/crashes; \
	  echo "== $$f, $(FUZZ_SECONDS) s"; \
	  build/fuzz/appgen/fuzz/$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/crashes/ build/fuzz/corpus/$$f || exit 1; done

install: build
	cmake --install build/default --prefix "$(PREFIX)"

package: deps
	@packaging/build-package build/package

# The pictures in docs/: appgen's screens in xterm under Xvfb, memberlist's frames.
.PHONY: screenshots
screenshots: build
	@scripts/screenshots

clean:
	rm -rf build
