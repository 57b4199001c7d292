#!/usr/bin/env bash
# The program in a real terminal, as a person uses it: tmux runs it, keys go
# in with send-keys and the screen comes back with capture-pane.
#   screen_test.sh PROGRAM
set -u
program=$1
command -v tmux >/dev/null || { echo "tmux is needed (Debian package tmux)"; exit 1; }

work=$(mktemp -d)
runtime=$work/runtime
mkdir -m 700 "$runtime"
socket=pellworth-screen-$$
passed=0
failed=0

tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() { tm kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# start NAME ARGS...: the program in a 60 x 20 terminal; its exit code goes to a file.
start() {
  local name=$1
  shift
  tm new-session -d -s "$name" -x 60 -y 20 \
    "env LANG=C.UTF-8 XDG_RUNTIME_DIR='$runtime' '$program' $*; echo \$? > '$work/$name.exit'; sleep 600"
}
screen() { tm capture-pane -p -t "$1"; }
# shows NAME TEXT: the text appears on the screen within five seconds.
shows() {
  for _ in $(seq 50); do
    screen "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
# gone NAME TEXT: the text leaves the screen within five seconds.
gone() {
  for _ in $(seq 50); do
    screen "$1" | grep -qF -- "$2" || return 0
    sleep 0.1
  done
  return 1
}
# exits NAME CODE: the program ends with that code within five seconds.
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

start main --device-power simulated
check "the screen shows the title" main shows main "Pellworth 0.7"
check "the status line names the simulated battery and its keys" main shows main "simulated battery, on battery: 80% | F5 charger"
check "the report is in the view" main shows main " battery level : 80%"
check "the first report has a start level of 0" main shows main "start level : 0%"
check "the left soft key reads Refresh" main shows main " Refresh"

tm send-keys -t main F1
check "F1 refreshes the report" main shows main "start level : 80%"

tm send-keys -t main Home typed
check "typing shows in the view" main shows main "typedthis guess gets"
tm send-keys -t main F1
check "the next refresh replaces what was typed" main gone main "typed"

tm send-keys -t main F5 F1
check "F5 plugs the simulated charger in" main shows main " charging  level : 80%"

start second --device-power simulated
check "a second start ends at once with 0" second exits second 0
check "the first copy still shows its report" main shows main " charging  level : 80%"
check "the second start drew nothing" second gone second "Pellworth"

tm resize-window -t main -x 10 -y 4
sleep 0.3
check "a tiny terminal shows what fits" main shows main " Pellworth"
tm resize-window -t main -x 60 -y 20
check "back to full size, the whole screen is there again" main shows main " Refresh"

tm send-keys -t main Escape
check "Esc closes the program with exit code 0" main exits main 0

start failing --device-power simulated --device-fail view
check "a failed creation shows the error box" failing shows failing "Pellworth cannot start"
check "the box holds its text and its button" failing shows failing "[ OK ]"
tm send-keys -t failing Enter
check "Enter dismisses the box and the program closes with 0" failing exits failing 0

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
