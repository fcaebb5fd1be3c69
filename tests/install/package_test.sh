#!/usr/bin/env bash
# The Debian package: cpack makes it from the build folder, with the maintainer taken from
# DEBFULLNAME and DEBEMAIL. lintian (installed through tools/install_deps.sh when missing) finds
# no error and no warning in it. Its control fields are complete, with Depends computed from the
# binaries; unpacked with dpkg-deb, it holds the three stripped programs, the manual page and its
# two link names compressed, the copyright file and the changelog; the unpacked programs run
# with a piped reply.
set -euo pipefail
: "${ZELMAR_BUILD_DIR:?}" "${ZELMAR_SOURCE_DIR:?}"
source "$(dirname "$0")/piped_run.sh"

"$ZELMAR_SOURCE_DIR/tools/install_deps.sh" package-check > /dev/null ||
  fail "tools/install_deps.sh package-check"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
maintainer="Package Test <package-test@zelmar.test>"
(cd "$ZELMAR_BUILD_DIR" && DEBFULLNAME="Package Test" DEBEMAIL=package-test@zelmar.test \
  cpack -G DEB -B "$work/out" > "$work/cpack.log" 2>&1) ||
  fail "cpack:"$'\n'"$(cat "$work/cpack.log")"
packages=("$work"/out/*.deb)
[ "${#packages[@]}" -eq 1 ] && [ -f "${packages[0]}" ] || fail "cpack made no single .deb"
deb=${packages[0]}

status=0
lintian --fail-on error,warning "$deb" > "$work/lintian.txt" 2>&1 || status=$?
! grep -q '^[EW]: ' "$work/lintian.txt" && [ "$status" -eq 0 ] ||
  fail "lintian (exit status $status):"$'\n'"$(cat "$work/lintian.txt")"
echo "ok: lintian finds no error and no warning"

dpkg-deb --field "$deb" > "$work/control"
for field in 'Package: zelmar' 'Version: 1\.0\.0' "Maintainer: $maintainer" 'Section: math' \
  'Priority: optional' 'Architecture: ' 'Depends: .*libc6 \(>= [0-9.]+\).*libstdc\+\+6 \(>= ' \
  'Description: compute pi'; do
  grep -qE "^$field" "$work/control" || fail "control has no '$field':"$'\n'"$(cat "$work/control")"
done
description=$(awk '/^Description:/ {on = 1; print; next} on && /^ / {print; next} {on = 0}' \
  "$work/control")
[ "$(wc -l <<< "$description")" -ge 5 ] || fail "a description of a line or two:"$'\n'"$description"
! awk 'length > 79' <<< "$description" | grep -q . ||
  fail "description lines of 80 columns or more:"$'\n'"$(awk 'length > 79' <<< "$description")"

dpkg-deb -x "$deb" "$work/root"
usr=$work/root/usr
for program in zelmar_b zelmar48 zelmar48_186; do
  [ -x "$usr/bin/$program" ] || fail "package holds no /usr/bin/$program"
  ! readelf -S "$usr/bin/$program" | grep -qE '\.(symtab|debug_info)' ||
    fail "/usr/bin/$program is not stripped"
done
man1=$usr/share/man/man1
gzip -t "$man1/zelmar_b.1.gz" && zcat "$man1/zelmar_b.1.gz" | cmp -s - "$ZELMAR_SOURCE_DIR/man/zelmar.1" ||
  fail "zelmar_b.1.gz is not the compressed manual page"
for alias in zelmar48 zelmar48_186; do
  [ "$(readlink "$man1/$alias.1.gz")" = zelmar_b.1.gz ] || fail "$alias.1.gz links to no zelmar_b.1.gz"
done
[ -z "$(find "$usr/share/man" -name '*.1')" ] || fail "uncompressed pages: $(find "$usr/share/man" -name '*.1')"
doc=$usr/share/doc/zelmar
grep -q '^Copyright: ' "$doc/copyright" || fail "no copyright file"
[ "$(zcat "$doc/changelog.gz" | head -1)" = 'zelmar (1.0.0) unstable; urgency=medium' ] ||
  fail "changelog.gz begins '$(zcat "$doc/changelog.gz" | head -1)'"
zcat "$doc/changelog.gz" | grep -q "^ -- $maintainer  " || fail "changelog not signed by the maintainer"

check_piped_run "$usr/bin/zelmar_b"
check_piped_run "$usr/bin/zelmar48_186"
