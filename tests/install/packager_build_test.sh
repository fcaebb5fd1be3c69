#!/usr/bin/env bash
# A packager's build: the plain `cmake -B DIR [-DCMAKE_BUILD_TYPE=TYPE] && cmake --build DIR`,
# with none of the project's presets, so with the default generator and the compiler's own
# warnings left as warnings (GCC 12 warns falsely of -Wrestrict inside std::string at -O3).
# Only the programs are built (tests off, to keep it quick); the built zelmar_b then runs with a
# piped reply. Argument: the build type, or "" for none; the build without a build type is also
# one on a machine without the task library (oneTBB), whose engine computes on one thread.
set -euo pipefail
: "${ZELMAR_SOURCE_DIR:?}"
source "$(dirname "$0")/piped_run.sh"
build_type=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
options=(-DZELMAR_TESTS=OFF)
if [ -n "$build_type" ]; then
  options+=("-DCMAKE_BUILD_TYPE=$build_type")
else
  options+=(-DCMAKE_DISABLE_FIND_PACKAGE_TBB=ON)
fi
# The release build with the compiler and linker flags of a Debian package build, where
# dpkg-buildflags is there to give them; the other build with none.
unset CMAKE_BUILD_TYPE CXXFLAGS CPPFLAGS LDFLAGS
if [ "$build_type" = Release ] && command -v dpkg-buildflags > /dev/null; then
  export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  export LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
fi
cmake -S "$ZELMAR_SOURCE_DIR" -B "$work/b" "${options[@]}" > "$work/configure.log" 2>&1 ||
  fail "cmake -B (${build_type:-no build type}):"$'\n'"$(cat "$work/configure.log")"
cmake --build "$work/b" --parallel "${ZELMAR_BUILD_JOBS:-4}" > "$work/build.log" 2>&1 ||
  fail "cmake --build (${build_type:-no build type}):"$'\n'"$(tail -40 "$work/build.log")"
check_piped_run "$work/b/programs/zelmar_b"
echo "ok: the packager's build, ${build_type:-no build type}"
