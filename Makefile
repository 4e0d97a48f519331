# The two everyday commands: `make play` builds and opens the game, `make test` builds and runs
# every test (debug build, then the sanitizer build). Both install what they need first.
JOBS ?= $(shell nproc)
CMAKE_BUILD = cmake --build --preset $(1) -j $(JOBS)

.PHONY: deps play test test-debug test-asan test-fuzz fuzz bench release package clean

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

# The fuzzers over their committed corpus plus 10 s of new inputs each (clang, ASan + UBSan).
test-fuzz: deps
	cmake --preset fuzz -DFUZZ_SECONDS=10 -DFUZZ_FRESH=ON >/dev/null
	$(call CMAKE_BUILD,fuzz)
	ctest --preset fuzz -j 3

test: test-debug test-asan test-fuzz

# Each fuzzer for FUZZ_SECONDS (60 by default); what they find stays in build/fuzz/fuzz/corpus.
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake --preset fuzz -DFUZZ_SECONDS=$(FUZZ_SECONDS) -DFUZZ_FRESH=OFF >/dev/null
	$(call CMAKE_BUILD,fuzz)
	ctest --preset fuzz -j 3

# Both benchmark programs: the whole-program figures, then the Google Benchmark suite, each as a
# table on the terminal and as JSON beside the build.
bench: release
	./build/release/catcrew bench --table --json build/release/bench-game.json
	./build/release/bench/catcrew_bench --benchmark_out=build/release/bench-engine.json --benchmark_out_format=json
	@echo "JSON: build/release/bench-game.json build/release/bench-engine.json"

# The Debian package, build/package/catcrew_VERSION_amd64.deb: only the game and its desktop
# files are built for it, not the tests.
package: deps
	cmake --preset package >/dev/null
	$(call CMAKE_BUILD,package)
	cd build/package && cpack

clean:
	rm -rf build
