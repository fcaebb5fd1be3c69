#!/usr/bin/env bash
# The layer check on a small tree: each file of the table holds one include; the check must name
# every include out of its layer, by file and line, and no other, and fail exactly when there is
# one. Usage: check_layers_test.sh SOURCE_ROOT
set -euo pipefail
checker=$1/tools/check_layers.sh
fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT

# file | the include on its second line | bad (the check names it) or ok
cases='
engine/up.cc               | #include "driver/run.h"                  | bad
engine/console_use.cc      | #include "console/console.h"             | bad
engine/platform_use.h      | #include "platform/clock.h"              | bad
engine/guarded.cc          | #include "run_guards/checked.h"          | ok
engine/fast/kernel.cc      | #include <immintrin.h>                   | ok
engine/fast/tasks.cc       | #include <oneapi/tbb/task_group.h>       | ok
engine/fast/posix.cc       | #include <pthread.h>                     | bad
engine/fast/state.cc       | #include "engine/series_state.h"         | ok
engine/plain.cc            | #include <unistd.h>                      | bad
run_guards/checked.cc      | #include "console/screen.h"              | bad
run_guards/standard.cc     | #include <cstdint>                       | ok
console/os.cc              | #include <signal.h>                      | bad
console/interfaces.cc      | #include "platform/display.h"            | ok
console/renderer.cc        | #include "platform/terminal/buffered_output.h" | bad
console/upward.cc          | #include "writers/write_result.h"        | bad
writers/arrays.cc          | #include "engine/digit_array.h"          | ok
writers/driver.cc          | #include "driver/run.h"                  | bad
driver/real.cc             | #include "platform/posix/posix_platform.h" | bad
driver/engine.cc           | #include "engine/phases.h"               | ok
platform/terminal/real.cc  | #include "platform/posix/signals.h"      | bad
platform/terminal/iface.cc | #include "platform/keyboard.h"           | ok
platform/terminal/os.cc    | #include <termios.h>                     | bad
platform/interface.h       | #include "platform/terminal/screen_renderer.h" | bad
platform/posix/os.cc       | #include <termios.h>                     | ok
engine/fast/kernels/wide.cc | #include <immintrin.h>                   | ok
platform/posix/terminal.cc | #include "platform/terminal/screen_renderer.h" | ok
programs/main.cc           | #include "platform/posix/posix_platform.h" | ok
programs/tests.cc          | #include "tests/support/fake_platform.h" | bad
console/spaced.cc          |   #  include  "driver/run.h"              | bad
'

expected=$(mktemp)
bad_count=0
while IFS='|' read -r file include verdict; do
  file=$(echo $file)
  verdict=$(echo $verdict)
  [ -n "$file" ] || continue
  include=$(sed -E 's/^ +//; s/ +$//' <<< "$include")
  mkdir -p "$fixture/$(dirname "$file")"
  printf '// %s\n%s\n' "$file" "$include" > "$fixture/$file"
  if [ "$verdict" = bad ]; then
    echo "$file:2:" >> "$expected"
    bad_count=$((bad_count + 1))
  fi
done <<< "$cases"

status=0
output=$("$checker" "$fixture") || status=$?
named=$(grep -o -E '^[^ ]+:2:' <<< "$output" | sort)
failed=0
if [ "$named" != "$(sort "$expected")" ]; then
  echo "the check named:"; echo "$output"
  echo "expected exactly:"; sort "$expected"
  failed=1
fi
if [ "$status" -ne 1 ]; then
  echo "exit status $status with includes out of their layer, expected 1"
  failed=1
fi

# The same tree without its bad files passes.
while IFS= read -r line; do rm "$fixture/${line%:2:}"; done < "$expected"
status=0
output=$("$checker" "$fixture") || status=$?
if [ "$status" -ne 0 ]; then
  echo "exit status $status on a tree of good includes:"; echo "$output"
  failed=1
fi
rm -f "$expected"
[ "$failed" -eq 0 ] && echo "layer check: $bad_count bad includes named, the good tree passes"
exit "$failed"
