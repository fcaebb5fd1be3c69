#!/usr/bin/env bash
# The three programs' command line, run for real, each case in a fresh folder that already holds
# a pi.txt: the exit status, standard output and standard error, and whether pi.txt was written
# (a run) or left as it was (help, version, usage errors). Standard input holds the line 7, which
# only a run without a reply argument reads.
# Usage: arguments_test.sh PROGRAM_DIR VERSION
set -euo pipefail
programs=$(realpath "$1")
version=$2
source "$(dirname "$0")/../install/piped_run.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# run_case PROGRAM STATUS STDOUT STDERR PI -- ARGUMENTS...
#   STDOUT, STDERR: a grep -E pattern that the stream must match, or "" for an empty stream;
#   PI: "kept" (the old pi.txt untouched) or the number of places the new pi.txt must hold.
run_case() {
  local program=$1 status=$2 out=$3 err=$4 pi=$5
  shift 6
  local dir="$work/case$((++case_number))" got=0 what="$program $(printf "'%s' " "$@")"
  mkdir "$dir"
  printf 'old\r\n' > "$dir/pi.txt"
  # Standard input a file, not a pipe: a program that reads none of it leaves no writer to fail.
  echo 7 > "$dir/in.txt"
  (cd "$dir" && "$programs/$program" "$@" < in.txt > out.txt 2> err.txt) || got=$?
  local problems=()
  [ "$got" -eq "$status" ] || problems+=("exit status $got, expected $status")
  for stream in out err; do
    local pattern=out
    [ "$stream" = out ] && pattern=$out || pattern=$err
    if [ -z "$pattern" ]; then
      [ ! -s "$dir/$stream.txt" ] || problems+=("std$stream not empty")
    else
      grep -qE -- "$pattern" "$dir/$stream.txt" || problems+=("std$stream does not match /$pattern/")
    fi
  done
  if [ "$pi" = kept ]; then
    [ "$(cat "$dir/pi.txt")" = $'old\r' ] || problems+=("pi.txt was changed")
  else
    # The count as the program writes numbers: a sign position (blank or minus), one blank after.
    local count=" $pi"
    [[ $pi == -* ]] && count=$pi
    grep -qxF "Pi to $count  digits..."$'\r' "$dir/pi.txt" || problems+=("pi.txt is not for $pi")
  fi
  if ((${#problems[@]})); then
    failures=$((failures + 1))
    echo "FAIL: $what: $(IFS=';'; echo "${problems[*]}")"
    sed 's/^/  stdout: /' "$dir/out.txt" | head -5
    sed 's/^/  stderr: /' "$dir/err.txt" | head -5
  else
    echo "ok: $what"
  fi
}
case_number=0
usage_hint="Try '[a-z0-9_]+ --help' for more information"

# program       status stdout                              stderr                       pi.txt
run_case zelmar_b     0 '^Usage: zelmar_b \[REPLY\]$'       ''                           kept -- --help
run_case zelmar48     0 '^Usage: zelmar48 \[REPLY\]$'       ''                           kept -- --help 12x
run_case zelmar48_186 0 "^zelmar48_186 $version\$"          ''                           kept -- --version
run_case zelmar_b     0 "^zelmar_b $version\$"              ''                           kept -- --version --help
run_case zelmar_b     0 '^How many digits\? 52$'            ''                           52   -- 52
run_case zelmar48     0 '^How many digits\? &H3E8$'         ''                           1000 -- '&H3E8'
run_case zelmar48_186 0 '^How many digits\? 1E2$'           ''                           100  -- 1E2
run_case zelmar_b     0 '^How many digits\? -5$'            ''                           -5   -- -5
run_case zelmar_b     0 '^How many digits\? -5$'            ''                           -5   -- -- -5
run_case zelmar_b     0 '^How many digits\? 7$'             ''                           7    --
run_case zelmar_b     2 '' "^zelmar_b: the reply '12x' is not a number"                  kept -- 12x
run_case zelmar48     2 '' "^zelmar48: the reply '1E10' gives Overflow"                  kept -- 1E10
run_case zelmar48_186 2 '' "^zelmar48_186: the reply '1.5%' gives Type mismatch"         kept -- 1.5%
run_case zelmar_b     2 '' "^zelmar_b: unrecognized option '--bogus'$"                   kept -- --bogus
run_case zelmar_b     2 '' "^zelmar_b: invalid option -- 'x'$"                           kept -- -x 52
run_case zelmar48     2 '' "^zelmar48: option '--help' doesn't allow an argument$"       kept -- --hel=1
run_case zelmar_b     0 '^Usage: zelmar_b \[REPLY\]$'       ''                           kept -- --hel
run_case zelmar48_186 0 "^zelmar48_186 $version\$"          ''                           kept -- --vers 5
run_case zelmar_b     0 '^How many digits\? -.5$'           ''                           0    -- -.5
# Longer than 255 characters: the first 255 are the reply, as when typed; shown so after the
# prompt, and a usage error only when those would need the retry dialogue.
long_reply="$(printf '%0254d' 0)7"
run_case zelmar_b     0 "^How many digits\\? 0{63}$"          ''                          7     -- "${long_reply}$(printf 'x%.0s' {1..100})"
run_case zelmar48     2 '' "^zelmar48: the reply '0{254}x7' is not a number"                kept -- "${long_reply:0:254}x7"
run_case zelmar48     2 '' "^zelmar48: one reply only; '6' follows '5'$"                 kept -- 5 6
run_case zelmar_b     2 '' "$usage_hint"                                                 kept -- -- --help

# The second build's 255 is for fatal errors only; a usage error is 2 there too (checked above).
# Help that cannot be written is a failure, not a success.
status=0
"$programs/zelmar_b" --help > /dev/full 2> "$work/full.err" || status=$?
if [ "$status" -ne 1 ] || ! grep -q '^zelmar_b: cannot write the output$' "$work/full.err"; then
  failures=$((failures + 1))
  echo "FAIL: zelmar_b --help > /dev/full: exit status $status, stderr $(cat "$work/full.err")"
else
  echo "ok: zelmar_b --help > /dev/full"
fi

# A reply from the command line is a run like a typed one: the whole transcript and result file.
dir="$work/whole"
mkdir "$dir"
(cd "$dir" && "$programs/zelmar_b" 52 < /dev/null > run.txt) || fail "zelmar_b 52: exit status $?"
check_pi_txt_52 "zelmar_b 52" "$dir/pi.txt"
check_transcript_52 "zelmar_b 52" "$dir/run.txt"
echo "ok: zelmar_b 52 < /dev/null > run.txt"


[ "$failures" -eq 0 ] || fail "$failures of the cases above"
