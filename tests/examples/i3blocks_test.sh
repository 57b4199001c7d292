#!/usr/bin/env bash
# The i3blocks example block in a real i3blocks: i3blocks -c on the example
# file itself writes its JSON protocol on standard output, with the program
# on PATH reading a power-supply folder of the test's own. The block's
# full_text must be the time left the program reports for that reading (as
# its script mode reports it), and must change to the new time left when the
# folder's level changes and a Refresh is asked for with
# `pellworth --device-refresh`; stopping i3blocks ends the block's run.
#   i3blocks_test.sh PROGRAM SOURCE_DIR [emulated]
# With "emulated" (the program runs under an emulator, whose process is what
# /proc shows, so --device-refresh cannot tell it for the program's), the
# Refresh is SIGUSR1 sent to the block's run by its process id.
set -uo pipefail
program=$1 source=$2 emulated=${3:-}
config=$source/examples/status-bar/i3blocks.conf

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
command -v i3blocks >/dev/null || { echo "FAIL: i3blocks is not installed (scripts/install-deps installs it)"; exit 1; }

scratch=$(mktemp -d)
bar=
cleanup() {
  [ -z "$bar" ] || { kill -KILL "$bar" 2>/dev/null; wait "$bar" 2>/dev/null; }
  rm -rf "$scratch"
}
trap cleanup EXIT

# The supplies as the kernel lays them out, on battery at 40%.
supply=$scratch/power_supply
mkdir -p "$supply/BAT0" "$supply/AC"
echo Battery >"$supply/BAT0/type"
echo Mains >"$supply/AC/type"
echo 0 >"$supply/AC/online"
echo Discharging >"$supply/BAT0/status"
echo 40 >"$supply/BAT0/capacity"

# `pellworth` as the block's command line names it, reading that folder; a
# status-bar run notes its process id (exec keeps it) for the checks.
mkdir -p "$scratch/bin"
printf '#!/bin/sh\ncase " $* " in *" --device-status "*) echo $$ >%q ;; esac\nexec %q --device-sysfs %q "$@"\n' \
  "$scratch/block.pid" "$program" "$supply" >"$scratch/bin/pellworth"
chmod +x "$scratch/bin/pellworth"
export PATH=$scratch/bin:$PATH
# The runs' records, where --device-refresh finds them: a folder of the
# test's own.
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The time left the program's own report shows, at 40% and after a Refresh
# at 39%.
reports=$(printf 'power 0 40\nshow\npower 0 39\npress left\nshow\n' | "$program" --device-script - 2>&1)
mapfile -t want < <(sed -n 's/.*time left: \([^\\]*\)\\r\\n.*/\1/p' <<<"$reports")
[ ${#want[@]} -eq 2 ] || { echo "FAIL: the script mode reported:"$'\n'"$reports"; exit 1; }

output=$scratch/i3blocks.out
i3blocks -c "$config" >"$output" 2>"$scratch/i3blocks.err" &
bar=$!

# The pellworth block's full_text in i3blocks' last status line.
block_text() {
  grep -o '{[^{}]*"name":"pellworth"[^{}]*}' "$output" | tail -1 | sed -n 's/.*"full_text":"\([^"]*\)".*/\1/p'
}
shows() {  # shows TEXT: waits up to 10 s for the block to show TEXT
  local _
  for _ in $(seq 100); do
    [ "$(block_text)" = "$1" ] && return 0
    kill -0 "$bar" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

if shows "${want[0]}"; then
  echo "ok: the block shows the time left, ${want[0]}"
else
  fail "the block shows '$(block_text)', not '${want[0]}'; i3blocks wrote:"$'\n'"$(cat "$output" "$scratch/i3blocks.err")"
fi

echo 39 >"$supply/BAT0/capacity"
block=$(cat "$scratch/block.pid" 2>/dev/null)
if [ -n "$emulated" ]; then
  refreshed=$(kill -USR1 "$block" 2>&1) || fail "SIGUSR1 to the block's run ($block): $refreshed"
  shows "${want[1]}" && echo "ok: at 39% and SIGUSR1 the block shows ${want[1]}" ||
    fail "after the level fell to 39% and SIGUSR1, the block shows '$(block_text)', not '${want[1]}'"
elif ! refreshed=$(pellworth --device-refresh 2>&1); then
  fail "pellworth --device-refresh reached no run of the block: $refreshed"
elif shows "${want[1]}"; then
  echo "ok: at 39% and a Refresh the block shows ${want[1]}"
else
  fail "after the level fell to 39% and a Refresh, the block shows '$(block_text)', not '${want[1]}'"
fi

# i3blocks' end closes the block's output, which ends the run, and no record
# of it is left for a Refresh to find. (i3blocks 1.4 acts on SIGTERM only
# once something else wakes it, here the next minute's line, so it is
# killed.)
kill -KILL "$bar"
wait "$bar" 2>/dev/null
bar=
running() {  # running PID: alive and not a zombie waiting to be reaped
  # One read of its stat: a process that is reaped between a kill -0 and a
  # read of its stat would otherwise count as running.
  local stat
  [ -n "$1" ] && stat=$(cat "/proc/$1/stat" 2>/dev/null) && [ -n "$stat" ] || return 1
  stat=${stat##*) }
  [[ $stat != Z* && $stat != X* ]]
}
for _ in $(seq 50); do
  running "$block" || break
  sleep 0.1
done
running "$block" && fail "the block's run ($block) goes on after i3blocks ended"
if [ -z "$emulated" ]; then
  left=$(pellworth --device-refresh 2>&1)
  [[ $left == *"no status-bar run"* ]] || fail "after i3blocks ended, a Refresh still finds: $left"
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok: the i3blocks example shows the program's time left and follows a Refresh"
