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
check "the second start says it handed over to the running copy" second shows second "this start ends here"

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

finish
