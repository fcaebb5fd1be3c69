#!/usr/bin/env bash
# The Debian package: cpack makes it from the build folder; unpacked with dpkg-deb, it holds the
# three programs and the manual page under /usr, and the unpacked zelmar_b runs with a piped reply.
set -euo pipefail
: "${ZELMAR_BUILD_DIR:?}"
source "$(dirname "$0")/piped_run.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$ZELMAR_BUILD_DIR" && cpack -G DEB -B "$work/out" > "$work/cpack.log" 2>&1) ||
  fail "cpack:"$'\n'"$(cat "$work/cpack.log")"
packages=("$work"/out/*.deb)
[ "${#packages[@]}" -eq 1 ] && [ -f "${packages[0]}" ] || fail "cpack made no single .deb"
deb=${packages[0]}

info=$(dpkg-deb --info "$deb")
for field in 'Package: zelmar' 'Architecture: ' 'Depends: .*libc6' 'Description: '; do
  grep -q "^ $field" <<< "$info" || fail "package control has no '$field':"$'\n'"$info"
done

dpkg-deb -x "$deb" "$work/root"
for path in bin/zelmar_b bin/zelmar48 bin/zelmar48_186 share/man/man1/zelmar_b.1 \
  share/man/man1/zelmar48.1 share/man/man1/zelmar48_186.1; do
  [ -e "$work/root/usr/$path" ] || fail "package holds no /usr/$path"
done
check_piped_run "$work/root/usr/bin/zelmar_b"
check_piped_run "$work/root/usr/bin/zelmar48_186"
