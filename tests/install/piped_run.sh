# Sourced by the install, package and newcomer tests: one run of a program with a piped reply of
# 52 in a fresh folder, and checks of what it leaves: the exit status, pi.txt byte for byte up to
# the timing lines, and the transcript on standard output.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# check_piped_run PROGRAM: runs `echo 52 | PROGRAM > run.txt` in a new folder and checks it.
check_piped_run() {
  local program=$1
  local dir
  dir=$(mktemp -d)
  local status=0
  (cd "$dir" && echo 52 | "$program" > run.txt) || status=$?
  [ "$status" -eq 0 ] || fail "$program: exit status $status, expected 0"
  check_pi_txt_52 "$program" "$dir/pi.txt"
  check_transcript_52 "$program" "$dir/run.txt"
  rm -rf "$dir"
  echo "ok: $program"
}

# check_pi_txt_52 NAME FILE: the result file of a run for 52 places.
check_pi_txt_52() {
  local name=$1 file=$2
  [ -f "$file" ] || fail "$name: no pi.txt"
  local expected
  expected=$(printf '%s\r\n' 'pi = 3+.' \
    ' 141592653589 793238462643 383279502884 197169399375 105820974944  : 60 ' ' ' '' \
    'Pi to  52  digits...')
  [ "$(head -n 5 "$file")" = "$expected" ] ||
    fail "$name: pi.txt begins"$'\n'"$(head -n 5 "$file" | od -c | head -20)"
  local units=(seconds minutes hours days) i=0 line
  while IFS= read -r line; do
    [[ $line =~ ^\.\.\.\ computed\ in:\ [\ -][0-9.]+(E[+-][0-9]+)?\ \ ${units[i]}$'\r'$ ]] ||
      fail "$name: timing line $((i + 1)) of pi.txt reads '$line'"
    i=$((i + 1))
  done < <(tail -n +6 "$file")
  [ "$i" -eq 4 ] || fail "$name: pi.txt has $i timing lines, expected 4"
  [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] ||
    fail "$name: pi.txt does not end with CR LF"
}

# check_transcript_52 NAME FILE: the plain transcript of a piped run for 52 places.
check_transcript_52() {
  local name=$1 file=$2
  [ "$(sed -n 1p "$file")" = 'How many digits? 52' ] ||
    fail "$name: transcript row 1 reads '$(sed -n 1p "$file")'"
  grep -qxF ' 141592653589 793238462643 383279502884 197169399375 105820974944  : 60' "$file" ||
    fail "$name: transcript has no digit line:"$'\n'"$(cat "$file")"
  [ "$(tail -n 1 "$file")" = '(Look in C:\PI.TXT for full readout.)' ] ||
    fail "$name: transcript ends with '$(tail -n 1 "$file")'"
  ! grep -q $'\e' "$file" || fail "$name: transcript holds escape sequences"
}
