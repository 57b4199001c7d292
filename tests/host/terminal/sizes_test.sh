#!/usr/bin/env bash
# The program started in the smallest terminal it must cope with (10 by 4)
# and in a very large one (300 by 100), and moved between the two: it draws
# what fits, keeps running and closes with 0. tmux runs it, as in
# screen_test.sh.
#   sizes_test.sh PROGRAM
set -u
program=$1
. "$(dirname "$0")/tmux_driver.sh"

# start NAME COLUMNS ROWS: the program with the simulated battery, each copy
# in a runtime folder of its own.
start() {
  mkdir -m 700 "$runtime/$1"
  launch "$1" "$2" "$3" "$runtime/$1" --device-power simulated
}
# Still running: no exit code after the screen settled.
running() { sleep 0.3; [ ! -s "$work/$1.exit" ]; }
# size NAME COLUMNS ROWS: the pane really has that size.
size() { [ "$(tm display-message -p -t "$1" '#{pane_width}x#{pane_height}')" = "$2x$3" ]; }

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

finish
