# Thin driver over the CMake presets; every target does its own configure.
.PHONY: all deps build run test test-release test-asan test-asan-clang test-tsan valgrind fuzz bench install package lint docs clean

PREFIX ?= /usr/local
FUZZ_SECONDS ?= 20

all: build

deps:
	@./tools/install_deps.sh

build/release/build.ninja: | deps
	cmake --preset release
build/asan/build.ninja: | deps
	cmake --preset asan
build/asan-clang/build.ninja: | deps
	cmake --preset asan-clang
build/tsan/build.ninja: | deps
	cmake --preset tsan
build/valgrind/build.ninja: | deps
	cmake --preset valgrind
build/fuzz/build.ninja: | deps
	cmake --preset fuzz

build: deps build/release/build.ninja
	cmake --build --preset release

run: build
	./build/release/programs/zelmar_b

test-release: build
	ctest --preset release

test-asan: deps build/asan/build.ninja
	cmake --build --preset asan
	ctest --preset asan

test-asan-clang: deps build/asan-clang/build.ninja
	cmake --build --preset asan-clang
	ctest --preset asan-clang

# The engine's tests under ThreadSanitizer: the threaded wavefront of phases 1 and 3.
test-tsan: deps build/tsan/build.ninja
	cmake --build --preset tsan
	ctest --preset tsan

# The unit tests under valgrind, each failing on any memory error or leak; not part of `make test`.
# Left out: the tests of the real programs (label e2e) and the engine's largest requests (named
# Large), which take longer than a test may under valgrind.
valgrind: deps build/valgrind/build.ninja
	cmake --build --preset valgrind
	ctest --preset valgrind

fuzz: deps build/fuzz/build.ninja
	cmake --build --preset fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run_all.sh build/fuzz

test: test-release test-asan test-asan-clang test-tsan fuzz

bench: build
	./build/release/bench/zelmar_bench

install: build
	cmake --install build/release --prefix $(PREFIX)

package: build
	cd build/release && cpack -G DEB -B ../package
	@ls build/package/*.deb

lint: deps
	cmake --preset tidy > /dev/null
	./tools/lint.sh build/tidy

docs: build
	./tools/make_docs.sh build/release/programs/zelmar_b docs/screen-1000.png

clean:
	rm -rf build
