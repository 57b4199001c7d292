#!/usr/bin/env bash
# The terminal's signals, each case in a shell of its own as a person runs
# the program: Ctrl-\ and SIGQUIT end it in order, SIGUSR1 refreshes it,
# Ctrl-S holds its drawings until Ctrl-Q, Ctrl-Z suspends it and fg brings it
# back whole, and a stop signal ends it within a second even while its output
# is held with Ctrl-S or it waits for a script typed at the terminal, or is
# stopped in the background waiting for the terminal.
#   signals_test.sh PROGRAM
set -u
program=$1
. "$(dirname "$0")/tmux_driver.sh"

# shell NAME: an interactive shell in an 80 x 24 terminal, with job control.
# The program is typed at it as a job of its own, as a person runs it, so the
# shell tells of a stop only once the program itself has stopped. (A wrapper
# such as `bash -c "program; ..."` stops at Ctrl-Z at once, and the shell
# writes "Stopped" while the program is still giving the terminal back, which
# then puts back the screen from before it started, over that line.) At each
# prompt after a run has ended, not merely stopped, the shell notes the exit
# code and the terminal's settings.
shell() {
  cat > "$work/$1.rc" <<RC
PROMPT_COMMAND='code=\$?; if [ -e "$work/$1.run" ] && [ -z "\$(jobs -sp)" ]; then rm "$work/$1.run"; echo \$code > "$work/$1.exit"; stty -a > "$work/$1.stty"; fi'
RC
  tm new-session -d -s "$1" -x 80 -y 24 "env -i PATH='$PATH' TERM=screen LANG=C.UTF-8 HOME='$work' HISTFILE=/dev/null bash --rcfile '$work/$1.rc' --noprofile -i"
  prompted "$1"
}
# prompted NAME: the shell's prompt (a user's or root's).
prompted() {
  for _ in $(seq $patience); do
    screen "$1" | grep -qE '[$#] *$' && return 0
    sleep 0.1
  done
  return 1
}
# start NAME ARGS...: the program started from the shell; its process id is
# noted once it runs.
start() {
  local name=$1
  shift
  touch "$work/$name.run"
  tm send-keys -t "$name" "XDG_RUNTIME_DIR='$runtime' '$program' --device-registry '$work/$name.registry' $*" Enter
  for _ in $(seq $patience); do pid_of "$name" > "$work/$name.pid" && return 0; sleep 0.1; done
  echo "  the program did not start"
  return 1
}
pid_of() { pgrep -n -f -- "--device-registry $work/$1.registry"; }
now_us() { echo "${EPOCHREALTIME/./}"; }
# signal SIGNAL NAME / key NAME KEY: a stop sent, from outside or typed; the
# time it was sent is what ended measures its second from.
signal() { held_at_send "$2"; sent=$(now_us); kill "-$1" "$(cat "$work/$2.pid")"; }
key() { held_at_send "$1"; tm send-keys -t "$1" "$2"; sent=$(now_us); }
# The second is the machine's time for the program, for tmux, which passes
# the keys on, and for the shell, which sends kill %1: time any of them
# spent ready to run but waiting for a processor (a busy machine's, not the
# program's) is added to it.
held_back() {  # held_back PID...: microseconds they waited for a processor
  local total=0 pid ns
  for pid in "$@"; do
    ns=$(awk '{ print $2 }' "/proc/$pid/schedstat" 2>/dev/null) || ns=0
    total=$((total + ${ns:-0} / 1000))
  done
  echo "$total"
}
tmux_pid=
held_at_send() {
  [ -n "$tmux_pid" ] || tmux_pid=$(tm display-message -p '#{pid}')
  held_pids=("$(cat "$work/$1.pid")" "$tmux_pid" "$(tm display-message -p -t "$1" '#{pane_pid}')")
  held=$(held_back "${held_pids[@]}")
}
# ended NAME CODE: the program ended within a second of the stop sent, with
# CODE, the terminal as a shell has it (canonical input, echo) and no copy's
# file left behind.
ended() {
  local pid state
  pid=$(cat "$work/$1.pid")
  while state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) && [ "${state%% *}" != Z ]; do
    [ "$(now_us)" -lt $((sent + 1000000 + $(held_back "${held_pids[@]}") - held)) ] ||
      { echo "  still running a second later"; return 1; }
    sleep 0.02
  done
  # The shell's note of it follows, at its next prompt.
  for _ in $(seq $patience); do [ -s "$work/$1.stty" ] && break; sleep 0.1; done
  [ -s "$work/$1.exit" ] || { echo "  the shell noted no exit"; return 1; }
  [ "$(cat "$work/$1.exit")" = "$2" ] || { echo "  exit code $(cat "$work/$1.exit"), expected $2"; return 1; }
  grep -qw icanon "$work/$1.stty" && grep -qw echo "$work/$1.stty" || { echo "  the terminal was left raw"; return 1; }
  [ -z "$(ls -A "$work/$1.registry" 2>/dev/null)" ] || { echo "  files left: $(ls -A "$work/$1.registry")"; return 1; }
}
up() { start "$1" --device-power simulated; shows "$1" "this guess gets"; }
# mark NAME, then took NAME COUNT: the program has read COUNT bytes more
# than at the mark (of the keys typed since).
mark() { marked=$(awk '/^rchar:/ { print $2 }' "/proc/$(cat "$work/$1.pid")/io"); }
took() {
  local now
  for _ in $(seq $((patience * 5))); do
    now=$(awk '/^rchar:/ { print $2 }' "/proc/$(cat "$work/$1.pid")/io" 2>/dev/null) || return 1
    [ "$now" -ge $((marked + $2)) ] && return 0
    sleep 0.02
  done
  echo "  read $((now - marked)) of $2 bytes"
  return 1
}
# stopped NAME: the program is stopped (as a job in the background that
# wants the terminal).
stopped() {
  local state
  for _ in $(seq $patience); do
    state=$(sed 's/.*) //' "/proc/$(cat "$work/$1.pid")/stat" 2>/dev/null)
    [ "${state%% *}" = T ] && return 0
    sleep 0.1
  done
  echo "  not stopped"
  return 1
}
# noted NAME: the shell notes the run's end at its next prompt once the job
# has gone (a job started with & may be noted at once, before it stops).
noted() { rm -f "$work/$1.exit" "$work/$1.stty"; touch "$work/$1.run"; }
# killed NAME: kill %1 typed at the shell, which sends SIGTERM and then a
# continue to the stopped job. The shell tells of the job's end ("Done" for
# 0) at a prompt after it has gone, so a second command follows to bring one.
killed() {
  noted "$1"
  held_at_send "$1"
  tm send-keys -t "$1" "kill %1" Enter
  sent=$(now_us)
  tm send-keys -t "$1" "sleep 1" Enter
}

shell quit-key; up quit-key
key quit-key 'C-\'
check "Ctrl-\\ ends the program in order with 0" quit-key ended quit-key 0

shell quit-signal; up quit-signal
signal QUIT quit-signal
check "SIGQUIT from outside ends it in order with 0" quit-signal ended quit-signal 0

shell refresh; up refresh
kill -USR1 "$(pid_of refresh)"
check "SIGUSR1 refreshes the report (the start level is taken in)" refresh shows refresh "start level : 80%"
check "and the program runs on" refresh kill -0 "$(pid_of refresh)"
key refresh Escape
check "Esc then ends it with 0" refresh ended refresh 0

shell flow; up flow
mark flow
tm send-keys -t flow C-s
tm send-keys -t flow typed F1
# Ctrl-S, five letters and F1's escape sequence, read: the drawing after them is held.
check "the keys typed under Ctrl-S are read" flow took flow 9
signal TERM flow
check "SIGTERM while Ctrl-S holds the output ends it with 0 within a second" flow ended flow 0

# Ctrl-S and Ctrl-Q are the program's to read (the terminal itself stops
# nothing), so it keeps taking keys and the stop signals while its drawings
# are held, and the shell has the terminal's own flow control back after it.
shell hold; up hold
mark hold
tm send-keys -t hold C-s
tm send-keys -t hold Home typed
check "the keys typed under Ctrl-S are read" hold took hold 9
check "Ctrl-S holds the drawings: keys typed then are not shown" hold gone hold "typedthis guess gets"
tm send-keys -t hold C-q
check "Ctrl-Q draws what they did meanwhile" hold shows hold "typedthis guess gets"
tm send-keys -t hold C-s
key hold Escape
check "Esc while Ctrl-S holds the output ends it with 0" hold ended hold 0
check "and the shell's Ctrl-S stops the terminal again" hold grep -qE '(^| )ixon( |$)' "$work/hold.stty"

shell suspend; up suspend
tm send-keys -t suspend Home typed
check "typing shows before the suspension" suspend shows suspend "typedthis guess gets"
tm send-keys -t suspend C-z
check "Ctrl-Z gives the terminal back to the shell" suspend shows suspend "Stopped"
tm send-keys -t suspend "stty -a | grep -ow -e icanon -e echo | sort | tr '\\n' ' '" Enter
check "with its settings as the shell keeps them" suspend shows suspend "echo icanon"
tm send-keys -t suspend clear Enter
tm send-keys -t suspend fg Enter
check "fg brings the phone back" suspend shows suspend "Pellworth 0.7"
check "drawn whole: the report and what was typed" suspend shows suspend "typedthis guess gets"
check "and the key help" suspend shows suspend "Esc quit"
key suspend Escape
check "Esc then ends it with 0" suspend ended suspend 0

shell stopped; up stopped
# The whole job, as a stop from outside meets it.
kill -STOP -- "-$(ps -o pgid= -p "$(pid_of stopped)" | tr -d ' ')"
check "stopped from outside, the shell takes the terminal back" stopped shows stopped "Stopped"
tm send-keys -t stopped fg Enter
# Drawn whole once continued, its own terminal modes back by then.
check "fg draws it again over what the shell wrote" stopped gone stopped "Stopped"
tm send-keys -t stopped Home typed
check "stopped from outside and continued with fg, its keys still reach it" stopped shows stopped "typedthis guess gets"
key stopped Escape
check "and Esc ends it with 0" stopped ended stopped 0

# SIGPWR, the power failing, is a stop as SIGTERM is. The signals no run
# takes end it in the same order, and then by the signal itself, so the shell
# sees 128 + its number; the terminal and the registry are left as they were.
shell power; up power
signal PWR power
check "SIGPWR ends it in order with 0" power ended power 0
check "and leaves the phone's screen" power gone power "Pellworth 0.7"
for name in USR2 ALRM VTALRM PROF IO XCPU XFSZ STKFLT; do
  session=ending-$name
  shell "$session"; up "$session"
  signal "$name" "$session"
  check "SIG$name ends it in order, then by the signal ($((128 + $(kill -l "$name"))))" "$session" \
    ended "$session" $((128 + $(kill -l "$name")))
  check "and leaves the phone's screen" "$session" gone "$session" "Pellworth 0.7"
done

# Stopped from outside (SIGSTOP cannot be caught, so the screen stays up
# while it is stopped), then continued in the background with bg: it leaves
# the phone's screen to the shell and stops to wait for the terminal, and a
# kill %1 then ends it in order. (The phone's title is looked for: the
# shell's lines may come over its lower rows either way.)
shell stopped-bg; up stopped-bg
rm -f "$work/stopped-bg.run"
kill -STOP -- "-$(ps -o pgid= -p "$(pid_of stopped-bg)" | tr -d ' ')"
check "stopped from outside, the shell takes the terminal back" stopped-bg shows stopped-bg "Stopped"
tm send-keys -t stopped-bg bg Enter
check "bg continues it only to stop again, waiting for the terminal" stopped-bg stopped stopped-bg
check "having left the phone's screen" stopped-bg gone stopped-bg "Pellworth 0.7"
killed stopped-bg
check "kill %1 then ends it within a second, the terminal as the shell has it" stopped-bg ended stopped-bg 0
check "with 0, nothing of the phone drawn again" stopped-bg gone stopped-bg "Pellworth 0.7"

shell typed-script
start typed-script --device-script -
mark typed-script
tm send-keys -t typed-script "power 0 40" Enter
check "the typed line is read" typed-script took typed-script 11
key typed-script C-c
check "Ctrl-C while a script is typed at the terminal ends the run with 0" typed-script ended typed-script 0

# Started in the background, the program stops until it is in the
# foreground, before it has touched the terminal.
shell background
start background --device-power simulated "&"
rm -f "$work/background.run"
check "started in the background, it stops to wait for the terminal" background stopped background
check "and draws nothing meanwhile" background gone background "Refresh"
killed background
check "kill %1 then ends it within a second, the terminal as the shell has it" background ended background 0
check "with 0" background shows background "Done"

shell background-fg
start background-fg --device-power simulated "&"
rm -f "$work/background-fg.run"
check "started in the background, it waits" background-fg stopped background-fg
noted background-fg
tm send-keys -t background-fg fg Enter
check "fg brings the phone up" background-fg shows background-fg "this guess gets"
key background-fg Escape
check "and Esc ends it with 0" background-fg ended background-fg 0

# Suspended, then continued in the background with bg: it stops again rather
# than take the terminal from the shell, and a stop signal still ends it.
shell suspend-bg; up suspend-bg
rm -f "$work/suspend-bg.run"
key suspend-bg C-z
check "Ctrl-Z gives the terminal back" suspend-bg shows suspend-bg "Stopped"
tm send-keys -t suspend-bg clear Enter
tm send-keys -t suspend-bg bg Enter
check "bg continues it only to stop again, waiting for the terminal" suspend-bg stopped suspend-bg
check "leaving the shell's screen alone" suspend-bg gone suspend-bg "Refresh"
killed suspend-bg
check "kill %1 then ends it within a second, the terminal as the shell has it" suspend-bg ended suspend-bg 0
check "with 0" suspend-bg shows suspend-bg "Done"

# Suspended with Ctrl-Z, then kill %1, which continues the job in the
# background after its SIGTERM: it ends without taking the terminal back.
shell suspend-kill; up suspend-kill
rm -f "$work/suspend-kill.run"
key suspend-kill C-z
check "Ctrl-Z gives the terminal back" suspend-kill shows suspend-kill "Stopped"
tm send-keys -t suspend-kill clear Enter
killed suspend-kill
check "kill %1 then ends it within a second, the terminal as the shell has it" suspend-kill ended suspend-kill 0
check "with 0" suspend-kill shows suspend-kill "Done"
check "and nothing of the phone drawn over it" suspend-kill gone suspend-kill "Refresh"

finish
