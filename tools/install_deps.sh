#!/usr/bin/env bash
# Installs the Debian packages that a set of make targets needs, when any is missing.
#
# Usage: tools/install_deps.sh [SET...]   (no SET: every set)
#   run       make run, make install, make docs: the programs alone, with the task library of
#             the threaded engine (the programs' one dependency)
#   package   make package: the programs, their tests and the Debian packaging tools (debhelper)
#   package-check  the package test: the packaging tools and lintian
#   build     make, make bench: the release preset, with tests and benchmarks and the task
#             library of the threaded engine
#   test      make test and its parts: the release and sanitizer builds, the fuzz targets, tmux,
#             the manual page's formatters, lintian
#   lint      make lint: clang-tidy and clang-format
#   valgrind  make valgrind
#   arm64     make test-arm64: the aarch64 cross build run under the emulator
#
# A package counts as present when dpkg knows it installed or when what it provides is found
# (a command, or a header the compiler finds). On a machine without apt-get nothing is
# installed: the script names the packages, checks that what they provide is there, and goes on
# when it is, failing only when something is missing.
set -euo pipefail

packages_of() {
  case $1 in
    run) echo cmake ninja-build g++ libtbb-dev ;;
    package)
      packages_of run
      echo libgtest-dev libgmock-dev build-essential dpkg-dev debhelper binutils
      ;;
    package-check) packages_of package && echo lintian ;;
    build) echo cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libtbb-dev ;;
    test)
      packages_of build
      echo tmux clang libclang-rt-14-dev util-linux procps groff-base man-db mandoc lintian \
        dpkg-dev debhelper binutils git strace less bash dash zsh
      ;;
    lint) packages_of build && echo clang clang-tidy clang-format ;;
    valgrind) packages_of build && echo valgrind ;;
    # make test-arm64: the cross compiler with its sysroot, the emulator that runs its
    # executables, GoogleTest's sources to build for aarch64.
    arm64) echo cmake ninja-build make g++-aarch64-linux-gnu qemu-user googletest ;;
    *) return 1 ;;
  esac
}
all_sets=(run package package-check build test lint valgrind arm64)

# Whether what PACKAGE provides is found without asking dpkg.
provided() {
  local header=
  case $1 in
    cmake | make | tmux | git | mandoc | lintian | valgrind | clang-tidy | clang-format | strace | \
      less | bash | dash | zsh)
      command -v "$1"
      ;;
    debhelper) command -v dh ;;
    build-essential) command -v make && command -v g++ ;;
    ninja-build) command -v ninja ;;
    g++) command -v c++ || command -v g++ ;;
    clang) command -v clang++ ;;
    dpkg-dev) command -v dpkg-shlibdeps ;;
    binutils) command -v strip ;;
    groff-base) command -v groff ;;
    man-db) command -v man ;;
    util-linux) command -v setsid ;;
    procps) command -v ps ;;
    g++-aarch64-linux-gnu) command -v aarch64-linux-gnu-g++ ;;
    qemu-user) command -v qemu-aarch64 ;;
    googletest) test -f /usr/src/googletest/CMakeLists.txt ;;
    libgtest-dev) header=gtest/gtest.h ;;
    libgmock-dev) header=gmock/gmock.h ;;
    libbenchmark-dev) header=benchmark/benchmark.h ;;
    libtbb-dev) header=oneapi/tbb/task_arena.h ;;
    libclang-rt-14-dev)
      command -v clang++ && echo 'int main() {}' |
        clang++ -fsanitize=address,undefined -x c++ - -o /dev/null
      ;;
    *) false ;;
  esac > /dev/null 2>&1 || return 1
  [ -z "$header" ] || echo "#include <$header>" | c++ -x c++ -E - > /dev/null 2>&1
}

installed() {
  command -v dpkg-query > /dev/null &&
    dpkg-query -W -f='${Status}' "$1" 2> /dev/null | grep -q 'install ok installed'
}

sets=("$@")
((${#sets[@]})) || sets=("${all_sets[@]}")
wanted=()
for set in "${sets[@]}"; do
  list=$(packages_of "$set") || {
    echo "install_deps.sh: no set '$set' (sets: ${all_sets[*]})" >&2
    exit 2
  }
  for p in $list; do
    [[ " ${wanted[*]} " == *" $p "* ]] || wanted+=("$p")
  done
done

missing=()
for p in "${wanted[@]}"; do
  installed "$p" || provided "$p" || missing+=("$p")
done
if ! command -v apt-get > /dev/null; then
  echo "install_deps.sh: no apt-get on this machine; '${sets[*]}' needs these Debian packages" \
    "or what they provide: ${wanted[*]}" >&2
  if ((${#missing[@]})); then
    echo "install_deps.sh: not found: ${missing[*]}" >&2
    exit 1
  fi
  echo "install_deps.sh: all found; going on" >&2
  exit 0
fi
((${#missing[@]})) || exit 0
echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
