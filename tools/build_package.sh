#!/usr/bin/env bash
# Builds the Debian source and binary packages from debian/ with dpkg-buildpackage, in a copy of
# the source tree, so that all it writes stays in OUT.
#
# Usage: tools/build_package.sh OUT [DPKG-BUILDPACKAGE-OPTIONS...]   (default options: -us -uc)
#   OUT gets zelmar-VERSION/ (the copy, built in) and, beside it, what dpkg-buildpackage makes:
#   the .dsc and source tarball, the .deb and -dbgsym .deb, .buildinfo and .changes. An OUT of a
#   build before is emptied first.
#
# The copy holds the files that git knows (committed or not) and the untracked ones it does not
# ignore; outside a git checkout, everything but build/ and .git. So a run's pi.txt in the tree
# never reaches the source package.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: tools/build_package.sh OUT [OPTIONS...]}
shift
options=("$@")
((${#options[@]})) || options=(-us -uc)

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
mkdir -p "$out"
out=$(cd "$out" && pwd)
case $out/ in
  "$source_dir"/build/*) ;;
  "$source_dir"/*) echo "build_package.sh: OUT must be under build/ or outside the tree" >&2; exit 2 ;;
esac
find "$out" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
tree=$out/zelmar-$version
mkdir "$tree"

if git -C "$source_dir" rev-parse --git-dir > /dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null --files-from=- -cf -) | tar -xf - -C "$tree"
else
  tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$tree"
fi

cd "$tree"
dpkg-buildpackage "${options[@]}"
ls -1 "$out" | grep -v "^zelmar-$version\$"
