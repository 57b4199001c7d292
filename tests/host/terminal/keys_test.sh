#!/usr/bin/env bash
# The terminal's keys as a person presses them, each case from a fresh start
# so that its keys are the first the program reads: cursor keys in both of
# their forms, Esc alone and Alt with a key, sequences the phone has no key
# for, and keys of one burst applied in the order they came.
#   keys_test.sh PROGRAM
set -u
program=$1
. "$(dirname "$0")/tmux_driver.sh"

# The caret starts at the end of the report, after "this guess gets".
# case NAME | send-keys arguments | text the screen then shows | running or exit code
cases=$(cat <<'TABLE'
left-first      | Left x                      | this guess getxs         | running
right-first     | Right x                     | this guess getsx         | running
up-first        | Up Down x                   | this guess getsx         | running
ss3-left        | -H 1b 4f 44 78              | this guess getxs         | running
csi-ctrl-left   | -H 1b 5b 31 3b 35 44 78     | this guess getxs         | running
st-delete       | -H 1b 5b 48 1b 5b 50 78     | xhis guess gets          | running
rxvt-ctrl-left  | -H 1b 4f 64 78              | this guess getxs         | running
rxvt-shift-home | -H 1b 5b 37 24 78           | xthis guess gets         | running
typed-then-left | a Left b                    | this guess getsba        | running
backspace-home  | BSpace Home X               | Xthis guess get          | running
home-end-order  | Home a End b                | athis guess getsb        | running
alt-x           | M-x                         | this guess getsx         | running
esc-then-key    | -H 1b 71                    | this guess getsq         | running
alt-shift-o     | M-O                         | this guess getsO         | running
alt-shift-p     | M-P                         | this guess getsP         | running
unknown-csi     | -H 1b 5b 32 30 30 7e 7a     | this guess getsz         | running
unknown-osc     | -H 1b 5d 31 31 3b 3f 07 7a  | this guess getsz         | running
typed-then-f1   | Home x y F1 z               | │this guess getsz         | running
f1-as-vt220     | -H 1b 5b 31 31 7e           | start level : 80%        | running
f1-as-linux     | -H 1b 5b 5b 41              | start level : 80%        | running
battery-in-line | F6 F1 F7                    | battery level : 79%      | running
lone-esc        | Escape                      | -                        | 0
TABLE
)

trim() { local s=$1; s=${s#"${s%%[! ]*}"}; echo "${s%"${s##*[! ]}"}"; }
while IFS='|' read -r name keys text outcome; do
  name=$(trim "$name")
  launch "$name" 80 24 "$runtime" --device-power simulated --device-registry "'$work/$name.registry'"
done <<<"$cases"

# running NAME: still reading keys after its own: one more typed key shows.
running() {
  tm send-keys -t "$1" -l '#'
  shows "$1" '#' && [ ! -s "$work/$1.exit" ] && return 0
  [ ! -s "$work/$1.exit" ] || echo "  ended with $(cat "$work/$1.exit")"
  return 1
}

while IFS='|' read -r name keys text outcome; do
  name=$(trim "$name") keys=$(trim "$keys") text=$(trim "$text") outcome=$(trim "$outcome")
  check "$name: the screen is up" "$name" shows "$name" "this guess gets"
  # shellcheck disable=SC2086  # the keys are words for send-keys
  tm send-keys -t "$name" $keys
  if [ "$outcome" = running ]; then
    check "$name: shows \"$text\"" "$name" shows "$name" "$text"
    check "$name: and runs on" "$name" running "$name"
  else
    check "$name: ends with $outcome" "$name" exits "$name" "$outcome"
  fi
done <<<"$cases"

finish
