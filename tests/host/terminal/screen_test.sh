#!/usr/bin/env bash
# The program in a real terminal, as a person uses it: tmux runs it, keys go
# in with send-keys and the screen comes back with capture-pane.
#   screen_test.sh PROGRAM
set -u
program=$1
. "$(dirname "$0")/tmux_driver.sh"

# start NAME ARGS...: the program in a 60 x 20 terminal; every copy shares one
# runtime folder, so a second start finds the first.
start() {
  local name=$1
  shift
  launch "$name" 60 20 "$runtime" "$@"
}

start main --device-power simulated
check "the screen shows the title" main shows main "Pellworth 0.7"
check "the power line names the simulated battery" main shows main "simulated battery, on battery: 80%"
check "the key help names its keys, quit first" main shows main "Esc quit · F1/F2 soft keys · F5 charger"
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
check "the second start says it handed over to the running copy" second shows second "this start ends here"
check "the first copy shows that it was brought forward" main shows main "brought forward by a second start"
check "a few seconds later the power line is back" main shows main "simulated battery, on charger: 80%"
check "and the notice is gone" main gone main "brought forward"

# Wide characters take two cells, on the screen and for the caret; the text
# is what was typed.
tm send-keys -t main F1 Home abcdef BSpace BSpace 日本 BSpace
check "wide characters show in the view, in their cells" main shows main "│abcd日this guess gets"
# caret_at NAME TEXT CELLS: the caret comes to stand CELLS cells into
# the screen's row that shows TEXT (counted from inside the frame's left edge).
caret_at() {
  local row line prefix expected actual
  for _ in $(seq $patience); do
    row=$(screen "$1" | grep -nF -- "$2" | head -1 | cut -d: -f1)
    if [ -n "$row" ]; then
      line=$(screen "$1" | sed -n "${row}p")
      prefix=${line%%│*}
      expected="$((${#prefix} + 1 + $3)),$((row - 1))"
      actual=$(tm display-message -p -t "$1" '#{cursor_x},#{cursor_y}')
      [ "$actual" = "$expected" ] && return 0
    fi
    sleep 0.1
  done
  echo "  caret at ${actual:-?}, expected ${expected:-?} (column,row)"
  return 1
}
check "the caret stands after the wide character, six cells in" main caret_at main "abcd日this" 6
tm send-keys -t main Home
check "Home takes the caret to the row's first cell" main caret_at main "abcd日this" 0

tm send-keys -t main Escape
check "Esc closes the program with exit code 0" main exits main 0

start failing --device-power simulated --device-fail view
check "a failed creation shows the error box" failing shows failing "Pellworth cannot start"
check "the box holds its text and its button" failing shows failing "[ OK ]"
check "the box shows its icon's kind" failing shows failing "error"
# A second start asks for the copy's last active window: the box comes to
# the front again and takes the keys, the window behind it does not.
start again --device-power simulated
check "a second start during the box hands over" again shows again "this start ends here"
check "the copy with the box shows that it was brought forward" failing shows failing "brought forward by a second start"
tm send-keys -t failing Enter
check "Enter dismisses the box and the program closes with 0" failing exits failing 0

finish
