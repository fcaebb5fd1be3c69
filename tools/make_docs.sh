#!/usr/bin/env bash
# Makes the picture of a real run for the README: zelmar_b asked for 1000 places in an 80x25 tmux
# pane with a UTF-8 locale, the pane captured with its colours once the program has ended, and the
# capture drawn in a monospace font by ImageMagick.
#
# Usage: tools/make_docs.sh PROGRAM OUTPUT.png   (make docs: build/release/programs/zelmar_b)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "$1")
output=$2
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf

# What the picture needs, from Debian's packages.
needed=()
command -v tmux > /dev/null || needed+=(tmux)
command -v python3 > /dev/null || needed+=(python3)
[ -e /usr/bin/convert ] || needed+=(imagemagick)
[ -f "$font" ] || needed+=(fonts-dejavu-core)
if ((${#needed[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${needed[@]}"
fi

work=$(mktemp -d)
server=zelmar-docs-$$
cleanup() {
  tmux -L "$server" kill-server 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The pane's shell waits after the program, so that the screen stays as the program left it.
tmux -L "$server" -f /dev/null new-session -d -s docs -x 80 -y 25 \
  "cd '$work' && LC_ALL=C.UTF-8 '$program'; echo \$? > '$work/status'; exec sleep 3600"
tmux -L "$server" set-option -t docs status off

wait_for() {  # wait_for WHAT TEST...: up to 60 s for the test to pass
  local what=$1
  shift
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  echo "make_docs: no $what after 60 s; the pane shows:" >&2
  tmux -L "$server" capture-pane -p -t docs >&2
  exit 1
}
prompt_shown() { tmux -L "$server" capture-pane -p -t docs | grep -q '^How many digits?'; }
wait_for "prompt" prompt_shown
tmux -L "$server" send-keys -t docs 1000 Enter
wait_for "end of the run" test -s "$work/status"
[ "$(cat "$work/status")" = 0 ] || { echo "make_docs: exit status $(cat "$work/status")" >&2; exit 1; }
sleep 0.2

tmux -L "$server" capture-pane -p -e -t docs > "$work/screen.txt"
sed 's/\x1b\[[0-9;]*m//g' "$work/screen.txt" | grep -q 'PI.TXT for full readout' ||
  { echo "make_docs: the screen has no timing report" >&2; cat "$work/screen.txt" >&2; exit 1; }
python3 tools/render_screen.py "$work/screen.txt" "$font" > "$work/screen.mvg"
mkdir -p "$(dirname "$output")"
convert "mvg:$work/screen.mvg" -strip "png:$output"
echo "make_docs: $output"
