#!/usr/bin/env bash
# The program started in the smallest terminal it must cope with (10 by 4)
# and in a very large one (300 by 100), and moved between the two: it draws
# what fits, keeps running and closes with 0. tmux runs it, as in
# screen_test.sh.
#   sizes_test.sh PROGRAM
set -u
program=$1
command -v tmux >/dev/null || { echo "tmux is needed (Debian package tmux)"; exit 1; }

work=$(mktemp -d)
runtime=$work/runtime
mkdir -m 700 "$runtime"
socket=pellworth-sizes-$$
passed=0
failed=0

tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() { tm kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# start NAME COLUMNS ROWS: the program with the simulated battery, each copy
# in a runtime folder of its own; its exit code goes to a file.
start() {
  mkdir -m 700 "$runtime/$1"
  tm new-session -d -s "$1" -x "$2" -y "$3" \
    "env LANG=C.UTF-8 XDG_RUNTIME_DIR='$runtime/$1' '$program' --device-power simulated; echo \$? > '$work/$1.exit'; sleep 600"
}
screen() { tm capture-pane -p -t "$1"; }
shows() {
  for _ in $(seq 50); do
    screen "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
# Still running: no exit code after the screen settled.
running() { sleep 0.3; [ ! -s "$work/$1.exit" ]; }
exits() {
  for _ in $(seq 50); do
    if [ -s "$work/$1.exit" ]; then
      [ "$(cat "$work/$1.exit")" = "$2" ] && return 0
      echo "  exit code $(cat "$work/$1.exit"), expected $2"
      return 1
    fi
    sleep 0.1
  done
  echo "  still running"
  return 1
}
# size NAME COLUMNS ROWS: the pane really has that size.
size() { [ "$(tm display-message -p -t "$1" '#{pane_width}x#{pane_height}')" = "$2x$3" ]; }
check() {
  local what=$1 name=$2
  shift 2
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAILED: $what; the screen was:"
    screen "$name" | sed 's/^/  | /'
  fi
}

start tiny 10 4
check "the tiny terminal is 10 by 4" tiny size tiny 10 4
check "started at 10 by 4, the title shows" tiny shows tiny " Pellworth"
check "started at 10 by 4, the program keeps running" tiny running tiny
tm send-keys -t tiny F1 F5 F7
check "keys at 10 by 4 do no harm" tiny running tiny
tm send-keys -t tiny Escape
check "Esc at 10 by 4 closes with 0" tiny exits tiny 0

start large 300 100
check "the large terminal is 300 by 100" large size large 300 100
check "started at 300 by 100, the report shows" large shows large " battery level : 80%"
check "the phone's screen keeps its own size: the note wraps as on the phone" large shows large "this guess gets"
check "the soft-key bar shows" large shows large " Refresh"
tm resize-window -t large -x 10 -y 4
check "shrunk to 10 by 4, the title shows" large shows large " Pellworth"
tm resize-window -t large -x 300 -y 100
check "grown back to 300 by 100, the report is whole again" large shows large " time left: "
check "the resized program keeps running" large running large
tm send-keys -t large Escape
check "Esc at 300 by 100 closes with 0" large exits large 0

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
