#!/usr/bin/env bash
# Checks that every source file of the product includes only what its folder may use: the layers
# programs -> driver -> (engine, writers) -> console -> platform, with the run guards beneath them
# all; inside the platform posix/ -> terminal/ -> the interfaces; and the operating system's
# headers (anything but the C++ standard library) only in platform/posix/, with the task library
# and the vector intrinsics in engine/fast/. Prints each include that breaks the table, as
# FILE:LINE, and exits 1 if there is any.
#
# Usage: tools/check_layers.sh [ROOT]   (ROOT: the source root, by default this script's tree)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# The layer of a path from the source root: its longest known folder; empty for none.
layer_of() {
  case $1 in
    platform/posix/*) echo platform/posix ;;
    platform/terminal/*) echo platform/terminal ;;
    platform/*) echo platform ;;
    engine/fast/*) echo engine/fast ;;
    engine/*) echo engine ;;
    programs/* | driver/* | writers/* | console/* | run_guards/*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

# The layers that a layer may include besides its own: those below it that it uses. The engine
# knows nothing of the console or the platform (it is handed the break check, the spinner step and
# its thread budget); the writers read the engine's digit arrays.
may_include() {
  case $1 in
    programs) echo driver writers engine engine/fast console run_guards platform platform/terminal \
      platform/posix ;;
    driver) echo engine writers console run_guards platform ;;
    writers) echo engine console run_guards ;;
    engine) echo engine/fast run_guards ;;
    engine/fast) echo engine run_guards ;;
    console) echo run_guards platform ;;
    platform/terminal) echo platform ;;
    platform/posix) echo platform platform/terminal ;;
    run_guards | platform) echo ;;
  esac
}

# The headers of the C++ standard library, the C library's among them in their <cname> form.
standard_headers=" algorithm any array atomic barrier bit bitset charconv chrono codecvt compare
  complex concepts condition_variable coroutine deque exception execution expected filesystem
  format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
  istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric
  optional ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
  source_location span sstream stack stdexcept stop_token streambuf string string_view
  syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
  unordered_set utility valarray variant vector version cassert cctype cerrno cfenv cfloat
  cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
  ctime cuchar cwchar cwctype "
standard_headers=$(echo $standard_headers)

# Whether `layer` may include the system header `header` that is not of the standard library.
may_include_system() {
  case $1 in
    platform/posix) return 0 ;;
    engine/fast) [[ $2 == oneapi/tbb/* || $2 == immintrin.h || $2 == arm_neon.h ]] ;;
    *) return 1 ;;
  esac
}

include_line='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^">]*)'
findings=0
files=0
while IFS= read -r -d '' file; do
  file=${file#./}
  files=$((files + 1))
  layer=$(layer_of "$file")
  allowed=" $layer $(may_include "$layer") "
  while IFS=: read -r line text; do
    [[ $text =~ $include_line ]] || continue
    delimiter=${BASH_REMATCH[1]}
    header=${BASH_REMATCH[2]}
    if [ "$delimiter" = '<' ]; then
      if [[ " $standard_headers " == *" $header "* ]] || may_include_system "$layer" "$header"; then
        continue
      fi
      echo "$file:$line: includes <$header>, a header of the system, which $layer/ may not use"
    else
      target=$(layer_of "$header")
      if [ -z "$target" ]; then
        echo "$file:$line: includes \"$header\", which is in no layer of the product"
      elif [[ $allowed != *" $target "* ]]; then
        echo "$file:$line: includes \"$header\" of $target/, which $layer/ may not use"
      else
        continue
      fi
    fi
    findings=$((findings + 1))
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
done < <(find programs driver writers engine console run_guards platform \
  \( -name '*.cc' -o -name '*.h' \) -print0 2> /dev/null | sort -z)

echo "layers: $files files, $findings includes out of their layer"
[ "$findings" -eq 0 ]
