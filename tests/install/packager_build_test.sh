#!/usr/bin/env bash
# A packager's build: the plain `cmake -B DIR [-DCMAKE_BUILD_TYPE=TYPE] && cmake --build DIR`,
# with none of the project's presets, so with the default generator and the compiler's warnings
# left as warnings: there must be none, with gcc and with clang. Only the programs are built
# (BUILD_TESTING off, to keep it quick); the built zelmar_b then runs with a piped reply.
# Arguments: the build type ("" for none) and the compiler. The gcc build takes the compiler and
# linker flags of a Debian package build. The clang build is also one on a machine without the
# task library: its configure stops and names the package and the option, and with the option
# (-DZELMAR_THREADS=OFF) it builds programs that compute on one thread.
set -euo pipefail
: "${ZELMAR_SOURCE_DIR:?}"
source "$(dirname "$0")/piped_run.sh"
build_type=$1 compiler=$2

command -v "$compiler" > /dev/null || fail "no $compiler"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
options=(-DBUILD_TESTING=OFF "-DCMAKE_CXX_COMPILER=$compiler")
[ -z "$build_type" ] || options+=("-DCMAKE_BUILD_TYPE=$build_type")
unset CMAKE_BUILD_TYPE CXXFLAGS CPPFLAGS LDFLAGS
if [[ $compiler == g++* ]] && command -v dpkg-buildflags > /dev/null; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  export LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
else
  # No task library to be found: configuring stops, with what to do.
  status=0
  cmake -S "$ZELMAR_SOURCE_DIR" -B "$work/none" "${options[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_TBB=ON \
    > "$work/none.log" 2>&1 || status=$?
  [ "$status" -ne 0 ] && grep -q 'libtbb-dev' "$work/none.log" &&
    grep -q -- '-DZELMAR_THREADS=OFF' "$work/none.log" ||
    fail "configure without the task library (exit status $status):"$'\n'"$(cat "$work/none.log")"
  echo "ok: configure without the task library stops and names libtbb-dev and -DZELMAR_THREADS=OFF"
  options+=(-DZELMAR_THREADS=OFF)
fi
what="${build_type:-no build type}, $compiler"
cmake -S "$ZELMAR_SOURCE_DIR" -B "$work/b" "${options[@]}" > "$work/configure.log" 2>&1 ||
  fail "cmake -B ($what):"$'\n'"$(cat "$work/configure.log")"
cmake --build "$work/b" --parallel "${ZELMAR_BUILD_JOBS:-4}" > "$work/build.log" 2>&1 ||
  fail "cmake --build ($what):"$'\n'"$(tail -40 "$work/build.log")"
! grep -iE 'warning' "$work/configure.log" "$work/build.log" ||
  fail "the build ($what) is not free of warnings"
check_piped_run "$work/b/programs/zelmar_b"
if grep -q 'ZELMAR_THREADS=OFF' <<< "${options[*]}"; then
  ! readelf -d "$work/b/programs/zelmar_b" | grep -q 'NEEDED.*libtbb' ||
    fail "built with ZELMAR_THREADS=OFF, zelmar_b still needs the task library"
else
  readelf -d "$work/b/programs/zelmar_b" | grep -q 'NEEDED.*libtbb' ||
    fail "zelmar_b does not link the task library"
fi
echo "ok: the packager's build, $what, without a warning"
