#!/usr/bin/env bash
# The Debian packages, as a packager makes them: tools/build_package.sh (what `make package`
# runs) builds the source and binary packages with debhelper in a copy of the tree, without a
# compiler warning under dpkg-buildflags' flags, the upstream tests run by dh_auto_test; with -S
# it builds the source package alone. The source package that the first build made is then
# unpacked in another folder and its binary packages alone are built from it with
# DEB_BUILD_OPTIONS=nocheck, without the tests. Then:
# - the two builds' binary packages are byte-identical (reproducible, whatever the folder and
#   whether the tests were built);
# - lintian -I --pedantic finds nothing at all in the source and binary packages;
# - the programs carry every hardening of dpkg-buildflags (position-independent, full RELRO with
#   BIND_NOW, the stack protector, fortified functions) and are stripped, their debugging
#   information in the -dbgsym package;
# - the package depends on the task library and holds the manual page with its two link names,
#   the README, the copyright file and the changelog, compressed where Debian compresses;
# - the unpacked programs run with a piped reply.
set -euo pipefail
: "${ZELMAR_SOURCE_DIR:?}"
source "$(dirname "$0")/piped_run.sh"

"$ZELMAR_SOURCE_DIR/tools/install_deps.sh" package-check > /dev/null ||
  fail "tools/install_deps.sh package-check"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(dpkg-parsechangelog -l "$ZELMAR_SOURCE_DIR/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
jobs=parallel=${ZELMAR_BUILD_JOBS:-4}

DEB_BUILD_OPTIONS=$jobs "$ZELMAR_SOURCE_DIR/tools/build_package.sh" "$work/a" -us -uc \
  > "$work/a.log" 2>&1 || fail "the source and binary build:"$'\n'"$(tail -40 "$work/a.log")"
mkdir -p "$work/b/c"
(cd "$work/b/c" && dpkg-source -x "$work/a/zelmar_${version}.dsc" tree > "$work/b.log" 2>&1 &&
  cd tree && DEB_BUILD_OPTIONS="$jobs nocheck" dpkg-buildpackage -us -uc -b >> "$work/b.log" 2>&1) ||
  fail "the nocheck build from the source package:"$'\n'"$(tail -40 "$work/b.log")"
! grep -E 'warning:' "$work/a.log" || fail "the package build, tests and all, is not free of warnings"
grep -qE '^100% tests passed, 0 tests failed out of [1-9]' "$work/a.log" ||
  fail "dh_auto_test ran no tests:"$'\n'"$(grep -A3 dh_auto_test "$work/a.log")"
grep -q -- '-DBUILD_TESTING=OFF' "$work/b.log" && ! grep -q 'Test *#' "$work/b.log" ||
  fail "the nocheck build built or ran the tests"
"$ZELMAR_SOURCE_DIR/tools/build_package.sh" "$work/s" -S -us -uc > "$work/s.log" 2>&1 ||
  fail "the source-only build (-S):"$'\n'"$(tail -40 "$work/s.log")"
for file in "zelmar_${version}.dsc" "zelmar_${version}.tar.xz"; do
  [ -f "$work/a/$file" ] && [ -f "$work/s/$file" ] || fail "no source package file $file"
done
echo "ok: source and binary packages, tests by dh_auto_test, none under nocheck"

debs=("zelmar_${version}_$arch.deb" "zelmar-dbgsym_${version}_$arch.deb")
for deb in "${debs[@]}"; do
  [ -f "$work/a/$deb" ] && [ -f "$work/b/c/$deb" ] || fail "no $deb"
  cmp "$work/a/$deb" "$work/b/c/$deb" || fail "$deb differs between the two builds"
done
echo "ok: the two builds are byte-identical"

status=0
lintian -I --pedantic "$work/a/zelmar_${version}_$arch.changes" > "$work/lintian.txt" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] && ! grep -qE '^[EWIPX]: ' "$work/lintian.txt" ||
  fail "lintian -I --pedantic (exit status $status):"$'\n'"$(cat "$work/lintian.txt")"
echo "ok: lintian -I --pedantic"

deb=$work/a/${debs[0]}
dpkg-deb --field "$deb" Depends | grep -qE '(^|, )libtbb[0-9]+ ' ||
  fail "the package does not depend on the task library: $(dpkg-deb --field "$deb" Depends)"
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -x "$work/a/${debs[1]}" "$work/dbgsym"
usr=$work/root/usr
for program in zelmar_b zelmar48 zelmar48_186; do
  binary=$usr/bin/$program
  [ -x "$binary" ] || fail "package holds no /usr/bin/$program"
  readelf -h "$binary" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$program has no RELRO"
  readelf -d "$binary" | grep -qE 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' || fail "$program has no BIND_NOW"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q '__stack_chk_fail' <<< "$symbols" || fail "$program has no stack protector"
  grep -qE '__[a-z]+_chk' <<< "$symbols" || fail "$program calls no fortified function"
  ! readelf -S "$binary" | grep -qE '\.(symtab|debug_info|comment)' ||
    fail "/usr/bin/$program is not stripped"
  build_id=$(readelf -n "$binary" | sed -n 's/^ *Build ID: *//p')
  [ -f "$work/dbgsym/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" ] ||
    fail "the -dbgsym package holds no debugging information for $program"
done
echo "ok: hardened and stripped, debugging information in the -dbgsym package"

man1=$usr/share/man/man1
zcat "$man1/zelmar_b.1.gz" | cmp -s - "$ZELMAR_SOURCE_DIR/man/zelmar.1" ||
  fail "zelmar_b.1.gz is not the compressed manual page"
for alias in zelmar48 zelmar48_186; do
  [ "$(readlink "$man1/$alias.1.gz")" = zelmar_b.1.gz ] || fail "$alias.1.gz links to no zelmar_b.1.gz"
done
doc=$usr/share/doc/zelmar
cmp -s "$doc/copyright" "$ZELMAR_SOURCE_DIR/debian/copyright" || fail "no copyright file"
zcat "$doc/README.md.gz" | cmp -s - "$ZELMAR_SOURCE_DIR/README.md" || fail "no README"
zcat "$doc/changelog.gz" | cmp -s - "$ZELMAR_SOURCE_DIR/debian/changelog" || fail "no changelog"
echo "ok: manual page, README, copyright and changelog"

check_piped_run "$usr/bin/zelmar_b"
check_piped_run "$usr/bin/zelmar48_186"
