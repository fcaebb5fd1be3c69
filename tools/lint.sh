#!/usr/bin/env bash
# Lints the tree: the layer check (tools/check_layers.sh: no file includes a header of a layer
# above it or outside what its folder may use), clang-tidy (the checks of .clang-tidy, every
# finding an error) over each source file of the compile database in BUILD_DIR (default
# build/tidy, made by `cmake --preset tidy`), and clang-format's check over every C++ file that
# git knows. Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/tidy}
database=$build/compile_commands.json
[ -f "$database" ] || { echo "no $database: run cmake --preset tidy first" >&2; exit 2; }

tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
format=$(command -v clang-format-14 || command -v clang-format)
status=0

tools/check_layers.sh || status=1

# The project's own translation units, once each (the fuzz targets compile the console again).
mapfile -t sources < <(grep -o '"file": *"[^"]*"' "$database" | sed 's/^"file": *"//; s/"$//' |
  grep -v '/_deps/' | sort -u)
echo "clang-tidy: ${#sources[@]} files"
findings=$(mktemp)
trap 'rm -f "$findings"' EXIT
printf '%s\0' "${sources[@]}" |
  xargs -0 -P "$(nproc)" -n 2 "$tidy" -p "$build" --quiet --warnings-as-errors='*' \
    > "$findings" 2>&1 || status=1
# clang-tidy's tallies of what it suppressed say nothing about the code.
grep -Ev '^([0-9]+ warnings? (and [0-9]+ errors? )?generated\.|Suppressed [0-9]+ warnings|Use -header-filter=|[0-9]+ warnings? treated as errors?)' \
  "$findings" || true

mapfile -t formatted < <(git ls-files '*.cc' '*.h')
echo "clang-format: ${#formatted[@]} files"
"$format" --dry-run --Werror "${formatted[@]}" || status=1

if [ "$status" -ne 0 ]; then
  echo "lint: findings above" >&2
else
  echo "lint: clean"
fi
exit "$status"
