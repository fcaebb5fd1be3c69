#!/usr/bin/env bash
# One whole run of a program with a piped reply, as `echo PLACES | COMMAND > run.txt` in a fresh
# folder, and the result file held against the reference decimals of pi: the exit status 0, the
# header, every digit line in its form with its running count, the places asked for equal to the
# reference, the report of the places, the timing lines, CR LF throughout.
#
# usage: whole_run_test.sh REFERENCE PLACES COMMAND...
# COMMAND is the program, after the emulator's own words when it runs under one.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ $# -ge 3 ] || fail "usage: $0 REFERENCE PLACES COMMAND..."
reference=$1 places=$2
shift 2
name=$(basename "${!#}")

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0
(cd "$dir" && echo "$places" | "$@" > run.txt) || status=$?
[ "$status" -eq 0 ] || fail "$name: exit status $status, expected 0"$'\n'"$(tail -5 "$dir/run.txt")"
file=$dir/pi.txt
[ -f "$file" ] || fail "$name: no pi.txt"

# Every line ends with CR LF; without the CRs the file reads line by line.
[ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$name: pi.txt does not end with CR LF"
if grep -qv $'\r$' "$file"; then
  fail "$name: a line of pi.txt lacks its CR: '$(grep -v $'\r$' "$file" | head -1)'"
fi
mapfile -t lines < <(tr -d '\r' < "$file")

[ "${lines[0]-}" = 'pi = 3+.' ] || fail "$name: pi.txt begins with '${lines[0]-}'"

# The digit block: full lines of five groups and their count, then the rest of the groups and one
# space, then an empty line.
groups_expected=$(((places / 4 + 3) / 3))
full_lines=$((groups_expected / 5))
digits=''
i=1
for ((k = 1; k <= full_lines; k++, i++)); do
  line=${lines[i]-}
  count=$(printf ' %d ' $((60 * k)))
  [[ $line =~ ^(\ [0-9]{12}){5}\ \ :$count$ ]] || fail "$name: digit line $k reads '$line'"
  digits+=${line:0:65}
done
line=${lines[i]-}
rest=$((groups_expected % 5))
[[ $line =~ ^(\ [0-9]{12}){$rest}\ $ ]] || fail "$name: last digit line reads '$line'"
digits+=$line
i=$((i + 1))
[ -z "${lines[i]-}" ] || fail "$name: no empty line after the digit block: '${lines[i]-}'"
digits=${digits// /}
[ "${#digits}" -eq $((12 * groups_expected)) ] ||
  fail "$name: ${#digits} digits, expected $((12 * groups_expected))"

truth=$(tr -d '\n' < "$reference")
[ "${#truth}" -ge "$places" ] || fail "the reference holds fewer than $places decimals"
truth=${truth:0:places}
asked=${digits:0:places}
if [ "$asked" != "$truth" ]; then
  first=0
  while [ "${asked:first:1}" = "${truth:first:1}" ]; do first=$((first + 1)); done
  fail "$name: place $((first + 1)) is ${asked:first:1}, pi has ${truth:first:1}"
fi

i=$((i + 1))
[ "${lines[i]-}" = "Pi to  $places  digits..." ] || fail "$name: report line reads '${lines[i]-}'"
units=(seconds minutes hours days)
for unit in "${units[@]}"; do
  i=$((i + 1))
  [[ ${lines[i]-} =~ ^\.\.\.\ computed\ in:\ [\ -][0-9.]+(E[+-][0-9]+)?\ \ $unit$ ]] ||
    fail "$name: timing line for $unit reads '${lines[i]-}'"
done
[ "${#lines[@]}" -eq $((i + 1)) ] || fail "$name: pi.txt goes on after the timing lines"

grep -qxF '(Look in C:\PI.TXT for full readout.)' "$dir/run.txt" ||
  fail "$name: the transcript does not end the run:"$'\n'"$(tail -5 "$dir/run.txt")"
echo "ok: $name, $places places"
