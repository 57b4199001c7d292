#!/usr/bin/env bash
# The polybar example in a real polybar under Xvfb: a bar of the module
# alone, with the program on PATH reading a power-supply folder of the
# test's own. polybar shows no text but its drawing, so the bar is pictured:
# it must draw the module's line, and draw it anew when the level changes
# and the module is clicked (xdotool, as a person clicks), the click asking
# the same run for a Refresh; stopping polybar ends the run.
#   polybar_test.sh PROGRAM SOURCE_DIR [emulated]
set -uo pipefail
. "$(dirname "$0")/bar_fixture.sh" "$@"
[ -z "$emulated" ] || skip "the program runs under an emulator, whose runs a click's --device-refresh cannot tell"
patience=300  # an X server and a bar start slowly on a busy machine
for tool in polybar Xvfb import convert xdotool; do
  command -v "$tool" >/dev/null ||
    skip "$tool is not installed (scripts/install-deps bars installs polybar, xvfb, imagemagick and xdotool)"
done

cat >"$scratch/polybar.ini" <<CONFIG
include-file = $examples/polybar.ini
[bar/pellworth]
width = 100%
height = 24
modules-right = pellworth
font-0 = DejaVu Sans Mono:size=11
background = #282828
foreground = #ebdbb2
padding-right = 1
CONFIG
start_xvfb 320x24 || exit 1
DISPLAY=$display polybar -q -c "$scratch/polybar.ini" pellworth >"$scratch/polybar.log" 2>&1 &
bar=$!
cleanups+=('kill $bar 2>/dev/null; wait $bar 2>/dev/null')

# The bar's right half, where the module is.
module=160x24+160+0
if eventually a_picture "$scratch/first.png" "$module"; then
  ok "polybar draws the module's line"
  keep_picture "$scratch/first.png" polybar.png
else
  fail "polybar drew no module: $(cat "$scratch/polybar.log")"
fi
run=$(first_run)

level 39
DISPLAY=$display xdotool mousemove 300 12 click 1
redrawn() {
  a_picture "$scratch/second.png" "$module" &&
    ! cmp -s <(convert "$scratch/first.png" -crop "$module" rgb:-) <(convert "$scratch/second.png" -crop "$module" rgb:-)
}
if eventually redrawn; then
  ok "at 39% and a click polybar draws the new line"
else
  fail "after the level fell to 39% and a click, polybar drew the same module"
fi
[ "$(refreshes)" -eq 1 ] || fail "the click asked $(refreshes) refreshes, not one"
[ "$(runs)" -eq 1 ] || fail "polybar started $(runs) status-bar runs, not one: the history was lost"

kill "$bar"
wait "$bar" 2>/dev/null
ended "$run"
finish "the polybar example draws the program's line and follows a click"
