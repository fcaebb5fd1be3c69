# Thin driver over the CMake presets; every target does its own configure, after installing with
# tools/install_deps.sh what it needs and the machine lacks: `make run` only what building the
# programs needs (a C++ compiler, CMake, Ninja and the task library), the other targets their own
# developer tools.
.PHONY: all deps build programs run test test-release test-install test-asan test-asan-clang \
	test-tsan test-arm64 valgrind fuzz bench install install-strip package lint docs clean

PREFIX ?= /usr/local
FUZZ_SECONDS ?= 20

all: build

# Every set of tools at once.
deps:
	@./tools/install_deps.sh

deps-%:
	@./tools/install_deps.sh $*

build/run/build.ninja: | deps-run
	cmake --preset run
build/release/build.ninja: | deps-build
	cmake --preset release
build/asan/build.ninja: | deps-test
	cmake --preset asan
build/asan-clang/build.ninja: | deps-test
	cmake --preset asan-clang
build/tsan/build.ninja: | deps-test
	cmake --preset tsan
build/valgrind/build.ninja: | deps-valgrind
	cmake --preset valgrind
build/fuzz/build.ninja: | deps-test
	cmake --preset fuzz
build/arm64/build.ninja: | deps-arm64
	cmake --preset arm64

# The three programs alone, in build/run (no tests, no benchmarks).
programs: deps-run build/run/build.ninja
	cmake --build --preset run

run: programs
	./build/run/programs/zelmar_b

# Everything of the release preset in build/release: programs, tests, benchmarks.
build: deps-build build/release/build.ninja
	cmake --build --preset release

test-release: deps-test build
	ctest --preset release

# The tests of the installed and packaged programs (label install): they build the tree again
# (a fresh clone, a packager's build, the Debian package), so they run once, with the release
# preset's toolchain, and not in every preset's ctest.
test-install: deps-test build
	ctest --preset install

test-asan: deps-test build/asan/build.ninja
	cmake --build --preset asan
	ctest --preset asan

test-asan-clang: deps-test build/asan-clang/build.ninja
	cmake --build --preset asan-clang
	ctest --preset asan-clang

# The engine's tests under ThreadSanitizer: the threaded wavefront of phases 1 and 3.
test-tsan: deps-test build/tsan/build.ninja
	cmake --build --preset tsan
	ctest --preset tsan

# The unit tests under valgrind, each failing on any memory error or leak; not part of `make test`.
# Left out: the tests of the real programs (label e2e) and the engine's largest requests (named
# Large), which take longer than a test may under valgrind.
valgrind: deps-valgrind build/valgrind/build.ninja
	cmake --build --preset valgrind
	ctest --preset valgrind

# The programs and the unit tests cross-built for aarch64 and run under qemu-user, with a whole run
# of zelmar_b and of zelmar48 held against the reference digits; not part of `make test` (.ci/run
# runs it). The tests of real terminals, signals and faults run natively only.
test-arm64: deps-arm64 build/arm64/build.ninja
	cmake --build --preset arm64
	ctest --preset arm64

fuzz: deps-test build/fuzz/build.ninja
	cmake --build --preset fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run_all.sh build/fuzz

test: test-release test-install test-asan test-asan-clang test-tsan fuzz

bench: build
	./build/release/bench/zelmar_bench

install: programs
	cmake --install build/run --prefix $(PREFIX)

# The same with the programs stripped of their symbols and debugging information.
install-strip: programs
	cmake --install build/run --prefix $(PREFIX) --strip

# The Debian source and binary packages, by debhelper from debian/, in build/package: the tree is
# copied there first (without build/ and .git), so that nothing is written outside build/.
# PACKAGE_OPTIONS go to dpkg-buildpackage in place of -us -uc (for instance '-us -uc -b' for the
# binary packages alone);
# DEB_BUILD_OPTIONS=nocheck leaves out the tests.
PACKAGE_OPTIONS ?=
package: deps-package
	./tools/build_package.sh build/package $(PACKAGE_OPTIONS)

lint: deps-lint
	cmake --preset tidy > /dev/null
	./tools/lint.sh build/tidy

docs: programs
	./tools/make_docs.sh build/run/programs/zelmar_b docs/screen-1000.png

clean:
	rm -rf build
