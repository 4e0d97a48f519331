# The two everyday commands: `make play` builds and opens the game, `make test` builds and runs
# every test (debug build, then the sanitizer build). Both install what they need first.
JOBS ?= $(shell nproc)
CMAKE_BUILD = cmake --build --preset $(1) -j $(JOBS)

.PHONY: deps play test test-debug test-asan bench release package clean

deps:
	@bash scripts/deps

release: deps
	cmake --preset release >/dev/null
	$(call CMAKE_BUILD,release)

play: release
	./build/release/catcrew $(ARGS)

test-debug: deps
	cmake --preset debug >/dev/null
	$(call CMAKE_BUILD,debug)
	ctest --preset debug -j $(JOBS)

test-asan: deps
	cmake --preset asan >/dev/null
	$(call CMAKE_BUILD,asan)
	ctest --preset asan -j $(JOBS)

test: test-debug test-asan

bench: release
	./build/release/catcrew bench
	./build/release/catcrew_bench

# The Debian package, build/package/catcrew_VERSION_amd64.deb: only the game and its desktop
# files are built for it, not the tests.
package: deps
	cmake --preset package >/dev/null
	$(call CMAKE_BUILD,package)
	cd build/package && cpack

clean:
	rm -rf build
