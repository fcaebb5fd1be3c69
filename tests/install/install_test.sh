#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the three programs and the manual page land where a
# prefix keeps them, the installed programs run with a piped reply, and `man` shows the page by
# each program's name.
set -euo pipefail
: "${ZELMAR_BUILD_DIR:?}" "${ZELMAR_SOURCE_DIR:?}"
source "$(dirname "$0")/piped_run.sh"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$ZELMAR_BUILD_DIR" --prefix "$prefix" > "$prefix/install.log" ||
  fail "cmake --install:"$'\n'"$(cat "$prefix/install.log")"

for program in zelmar_b zelmar48 zelmar48_186; do
  [ -x "$prefix/bin/$program" ] || fail "no executable bin/$program in the prefix"
  [ -f "$prefix/share/man/man1/$program.1" ] || fail "no page share/man/man1/$program.1"
done
for program in zelmar_b zelmar48 zelmar48_186; do
  check_piped_run "$prefix/bin/$program"
done

sections=(NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES DIAGNOSTICS 'EXIT STATUS' ENVIRONMENT LIMITS)
for program in zelmar_b zelmar48 zelmar48_186; do
  for how in by-file by-name; do
    if [ "$how" = by-file ]; then
      shown=$(MANWIDTH=80 man -l "$prefix/share/man/man1/$program.1" 2> "$prefix/man.err")
    else
      shown=$(MANPATH="$prefix/share/man" MANWIDTH=80 man "$program" 2> "$prefix/man.err")
    fi
    [ ! -s "$prefix/man.err" ] || fail "man $how $program:"$'\n'"$(cat "$prefix/man.err")"
    shown=$(printf '%s\n' "$shown" | sed 's/.\x08//g' | tr -s ' ')
    for section in "${sections[@]}"; do
      grep -qx " *$section *" <<< "$shown" || fail "man $how $program shows no section $section"
    done
    grep -q 'zelmar_b, zelmar48, zelmar48_186 - compute pi' <<< "$shown" ||
      fail "man $how $program shows no NAME line"
  done
done
echo "ok: manual page by file and by name for the three programs"
