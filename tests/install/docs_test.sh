#!/usr/bin/env bash
# The README and the manual page say what a user and a contributor need: the command line, every
# exit status, what SIGKILL leaves, the console's window size; and the README gives no count of
# tests that no command prints, and points contributors at `make test-release`.
set -euo pipefail
: "${ZELMAR_SOURCE_DIR:?}"
source "$(dirname "$0")/piped_run.sh"
readme=$ZELMAR_SOURCE_DIR/README.md
page=$(MANWIDTH=200 man -l "$ZELMAR_SOURCE_DIR/man/zelmar.1" 2> /dev/null | sed 's/.\x08//g')

# The EXIT STATUS section of the page, and the Exit status table of the README.
page_statuses=$(awk '/^EXIT STATUS/ {on = 1; next} on && /^[A-Z]/ {exit} on' <<< "$page")
readme_statuses=$(awk '/^### Exit status/ {on = 1; next} on && /^#/ {exit} on' "$readme")
for status in 0 1 2 255 '128 \+ the signal number' 141 129; do
  grep -qE "^ +$status\$|^ +$status  " <<< "$page_statuses" ||
    fail "the manual page's EXIT STATUS has no entry $status"
  grep -qE "^\| $status \|" <<< "$readme_statuses" || fail "the README's Exit status has no row $status"
done
for text in '--help' '--version' 'SIGKILL' 'reset' '80 columns and 24 rows' 'standard error'; do
  grep -qF -- "$text" <<< "$page" || fail "the manual page does not mention '$text'"
  grep -qF -- "$text" "$readme" || fail "the README does not mention '$text'"
done
grep -qF 'make test-release' "$readme" || fail "the README does not point at make test-release"
grep -qF 'built as DEBUG' "$readme" || fail "the README does not explain make bench's DEBUG warning"
! grep -nE '[0-9] tests' "$readme" ||
  fail "the README counts tests (a count that no command shows is soon wrong)"
echo "ok: README and manual page"
