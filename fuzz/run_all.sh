#!/usr/bin/env bash
# Runs every fuzz target for $FUZZ_SECONDS seconds (default 20) on a copy of its seed corpus in
# the build directory, so the seeds in the tree stay as they are. Exits non-zero when a target
# finds a crash; the input that caused it is left in BUILD_DIR/fuzz-runs/<target>/.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build_dir=$1
seconds=${FUZZ_SECONDS:-20}
seeds=$(cd "$(dirname "$0")" && pwd)/corpus

status=0
for target in reply_parser line_editor; do
  binary=$build_dir/fuzz/${target}_fuzz
  work=$build_dir/fuzz-runs/$target
  if [[ ! -x $binary ]]; then
    echo "$target: $binary is missing (configure with: cmake --preset fuzz)" >&2
    status=1
    continue
  fi
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp -R "$seeds/$target/." "$work/corpus/"
  log=$work/fuzz.log
  if "$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" \
      "$work/corpus" >"$log" 2>&1; then
    outcome=ok
  else
    outcome="CRASH (see $log)"
    status=1
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "$target: ${executions:-unknown} executions in ${seconds}s: $outcome"
  if [[ $outcome != ok ]]; then
    grep -E '^(==[0-9]+==|SUMMARY|reply|keys|stream|artifact)' "$log" | head -n 20 >&2 || true
  fi
done
exit $status
