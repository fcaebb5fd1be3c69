#!/usr/bin/env bash
# The manual page formats without a single warning from groff, and from mandoc where it is
# installed.
set -euo pipefail
page=$1
status=0

for device in utf8 ascii; do
  warnings=$(groff -man -ww -z -T"$device" "$page" 2>&1) || status=1
  if [ -n "$warnings" ]; then
    echo "groff -T$device:"$'\n'"$warnings" >&2
    status=1
  fi
done

if command -v mandoc > /dev/null; then
  warnings=$(mandoc -Tlint -W style "$page" 2>&1) || true
  if [ -n "$warnings" ]; then
    echo "mandoc:"$'\n'"$warnings" >&2
    status=1
  fi
else
  echo "mandoc is not installed; groff alone checked the page"
fi
exit "$status"
