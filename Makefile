# Thin driver over the CMake presets; every target does its own configure.
.PHONY: all deps build run test test-release test-asan fuzz bench install clean

PREFIX ?= /usr/local
FUZZ_SECONDS ?= 20

all: build

deps:
	@./tools/install_deps.sh

build/release/build.ninja: | deps
	cmake --preset release
build/asan/build.ninja: | deps
	cmake --preset asan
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

fuzz: deps build/fuzz/build.ninja
	cmake --build --preset fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run_all.sh build/fuzz

test: test-release test-asan fuzz

bench: build
	./build/release/bench/zelmar_bench

clean:
	rm -rf build
