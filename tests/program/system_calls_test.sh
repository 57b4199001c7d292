#!/usr/bin/env bash
# The system calls of the program's hot paths, counted with strace: ten
# terminal ticks, ten status updates and a whole short script run, each
# allowed exactly the calls it needs, so that a new call on any of them fails
# here rather than in a benchmark nobody reads.
#   system_calls_test.sh PROGRAM [EMULATOR...]
# A tick (the device clock fast, the program in tmux) is its one kernel wait
# and the changed cells: written by curses into the program's own pipe and
# moved on to the terminal in one splice that never waits (what the terminal
# does not take waits in the pipe for room, in the kernel wait); nothing
# looks first whether the terminal takes output (the program itself reads
# Ctrl-S and holds its drawings). An
# update of a status-bar run into a pipe, on a power-supply folder of two
# supplies (on tmpfs or a disk, not sysfs), is its wait, the folder's path
# checked to lead to the folder held (stat), the folder listed again (a
# rewind and two getdents64), each held uevent file checked to be the one
# its path still leads to (stat) and read again (pread64), and the line written, asking the pipe to take only
# what fits (pwritev2, RWF_NOWAIT) rather than looking for room first. A
# script run into a pipe ("power 0 40", "show", "close"), from the program's
# first call to its exit: the stop signals and SIGUSR1 held, SIGPIPE ignored,
# the standard descriptors looked at (one poll), the script read (open, fstat,
# one read, close), the string tables' low copy placed (mmap, mprotect), a
# look for a stop between events (sigpending, no descriptor made for them),
# the output's kind (fstat), the report written, one more look, the exit.
set -uo pipefail
program=$1
shift
# Skipped (status 77, which CTest reports as skipped) where the counts would
# not be the program's.
skip() { echo "skipped: $*"; exit 77; }
[ $# -gt 0 ] && skip "the program runs under an emulator ($*), whose own system calls strace would count"
command -v strace >/dev/null || { echo "strace is needed (Debian package strace)"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed (Debian package tmux)"; exit 1; }
strace -f -o /dev/null true 2>/dev/null || skip "ptrace is not allowed here, so strace cannot follow the program"

work=$(mktemp -d)
socket=pellworth-syscalls-$$
tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server 2>/dev/null
  [ -n "${status_pid:-}" ] && kill "$status_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failed=0

# calls_per_wait TRACE: one line for each stretch between two waits that
# timed out, from the fourth on (the first few still finish the start): the
# calls made in it, in order, by their plain names, the wait last.
calls_per_wait() {
  sed -E 's/^[0-9]+ +//' "$1" | awk '
    /^(ppoll|poll)\(/ && /= 0 \(Timeout\)/ { n++; if (n > 3 && n <= 13) print line " wait"; line = ""; next }
    /^[a-z_0-9]+\(/ {
      name = $0; sub(/\(.*/, "", name)
      if (name ~ /^(newfstatat|fstat|fstat64|statx)$/) name = "fstat"
      if (name ~ /^(pread|pread64)$/) name = "pread"
      if (name ~ /^(_llseek|lseek)$/) name = "lseek"
      if (name ~ /^(ppoll|poll)$/) name = "wait"
      if (name ~ /^(pwritev2|writev|send|sendto)$/) name = "write"
      line = line (line == "" ? "" : " ") name
    }'
}

# expect NAME TRACE CALLS [REPEATED]: every one of the ten stretches is
# exactly CALLS; with REPEATED, the first calls of CALLS, up to two of the
# ten may do those calls more than once, as a run the machine held back past
# a whole period takes in each expiry it missed before it writes its one
# line. A run that did them twice every time still fails.
expect() {
  local name=$1 trace=$2 calls=$3 repeated=${4:-} seen late=0
  seen=$(calls_per_wait "$trace")
  if [ -n "$repeated" ]; then
    local rest=${calls#"$repeated "} once
    once=$(echo "$seen" | awk -v block="$repeated" -v rest="$rest" '{
      line = $0; k = 0
      while (index(line, block " ") == 1) { line = substr(line, length(block) + 2); k++ }
      if (k > 1 && line == rest) { late++; print block " " rest } else print $0 }
      END { print late + 0 > "/dev/stderr" }' 2>"$work/late")
    late=$(cat "$work/late")
    if [ "$late" -gt 2 ]; then
      echo "FAIL: $name: $late of ten stretches did \"$repeated\" more than once before their write:"
      echo "$seen" | sed 's/^/    /'
      failed=$((failed + 1))
      return
    fi
    seen=$once
  fi
  if [ "$(echo "$seen" | grep -c .)" -ne 10 ]; then
    echo "FAIL: $name: fewer than ten stretches between waits were traced:"
    echo "$seen" | sed 's/^/    /'
    failed=$((failed + 1))
    return
  fi
  if echo "$seen" | grep -vqxF -- "$calls"; then
    echo "FAIL: $name: each stretch should be \"$calls\"; these were not:"
    echo "$seen" | grep -vxF -- "$calls" | sort | uniq -c | sed 's/^/    /'
    failed=$((failed + 1))
    return
  fi
  echo "ok: $name: ten times \"$calls\"${repeated:+ ($late of them late, taking in more than one expiry)}"
}

# Ten terminal ticks: the device clock 600 times faster, a tick each 0.1 s.
mkdir -m 700 "$work/runtime"
tm new-session -d -s tick -x 80 -y 24 \
  "exec env LANG=C.UTF-8 XDG_RUNTIME_DIR='$work/runtime' strace -f -o '$work/tick.trace' '$program' --device-power simulated --device-speed 600"
for _ in $(seq 100); do
  tm capture-pane -p -t tick | grep -qE 'time running: 0h:(1[6-9]|[2-5][0-9])m' && break
  sleep 0.1
done
tm send-keys -t tick Escape
# The session ends with the program.
for _ in $(seq 250); do tm has-session -t tick 2>/dev/null || break; sleep 0.02; done
tm kill-server 2>/dev/null
expect "a terminal tick" "$work/tick.trace" "write splice wait"

# Ten status updates on a folder of a battery and a mains supply.
mkdir -p "$work/supplies/BAT0" "$work/supplies/AC"
printf '%s\n' POWER_SUPPLY_NAME=BAT0 POWER_SUPPLY_TYPE=Battery POWER_SUPPLY_STATUS=Discharging \
  POWER_SUPPLY_CAPACITY=60 POWER_SUPPLY_ENERGY_NOW=30000000 POWER_SUPPLY_ENERGY_FULL=50000000 \
  POWER_SUPPLY_POWER_NOW=9000000 >"$work/supplies/BAT0/uevent"
printf '%s\n' POWER_SUPPLY_NAME=AC POWER_SUPPLY_TYPE=Mains POWER_SUPPLY_ONLINE=0 >"$work/supplies/AC/uevent"
# Its record in a runtime folder of its own: in the user's, any other
# --device-refresh on the machine would reach it, and its Refresh count here.
XDG_RUNTIME_DIR="$work/runtime" strace -f -o "$work/status.trace" "$program" --device-status --device-power real --device-sysfs "$work/supplies" \
  --device-speed 600 2>"$work/status.err" </dev/null | cat >"$work/status.out" &
for _ in $(seq 100); do
  [ "$(grep -c . "$work/status.out" 2>/dev/null)" -ge 16 ] && break
  sleep 0.1
done
# The program itself, not strace, is asked to end.
status_pid=$(awk 'NR == 1 { print $1 }' "$work/status.trace")
kill -TERM "$status_pid"
wait
status_pid=
expect "a status update" "$work/status.trace" "fstat lseek getdents64 getdents64 fstat pread fstat pread write wait" \
  "fstat lseek getdents64 getdents64 fstat pread fstat pread"

# A whole script run. A sanitizer's run-time makes calls of its own (memory
# mapped as it is needed, the leak check at the exit): not counted there.
# (grep reads all of nm's output: with -q it would stop early, nm would meet
# a closed pipe, and pipefail would take that for no match.)
if nm "$program" 2>/dev/null | grep ' __asan_init$' >/dev/null; then
  echo "ok: a whole script run: not counted in a sanitizer build"
else
  printf 'power 0 40\nshow\nclose\n' >"$work/run.script"
  XDG_RUNTIME_DIR="$work/runtime" strace -o "$work/run.trace" "$program" --device-script "$work/run.script" \
    2>"$work/run.err" </dev/null | cat >/dev/null
  seen=$(awk '
    /^[a-z_0-9]+\(/ || /^exit_group/ {
      name = $0; sub(/\(.*/, "", name)
      if (name == "rt_sigprocmask") started = 1
      if (!started) next
      if (name ~ /^(newfstatat|fstat|fstat64|statx)$/) name = "fstat"
      if (name ~ /^(ppoll|poll)$/) name = "poll"
      if (name ~ /^(pwritev2|writev)$/) name = "write"
      if (name ~ /^(open|openat)$/) name = "open"
      line = line (line == "" ? "" : " ") name
    }
    END { print line }' "$work/run.trace")
  calls="rt_sigprocmask rt_sigprocmask rt_sigaction poll open fstat read close mmap mprotect rt_sigpending fstat write rt_sigpending exit_group"
  if [ "$seen" = "$calls" ]; then
    echo "ok: a whole script run: \"$calls\""
  else
    echo "FAIL: a whole script run should be \"$calls\"; it was:"
    echo "    $seen"
    failed=$((failed + 1))
  fi
fi

[ "$failed" -eq 0 ] || exit 1
