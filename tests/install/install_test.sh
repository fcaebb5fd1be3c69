#!/usr/bin/env bash
# `cmake --install` into a fresh prefix, and `cmake --install --strip` (make install-strip) into
# another: the three programs, the manual page, the README and the copyright notice land where a
# prefix keeps them, the stripped programs have no symbol table left and the others theirs, the
# installed programs run with a piped reply, and `man` shows the page by each program's name.
set -euo pipefail
: "${ZELMAR_BUILD_DIR:?}" "${ZELMAR_SOURCE_DIR:?}"
source "$(dirname "$0")/piped_run.sh"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
stripped=$prefix/stripped
cmake --install "$ZELMAR_BUILD_DIR" --prefix "$prefix" > "$prefix/install.log" ||
  fail "cmake --install:"$'\n'"$(cat "$prefix/install.log")"
cmake --install "$ZELMAR_BUILD_DIR" --prefix "$stripped" --strip > "$prefix/strip.log" ||
  fail "cmake --install --strip:"$'\n'"$(cat "$prefix/strip.log")"

for root in "$prefix" "$stripped"; do
  for program in zelmar_b zelmar48 zelmar48_186; do
    [ -x "$root/bin/$program" ] || fail "no executable bin/$program in $root"
    [ -f "$root/share/man/man1/$program.1" ] || fail "no page share/man/man1/$program.1 in $root"
  done
  cmp -s "$root/share/doc/zelmar/README.md" "$ZELMAR_SOURCE_DIR/README.md" ||
    fail "no share/doc/zelmar/README.md in $root"
  grep -q '^Copyright: ' "$root/share/doc/zelmar/copyright" ||
    fail "no share/doc/zelmar/copyright in $root"
done
for program in zelmar_b zelmar48 zelmar48_186; do
  readelf -S "$prefix/bin/$program" | grep -q '\.symtab' || fail "bin/$program was stripped anyway"
  ! readelf -S "$stripped/bin/$program" | grep -qE '\.(symtab|debug_info)' ||
    fail "bin/$program is not stripped by --strip"
  check_piped_run "$prefix/bin/$program"
done
check_piped_run "$stripped/bin/zelmar_b"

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
