#!/usr/bin/env bash
# The i3blocks example in a real i3blocks: i3blocks -c on the example file
# itself writes its JSON protocol on standard output and reads i3bar's
# clicks on standard input, with the program on PATH reading a power-supply
# folder of the test's own. The block's full_text must be the time left the
# program reports for that reading (as its script mode reports it), change
# to the new time left when the level changes and a Refresh is asked for,
# by `pellworth --device-refresh` and by a click on the refresh block, with
# the same run; at 5% the block is urgent; stopping i3blocks ends the run.
# Where i3 and Xvfb are here, the blocks are drawn by i3bar and pictured.
#   i3blocks_test.sh PROGRAM SOURCE_DIR [emulated]
# With "emulated" (the program runs under an emulator, whose process is what
# /proc shows, so --device-refresh cannot tell it for the program's), the
# Refresh is SIGUSR1 sent to the block's run by its process id, and no click.
set -uo pipefail
. "$(dirname "$0")/bar_fixture.sh" "$@"
config=$examples/i3blocks.conf
command -v i3blocks >/dev/null || { echo "FAIL: i3blocks is not installed (scripts/install-deps installs it)"; exit 1; }

output=$scratch/i3blocks.out
mkfifo "$scratch/clicks"
exec {clicks}<>"$scratch/clicks"
i3blocks -c "$config" <"$scratch/clicks" >"$output" 2>"$scratch/i3blocks.err" &
bar=$!
cleanups+=('kill -KILL $bar 2>/dev/null; wait $bar 2>/dev/null')

# The pellworth block in i3blocks' last status line, and its full_text.
block() { grep -o '{[^{}]*"name":"pellworth"[^{}]*}' "$output" | tail -1; }
block_text() { block | sed -n 's/.*"full_text":"\([^"]*\)".*/\1/p'; }
shows() { [ "$(block_text)" = "$1" ]; }
urgent() { [[ $(block) == *'"urgent":true'* ]]; }

if eventually shows "${want[0]}"; then
  ok "the block shows the time left, ${want[0]}"
else
  fail "the block shows '$(block_text)', not '${want[0]}'; i3blocks wrote:"$'\n'"$(cat "$output" "$scratch/i3blocks.err")"
fi
urgent && fail "the block is urgent at 40%: $(block)"
# i3bar's click stream opens with a bracket. i3blocks 1.4 reads its input
# when told of it by SIGIO, a line each time, so nothing is written to it
# before it runs.
printf '[\n' >&"$clicks"
run=$(first_run)

level 39
if [ -n "$emulated" ]; then
  refreshed=$(kill -USR1 "$run" 2>&1) || fail "SIGUSR1 to the block's run ($run): $refreshed"
  eventually shows "${want[1]}" && ok "at 39% and SIGUSR1 the block shows ${want[1]}" ||
    fail "after the level fell to 39% and SIGUSR1, the block shows '$(block_text)', not '${want[1]}'"
else
  if ! refreshed=$(pellworth --device-refresh 2>&1); then
    fail "pellworth --device-refresh reached no run of the block: $refreshed"
  elif eventually shows "${want[1]}"; then
    ok "at 39% and a Refresh the block shows ${want[1]}"
  else
    fail "after the level fell to 39% and a Refresh, the block shows '$(block_text)', not '${want[1]}'"
  fi
  # A click on the refresh block, as i3bar sends it.
  level 5
  before=$(refreshes)
  printf '{"name":"pellworth-refresh","button":1,"x":700,"y":10}\n' >&"$clicks"
  eventually urgent && ok "a click on the refresh block refreshed the run: at 5% the block is urgent ($(block_text))" ||
    fail "after a click on the refresh block at 5%, the block is $(block)"
  [ "$(refreshes)" -eq $((before + 1)) ] || fail "the click asked $(($(refreshes) - before)) refreshes, not one: $(cat "$scratch/refreshes")"
fi
[ "$(runs)" -eq 1 ] || fail "i3blocks started $(runs) status-bar runs, not one: the history was lost"

# i3blocks' end closes the block's output, which ends the run. (i3blocks 1.4
# acts on SIGTERM only once something else wakes it, so it is killed.)
kill -KILL "$bar"
wait "$bar" 2>/dev/null
ended "$run"

# The blocks as i3bar draws them, at 5% (urgent) on a screen of their own.
if [ -z "$emulated" ] && command -v Xvfb >/dev/null && command -v i3 >/dev/null && command -v import >/dev/null; then
  printf '# i3 config file (v4)\nbar {\n  status_command i3blocks -c %q\n  position top\n  font pango:DejaVu Sans Mono 12\n}\n' "$config" >"$scratch/i3.config"
  start_xvfb 480x40
  DISPLAY=$display i3 -c "$scratch/i3.config" >"$scratch/i3.log" 2>&1 &
  i3=$!
  cleanups+=('kill $i3 2>/dev/null; wait $i3 2>/dev/null')
  if [ -n "$display" ] && eventually a_picture "$scratch/i3blocks.png"; then
    keep_picture "$scratch/i3blocks.png" i3blocks.png
  else
    fail "i3 and i3bar did not start the block under Xvfb: $(cat "$scratch/i3.log")"
  fi
fi

finish "the i3blocks example shows the program's time left and follows a Refresh and a click"
