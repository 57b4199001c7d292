#!/usr/bin/env bash
# The program in terminals and locales that are not the usual: no TERM, a
# terminal without cursor addressing, a tight limit on descriptors, the C
# locale, a size in the environment that is not the terminal's, and a SIGPIPE
# sent from outside. Each start gets its own registry, so none meets another.
#   edges_test.sh PROGRAM
set -u
program=$1
. "$(dirname "$0")/tmux_driver.sh"

# run NAME ENV...: the program in an 80 x 24 terminal with the environment
# changed as given (env's own arguments); its exit code, then the terminal's
# settings once it has ended, go to files.
run() {
  local name=$1
  shift
  tm new-session -d -s "$name" -x 80 -y 24 \
    "env $* LANG=C.UTF-8 '$program' --device-power simulated --device-registry '$work/$name.registry'; echo \$? > '$work/$name.exit'; stty -a > '$work/$name.stty'; sleep 600"
}
# settled NAME: the terminal settings were written once the program ended;
# sane NAME: they show canonical input and echo, as a shell has them.
settled() { for _ in $(seq $patience); do [ -s "$work/$1.stty" ] && return 0; sleep 0.1; done; return 1; }
sane() { settled "$1" && grep -qw icanon "$work/$1.stty" && grep -qw echo "$work/$1.stty"; }

run unset -u TERM
check "without TERM the start ends with 2" unset exits unset 2
check "and says TERM is not set" unset shows unset "pellworth: TERM is not set"

run dumb TERM=dumb
check "a terminal that cannot move its cursor ends the start with 2" dumb exits dumb 2
check "and says so" dumb shows dumb "this terminal cannot move its cursor (TERM=dumb)"

# A TERM holding an escape sequence is named with its bytes shown, never
# sent on to the terminal (where this one would turn on reverse video). No
# terminal has that name, and ncurses keeps what it set up for a terminal it
# then refuses (libtinfo's new_prescr), which LeakSanitizer would report.
run oddterm ASAN_OPTIONS=detect_leaks=0 "'TERM=x$(printf '\033')[7mrev'"
check "a TERM no terminal has ends the start with 2" oddterm exits oddterm 2
check "and is named with its escape shown" oddterm shows oddterm 'this terminal cannot be drawn on (TERM="x\x1b[7mrev")'

# Under a tight limit on descriptors a start either draws the phone or ends
# with 2 naming the cause, no descriptor left, at whichever step it ran out
# (the terminal's own descriptor, curses' reading of the terminal's
# description), never a fault of the terminal. A sanitizer's own descriptors
# count against the limit, so its builds leave this out.
# limited NAME: the phone drawn (and then ended with Esc), or the start
# refused with 2 and the cause named.
limited() {
  for _ in $(seq 50); do
    if [ -s "$work/$1.exit" ]; then
      [ "$(cat "$work/$1.exit")" = 2 ] || { echo "  exit code $(cat "$work/$1.exit")"; return 1; }
      screen "$1" | grep -qF "Too many open files" || { echo "  the cause is not named"; return 1; }
      return 0
    fi
    if screen "$1" | grep -qF "this guess gets"; then
      tm send-keys -t "$1" Escape
      exits "$1" 0
      return
    fi
    sleep 0.1
  done
  echo "  neither drawn nor ended"
  return 1
}
# Under an emulator (the program is then a script that starts it) the
# emulator's own descriptors count against the limit too.
if [ "$(head -c 2 "$program")" = '#!' ]; then
  echo "skip: the descriptor limits: the program runs under an emulator, whose own descriptors count against the limit"
elif ! grep -qa __asan_init "$program"; then
  for limit in 4 5 6 7 8 9 10 11 12; do
    run "files-$limit" "sh -c 'ulimit -n $limit; exec env \"\$@\"' sh"
    check "with $limit descriptors the phone is drawn, or the start names the cause" "files-$limit" limited "files-$limit"
  done
fi

run latin LC_ALL=C
check "the C locale draws the screen" latin shows latin " battery level : 80%"
tm send-keys -t latin Home
tm send-keys -t latin -l "héllo"
check "in the C locale each byte of é is a character, drawn as ?, and the rest follows" latin shows latin "h??llo"

# LINES and COLUMNS left in the environment from another terminal: the phone
# is drawn for the terminal's own size, 80 by 24, centred, the key help whole.
for stale in "larger LINES=60 COLUMNS=200" "smaller LINES=10 COLUMNS=40"; do
  read -r name sizes <<<"$stale"
  # shellcheck disable=SC2086  # the two settings are words for env
  run "$name" $sizes
  check "with $sizes from a $name terminal, the phone's frame is centred in 80 columns" "$name" \
    shows "$name" "                       ╭────────────────────────────────╮"
  check "and the key help is one line of 80" "$name" \
    shows "$name" "           Esc quit · F1/F2 soft keys · F5 charger · F6/F7 level -/+"
  tm send-keys -t "$name" Escape
  check "Esc ends it with 0" "$name" exits "$name" 0
done

run piped
check "the screen is up" piped shows piped " battery level : 80%"
tm send-keys -t piped -l "typed"
check "typing shows" piped shows piped "typed"
pid=$(pgrep -n -f -- "--device-registry $work/piped.registry")
kill -PIPE "$pid"
check "SIGPIPE from outside is taken in" piped idle "$pid"
check "SIGPIPE from outside changes nothing: the program runs on" piped shows piped "typed"
tm send-keys -t piped Escape
check "Esc then ends it with 0" piped exits piped 0
check "and the terminal is as it was (canonical input, echo)" piped sane piped

# A message the device says once the screen is up is held, and said when the
# screen has closed, rather than drawn over at once (wide, so it does not wrap).
tm new-session -d -s told -x 200 -y 24 \
  "LANG=C.UTF-8 '$program' --device-power real --device-sysfs '$work/missing' --device-registry '$work/told.registry'; echo \$? > '$work/told.exit'; sleep 600"
check "the screen is up, reading a power-supply folder that is not there" told shows told "level : 255%"
tm send-keys -t told Escape
check "Esc ends it with 0" told exits told 0
check "and the folder's message is there once the screen has closed" \
  told shows told "pellworth: device: the power-supply folder $work/missing cannot be read: No such file or directory"

finish
