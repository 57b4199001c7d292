#!/usr/bin/env bash
# The tmux example in a real tmux: a client of a tmux server started on the
# example file, itself in a pane of an outer tmux whose capture shows the
# inner status line as a person sees it. The status line must show the time
# left the program reports, the new one after the level changes and a click
# on the right of the status line (sent as the terminal sends a mouse click),
# from the same run; killing the server ends the run.
# Where ImageMagick is here, the screen is pictured (as text).
#   tmux_test.sh PROGRAM SOURCE_DIR [emulated]
set -uo pipefail
. "$(dirname "$0")/bar_fixture.sh" "$@"
[ -z "$emulated" ] || skip "the program runs under an emulator, whose runs a click's --device-refresh cannot tell"
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed (scripts/install-deps installs it)"; exit 1; }

inner=pellworth-example-$$ outer=pellworth-example-outer-$$
cleanups+=('tmux -L $outer kill-server 2>/dev/null; tmux -L $inner kill-server 2>/dev/null')
# The example, with the mouse on as its comment asks.
printf 'source-file %q\nset -g mouse on\n' "$examples/tmux.conf" >"$scratch/tmux.conf"
client="env PATH='$PATH' XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR' tmux -L $inner -f '$scratch/tmux.conf' new-session"
tmux -L "$outer" -f /dev/null new-session -d -x 80 -y 10 "$client"
status_line() { tmux -L "$outer" capture-pane -p | tail -1; }
shows() { [[ "$(status_line) " == *" $1 "* ]]; }
# tmux shows a job's new line at its next redraw of the status line, every
# 5 s in the example.
patience=200

if eventually shows "${want[0]}"; then
  ok "the status line shows the time left, ${want[0]}"
else
  fail "the status line is '$(status_line)', not one with '${want[0]}'"
fi
run=$(first_run)

level 39
# A press and a release of the left button on the status line's last column
# but one, in the SGR form a terminal sends once tmux asks for the mouse.
tmux -L "$outer" send-keys -l $'\e[<0;79;10M\e[<0;79;10m'
if eventually shows "${want[1]}"; then
  ok "at 39% and a click on the status line it shows ${want[1]}"
else
  fail "after the level fell to 39% and a click, the status line is '$(status_line)', not one with '${want[1]}'"
fi
[ "$(refreshes)" -ge 1 ] || fail "the click ran no pellworth --device-refresh"
[ "$(runs)" -eq 1 ] || fail "tmux started $(runs) status-bar runs, not one: the history was lost"

# The inner screen as the outer tmux holds it, its status line last, drawn
# as text where ImageMagick is here.
if command -v convert >/dev/null; then
  # (A label's text takes % and \ as its own escapes: they are doubled.)
  screen=$(tmux -L "$outer" capture-pane -p | sed 's/[%\\]/&&/g')
  convert -font DejaVu-Sans-Mono -pointsize 13 -background white -fill black label:"$screen" \
    -bordercolor white -border 6 "$scratch/tmux.png" 2>"$scratch/convert.log"
  keep_picture "$scratch/tmux.png" tmux.png
fi

tmux -L "$inner" kill-server
ended "$run"

finish "the tmux example shows the program's time left and follows a click"
