# Thin driver over the CMake presets; every target does its own configure.
.PHONY: all deps deps-arm64 build run test test-release test-asan test-asan-clang test-arm64 valgrind fuzz bench install package lint docs clean

PREFIX ?= /usr/local
FUZZ_SECONDS ?= 20

all: build

deps:
	@./tools/install_deps.sh

deps-arm64:
	@./tools/install_deps.sh arm64

build/release/build.ninja: | deps
	cmake --preset release
build/asan/build.ninja: | deps
	cmake --preset asan
build/asan-clang/build.ninja: | deps
	cmake --preset asan-clang
build/valgrind/build.ninja: | deps
	cmake --preset valgrind
build/fuzz/build.ninja: | deps
	cmake --preset fuzz
build/arm64/build.ninja: | deps-arm64
	cmake --preset arm64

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

# The unit tests under valgrind, each failing on any memory error or leak; not part of `make test`.
# Left out: the tests of the real programs (label e2e) and the engine's largest requests (named
# Large), which take longer than a test may under valgrind.
valgrind: deps build/valgrind/build.ninja
	cmake --build --preset valgrind
	ctest --preset valgrind

# The programs and the unit tests cross-built for aarch64 and run under qemu-user, with a whole run
# of zelmar_b and of zelmar48 held against the reference digits; not part of `make test` (.ci/run
# runs it). The tests of real terminals, signals and faults run natively only.
test-arm64: deps-arm64 build/arm64/build.ninja
	cmake --build --preset arm64
	ctest --preset arm64

fuzz: deps build/fuzz/build.ninja
	cmake --build --preset fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run_all.sh build/fuzz

test: test-release test-asan test-asan-clang fuzz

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
