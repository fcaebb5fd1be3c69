#!/usr/bin/env bash
# `make run` on a machine that has only what running needs: a fresh clone, and a PATH that holds
# nothing but a shell, make, CMake, Ninja, the C++ compiler with its binary tools and a few file
# utilities, beside the task library's headers and library. apt-get, dpkg and every developer
# tool (clang, clang-tidy, tmux, mandoc, lintian, valgrind, ...) are out of sight. `make run`
# must still build the programs alone (no tests, no benchmarks) and start zelmar_b, which takes
# its reply from standard input. That zelmar_b links the task library and, for the largest
# request, starts a thread for every core the process may use beyond its own (counted with
# strace as the threads it creates). Without apt-get, tools/install_deps.sh for a set whose tools
# are missing names the packages it needs and fails.
set -euo pipefail
: "${ZELMAR_SOURCE_DIR:?}"
source "$(dirname "$0")/piped_run.sh"

if ! git -C "$ZELMAR_SOURCE_DIR" rev-parse --git-dir > /dev/null 2>&1; then
  echo "skipped: the source tree is not a git checkout to clone"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone --quiet "$ZELMAR_SOURCE_DIR" "$work/zelmar"

# The machine's PATH: links to the few commands it has.
mkdir "$work/bin"
for tool in bash sh env make cmake ninja c++ g++ gcc cc as ld ld.bfd ar ranlib nm strip objcopy \
  objdump readelf cat ls mkdir rm cp mv ln sed grep tr head tail sort uniq wc dirname basename \
  id uname tee touch chmod true false; do
  found=$(command -v "$tool") && ln -s "$found" "$work/bin/$tool"
done
hidden=(apt-get dpkg dpkg-query clang clang++ clang-tidy clang-format tmux mandoc groff man lintian
        valgrind git sudo)
for tool in "${hidden[@]}"; do
  ! PATH=$work/bin command -v "$tool" > /dev/null || fail "$tool is not hidden"
done

cd "$work/zelmar"
status=0
echo 52 | env -i HOME="$HOME" PATH="$work/bin" make run > "$work/make_run.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "make run: exit status $status:"$'\n'"$(tail -30 "$work/make_run.txt")"
check_pi_txt_52 "make run" pi.txt
grep -q "no apt-get.*'run' needs .*cmake ninja-build g++ libtbb-dev" "$work/make_run.txt" &&
  grep -q 'all found; going on' "$work/make_run.txt" ||
  fail "install_deps.sh says nothing of what make run needs:"$'\n'"$(head "$work/make_run.txt")"
grep -qx 'How many digits? 52' "$work/make_run.txt" ||
  fail "make run shows no dialogue:"$'\n'"$(tail -30 "$work/make_run.txt")"
for program in zelmar_b zelmar48 zelmar48_186; do
  [ -x "build/run/programs/$program" ] || fail "make run built no $program"
done
[ ! -e build/run/tests ] && [ ! -e build/run/bench ] && [ ! -e build/release ] ||
  fail "make run built more than the programs: $(ls build build/run)"
echo "ok: make run with only a compiler, CMake, Ninja and the task library"

readelf -d build/run/programs/zelmar_b | grep -q 'NEEDED.*libtbb' ||
  fail "make run's zelmar_b does not link the task library:"$'\n'"$(readelf -d build/run/programs/zelmar_b)"
cores=$(nproc)
if [ "$cores" -gt 1 ]; then
  command -v strace > /dev/null || fail "no strace to count the threads with"
  mkdir "$work/largest"
  (cd "$work/largest" && echo 131051 | strace -f -qq -e trace=clone,clone3 -o trace.txt \
    "$work/zelmar/build/run/programs/zelmar_b" > run.txt) || fail "zelmar_b 131051: exit status $?"
  # Every creation that succeeded, whether its line was split or not, ends with the new id.
  threads=$(grep -cE '= [1-9][0-9]*$' "$work/largest/trace.txt" || true)
  [ "$threads" -ge $((cores - 1)) ] ||
    fail "zelmar_b 131051 created $threads threads on $cores cores:"$'\n'"$(cat "$work/largest/trace.txt")"
  echo "ok: zelmar_b 131051 created $threads threads for $cores cores"
fi

status=0
env -i PATH="$work/bin" ./tools/install_deps.sh test > "$work/deps.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "install_deps.sh test without apt-get: exit status $status"
grep -q 'no apt-get.*libgtest-dev.*tmux' "$work/deps.txt" &&
  grep -q 'not found:.* tmux .*lintian' "$work/deps.txt" ||
  fail "install_deps.sh test without apt-get says:"$'\n'"$(cat "$work/deps.txt")"
echo "ok: install_deps.sh names what it needs where it cannot install"
