#!/usr/bin/env bash
# The program in terminals of every kind of size: each must show the whole
# phone, or a notice of the size it needs, and come back whole when it has
# the room, its text as it was. tmux runs it, as in screen_test.sh.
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
# Still running: back in its wait once the screen settled, with no exit code.
running() { local pid; pid=$(program_of "$1") && [ -n "$pid" ] && idle "$pid" && [ ! -s "$work/$1.exit" ]; }
# size NAME COLUMNS ROWS: the pane really has that size.
size() { [ "$(tm display-message -p -t "$1" '#{pane_width}x#{pane_height}')" = "$2x$3" ]; }
# whole NAME: the phone from its frame's top to its bottom, the power line
# and the key help, quit first.
whole() {
  local picture
  for _ in $(seq $patience); do
    picture=$(screen "$1")
    if grep -q '╭─*╮' <<<"$picture" && grep -q '╰─*╯' <<<"$picture" &&
      grep -qF '│ Pellworth 0.7' <<<"$picture" && grep -qF 'Refresh' <<<"$picture" &&
      grep -qF 'simulated battery, on battery:' <<<"$picture" && grep -qE '^ *Esc quit' <<<"$picture"; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}
notice() { says "$1" "make the terminal at least 34×20" && gone "$1" "Pellworth"; }

# columns rows what-it-shows
sizes="200 60 whole
80 24 whole
40 12 notice
10 4 notice"

while read -r columns rows shows; do
  name=t${columns}x$rows
  start "$name" "$columns" "$rows"
  check "the terminal is $columns by $rows" "$name" size "$name" "$columns" "$rows"
  check "started at $columns by $rows, it shows the $shows" "$name" "$shows" "$name"
  tm resize-window -t "$name" -x 80 -y 24
  check "from $columns by $rows to 80 by 24, the whole phone" "$name" whole "$name"
  tm send-keys -t "$name" Home kept
  check "typed at 80 by 24, the text shows" "$name" shows "$name" "keptthis guess gets"
  tm resize-window -t "$name" -x "$columns" -y "$rows"
  check "back at $columns by $rows, the $shows again" "$name" "$shows" "$name"
  tm send-keys -t "$name" F5 F7 F2
  check "keys at $columns by $rows do no harm" "$name" running "$name"
  tm resize-window -t "$name" -x 80 -y 24
  check "at 80 by 24 again, the text typed is still there" "$name" shows "$name" "keptthis guess gets"
  check "and the keys pressed meanwhile took effect" "$name" shows "$name" "simulated battery, on charger: 81%"
  tm send-keys -t "$name" Escape
  check "Esc closes it with 0" "$name" exits "$name" 0
done <<<"$sizes"

# A terminal that says it is larger than any screen (stty lets it say up to
# 65535 by 65535): the program takes only so much of it, in memory too, and
# is whole again once the size is real. 3000 by 3000 is nine million cells.
mkdir -m 700 "$runtime/huge"
launch huge 80 24 "$runtime/huge" --device-power simulated --device-registry "'$work/huge.registry'"
check "the phone is up at 80 by 24" huge whole huge
pid=$(pgrep -n -f -- "--device-registry $work/huge.registry")
stty -F "$(readlink "/proc/$pid/fd/0")" rows 3000 cols 3000
kill -WINCH "$pid"
# bounded NAME: the program's resident memory is under 250 MB once it has
# taken the size in.
bounded() {
  local kilobytes
  idle "$pid" || { echo "  never back in its wait"; return 1; }
  kilobytes=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  [ "${kilobytes:-0}" -lt 250000 ] || { echo "  resident: $kilobytes kB"; return 1; }
}
check "told it is 3000 by 3000, it holds less than 250 MB" huge bounded huge
check "and runs on" huge running huge
tm resize-window -t huge -x 81 -y 24
check "at a real size again, the whole phone" huge whole huge
tm send-keys -t huge Escape
check "Esc closes it with 0" huge exits huge 0

# The full key help at the usual size: one line, nothing cut.
start usual 80 24
check "at 80 by 24 the whole key help shows" usual shows usual "Esc quit · F1/F2 soft keys · F5 charger · F6/F7 level -/+"
tm send-keys -t usual Escape
check "Esc closes it with 0" usual exits usual 0

finish
