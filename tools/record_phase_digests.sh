#!/bin/sh
# Records the plain form's state digests of the large sizes in tests/data/phase_digests.txt (see
# tools/record_phase_digests.cc). Run from anywhere; builds the release preset's recorder first.
set -eu
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target record_phase_digests
build/release/tests/engine_fast/record_phase_digests "$@" > tests/data/phase_digests.txt.new
mv tests/data/phase_digests.txt.new tests/data/phase_digests.txt
echo "tests/data/phase_digests.txt written"
