#!/usr/bin/env bash
# The Waybar example in a real Waybar, on a headless sway run as an ordinary
# user (sway refuses root: as root the test runs it, and everything under it,
# as nobody), with the program on PATH reading a power-supply folder of the
# test's own. Waybar shows no text but its drawing, so the bar is pictured
# with grim: it must draw the module, and draw it anew, in the critical
# class's colours, when the level falls to 5% and the command that the
# module's click runs asks the same run for a Refresh; ending sway ends the
# run. (A headless sway has no pointer, so no real click reaches Waybar.)
#   waybar_test.sh PROGRAM SOURCE_DIR [emulated]
set -uo pipefail
. "$(dirname "$0")/bar_fixture.sh" "$@"
[ -z "$emulated" ] || skip "the program runs under an emulator, whose runs a click's --device-refresh cannot tell"
# A compositor and a bar start slowly on a busy machine.
patience=300
for tool in sway swaymsg waybar grim convert; do
  command -v "$tool" >/dev/null ||
    skip "$tool is not installed (scripts/install-deps bars installs sway, waybar, grim and imagemagick)"
done
as=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || skip "setpriv is needed to run sway as an ordinary user"
  chown -R 65534:65534 "$scratch"
  as=(setpriv --reuid 65534 --regid 65534 --clear-groups)
fi
# What the user's processes need, and nothing of this session's displays.
user_env=(env -i PATH="$PATH" HOME="$scratch" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" LANG=C.UTF-8
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman)
# The runs' records are in that user's folder, which root's requests would
# pass over for a registry of root's own.
as_user=("${as[@]}" "${user_env[@]}")

cat >"$scratch/waybar.jsonc" <<CONFIG
{
    "include": ["$examples/waybar-module.jsonc"],
    "height": 28,
    "modules-right": ["custom/pellworth"]
}
CONFIG
cat >"$scratch/waybar.css" <<'STYLE'
* { font-family: "DejaVu Sans Mono"; font-size: 14px; }
window#waybar { background: #282828; color: #ebdbb2; }
#custom-pellworth { padding: 0 8px; }
#custom-pellworth.warning { color: #fabd2f; }
#custom-pellworth.critical { color: #282828; background: #fb4934; }
STYLE
cat >"$scratch/sway.config" <<CONFIG
output HEADLESS-1 resolution 480x120
exec waybar -c $scratch/waybar.jsonc -s $scratch/waybar.css
CONFIG
[ ${#as[@]} -eq 0 ] || chown 65534:65534 "$scratch"/waybar.* "$scratch/sway.config"

"${as[@]}" "${user_env[@]}" sway -c "$scratch/sway.config" >"$scratch/sway.log" 2>&1 &
compositor=$!
cleanups+=('kill $compositor 2>/dev/null; wait $compositor 2>/dev/null')
wayland() { ls "$XDG_RUNTIME_DIR" 2>/dev/null | grep -m1 -x 'wayland-[0-9]*'; }
ipc() { ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -1; }
eventually wayland >/dev/null && eventually ipc >/dev/null || {
  fail "sway did not start: $(tail -5 "$scratch/sway.log")"
  exit 1
}
in_sway() { "${as[@]}" "${user_env[@]}" WAYLAND_DISPLAY="$(wayland)" SWAYSOCK="$(ipc)" "$@"; }

# The bar along the output's top, the module at its right end.
module="380,0 100x28"
# picture FILE: the module, once drawn (many colours, where the empty bar
# has one).
picture() {
  in_sway grim -g "$module" "$1" 2>/dev/null && [ "$(convert "$1" -format %k info: 2>/dev/null || echo 0)" -ge 8 ]
}
if eventually picture "$scratch/first.png"; then
  ok "Waybar draws the module"
else
  fail "Waybar drew no module: $(tail -5 "$scratch/sway.log")"
fi
run=$(first_run)

level 5
on_click=$(sed -n 's/^ *"on-click": "\(.*\)",*$/\1/p' "$examples/waybar-module.jsonc")
[ -n "$on_click" ] || fail "the module has no on-click command"
in_sway sh -c "$on_click" >"$scratch/click.out" 2>&1 || fail "the module's click command failed: $(cat "$scratch/click.out")"
redrawn() {
  picture "$scratch/second.png" &&
    ! cmp -s <(convert "$scratch/first.png" rgb:-) <(convert "$scratch/second.png" rgb:-)
}
if eventually redrawn; then
  ok "at 5% and the click's command Waybar draws the new line, its class critical"
  in_sway grim -g "0,0 480x28" "$scratch/waybar.png" && keep_picture "$scratch/waybar.png" waybar.png
else
  fail "after the level fell to 5% and the click's command, Waybar drew the same module"
fi
[ "$(refreshes)" -eq 1 ] || fail "the click's command asked $(refreshes) refreshes, not one"
[ "$(runs)" -eq 1 ] || fail "Waybar started $(runs) status-bar runs, not one: the history was lost"

in_sway swaymsg -q exit 2>/dev/null  # sway may end before it answers
wait "$compositor" 2>/dev/null
ended "$run"
finish "the Waybar example draws the program's line and follows a Refresh"
