# Front door: every target first makes sure the Debian packages are there.
.PHONY: deps build run intro test bench install clean

PREFIX ?= /usr/local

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
	@for b in build/default/appgen/bench/appgen-bench build/default/memberlist/bench/memberlist-bench; do \
	  if [ -x $$b ]; then echo "== $$b"; $$b || exit 1; fi; done

install: build
	cmake --install build/default --prefix "$(PREFIX)"

# The pictures in docs/: appgen's screens in xterm under Xvfb, memberlist's frames.
.PHONY: screenshots
screenshots: build
	@scripts/screenshots

clean:
	rm -rf build
