#!/usr/bin/env bash
# A newcomer's first hour, as the README tells it: a fresh clone, the two commands of its
# "Start here" section, then a run with a piped reply of 100 from the folder that the README
# names, whose pi.txt and transcript are checked. Slow (it builds and tests everything from
# nothing), so it runs only with ZELMAR_NEWCOMER=1 and otherwise reports itself skipped.
set -euo pipefail
: "${ZELMAR_SOURCE_DIR:?}"
if [ "${ZELMAR_NEWCOMER:-}" != 1 ]; then
  echo "skipped: set ZELMAR_NEWCOMER=1 to walk the newcomer's path (slow)"
  exit 77
fi
# The clone's own test run must not walk the path again.
unset ZELMAR_NEWCOMER
source "$ZELMAR_SOURCE_DIR/tests/install/piped_run.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone --quiet "$ZELMAR_SOURCE_DIR" "$work/zelmar"
cd "$work/zelmar"

# The commands of the first sh block under "## Start here", comments dropped.
mapfile -t commands < <(awk '/^## Start here/ {here = 1; next}
  here && /^## / {exit}
  here && /^```sh/ {block = 1; next}
  block && /^```/ {exit}
  block {sub(/[ \t]*#.*/, ""); if ($0 != "") print}' README.md)
[ "${commands[*]}" = "make run make test" ] ||
  fail "Start here names the commands '${commands[*]}', expected 'make run' and 'make test'"

# `make run` starts zelmar_b, which asks for its reply on standard input.
echo 52 | make run > "$work/make_run.txt" 2>&1 ||
  fail "make run:"$'\n'"$(tail -30 "$work/make_run.txt")"
check_pi_txt_52 "make run" pi.txt
echo "ok: make run"
make test > "$work/make_test.txt" 2>&1 || fail "make test:"$'\n'"$(tail -60 "$work/make_test.txt")"
echo "ok: make test"

folder=$(sed -n 's/^The executables are then in `\([^`]*\)`.*/\1/p' README.md)
folder=${folder%/}
[ -n "$folder" ] || fail "the README does not say where the executables are"
echo 100 | "$folder/zelmar_b" > run.txt || fail "$folder/zelmar_b: exit status $?"

# 100 places: 28 elements, nine twelve-digit groups on two lines; the 100 places asked for are
# those of the reference (the eight after them need not be exact).
digits=$(sed -n '2,3p' pi.txt | sed 's/  : 60 //' | tr -d ' \r\n')
reference=$(tr -d '\n' < tests/data/pi_decimals.txt | cut -c1-100)
[ "${#digits}" -eq 108 ] || fail "pi.txt holds ${#digits} digits, expected 108"
[ "${digits:0:100}" = "$reference" ] ||
  fail "pi.txt digits"$'\n'"${digits:0:100}"$'\nexpected\n'"$reference"
[ "$(sed -n 5p pi.txt)" = $'Pi to  100  digits...\r' ] || fail "pi.txt line 5: $(sed -n 5p pi.txt)"
[ "$(wc -l < pi.txt)" -eq 9 ] || fail "pi.txt has $(wc -l < pi.txt) lines, expected 9"
[ "$(sed -n 1p run.txt)" = 'How many digits? 100' ] || fail "run.txt row 1: $(sed -n 1p run.txt)"
first_line=" ${reference:0:12} ${reference:12:12} ${reference:24:12} ${reference:36:12}"
first_line+=" ${reference:48:12}  : 60"
grep -qxF "$first_line" run.txt || fail "run.txt has no first digit line:"$'\n'"$(cat run.txt)"
grep -qxF 'Pi to  100  digits...' run.txt || fail "run.txt has no 'Pi to' line"
[ "$(tail -n 1 run.txt)" = '(Look in C:\PI.TXT for full readout.)' ] ||
  fail "run.txt ends with '$(tail -n 1 run.txt)'"
echo "ok: echo 100 | $folder/zelmar_b > run.txt"
