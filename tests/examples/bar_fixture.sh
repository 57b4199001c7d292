# What the example tests share (sourced): a scratch folder; the supplies as
# the kernel lays them out, on battery at 40%; `pellworth` on PATH as the
# examples name it, reading that folder, noting each status-bar run's process
# id (exec keeps it) and each --device-refresh; the runs' records in a
# runtime folder of the test's own; the time left the program's own report
# shows at 40% and after a Refresh at 39%; and where the bars' pictures go.
#   . bar_fixture.sh PROGRAM SOURCE_DIR [emulated]
# Pictures are saved in the scratch folder, and also in $PELLWORTH_BAR_SHOTS
# when that names a folder.
program=$1 source=$(cd "$2" && pwd) emulated=${3:-}
examples=$source/examples/status-bar
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
skip() { echo "skipped: $*"; exit 77; }

scratch=$(mktemp -d)
chmod 755 "$scratch"
cleanups=()
cleanup() {
  local step
  for step in "${cleanups[@]}"; do eval "$step"; done
  rm -rf "$scratch"
}
trap cleanup EXIT

supply=$scratch/power_supply
mkdir -p "$supply/BAT0" "$supply/AC"
echo Battery >"$supply/BAT0/type"
echo Mains >"$supply/AC/type"
echo 0 >"$supply/AC/online"
echo Discharging >"$supply/BAT0/status"
echo 40 >"$supply/BAT0/capacity"

mkdir -p "$scratch/bin"
printf '#!/bin/sh
case " $* " in
  *" --device-status "*) echo $$ >>%q ;;
  *" --device-refresh"*) echo "$*" >>%q ;;
esac
exec %q --device-sysfs %q "$@"
' "$scratch/runs" "$scratch/refreshes" "$program" "$supply" >"$scratch/bin/pellworth"
chmod 755 "$scratch/bin/pellworth"
export PATH=$scratch/bin:$PATH
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

reports=$(printf 'power 0 40\nshow\npower 0 39\npress left\nshow\n' | "$program" --device-script - 2>&1)
mapfile -t want < <(sed -n 's/.*time left: \([^\\]*\)\\r\\n.*/\1/p' <<<"$reports")
[ ${#want[@]} -eq 2 ] || { echo "FAIL: the script mode reported:"$'\n'"$reports"; exit 1; }

# eventually COMMAND...: true once COMMAND is, tried for up to 10 s (or
# $patience tenths of a second).
eventually() {
  local _
  for _ in $(seq "${patience:-100}"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
lines_of() { [ -f "$1" ] && wc -l <"$1" || echo 0; }
# The status-bar runs started so far, and the refreshes asked.
runs() { lines_of "$scratch/runs"; }
refreshes() { lines_of "$scratch/refreshes"; }
first_run() { head -1 "$scratch/runs" 2>/dev/null; }
running() {  # running PID: alive and not a zombie waiting to be reaped
  local stat
  [ -n "$1" ] && stat=$(cat "/proc/$1/stat" 2>/dev/null) && [ -n "$stat" ] || return 1
  stat=${stat##*) }
  [[ $stat != Z* && $stat != X* ]]
}
level() { echo "$1" >"$supply/BAT0/capacity"; }
# ended PID: the run has gone within 10 s, and no record of a run is left
# for a Refresh to find (a bar that is going may start its command once
# more; that run goes with it).
gone() { ! running "$1"; }
# (Under an emulator --device-refresh cannot tell a run's process: not asked.)
# ($as_user, where set, is how the bar's own user runs it: another user's
# request would look in a registry of its own.)
as_user=()
none_left() { [ -n "$emulated" ] || [[ $("${as_user[@]}" pellworth --device-refresh 2>&1) == *"no status-bar run"* ]]; }
ended() {
  if ! eventually gone "$1"; then
    fail "the bar's run ($1) goes on after the bar ended"
  elif ! eventually none_left; then
    fail "after the bar ended, a Refresh still finds: $("${as_user[@]}" pellworth --device-refresh 2>&1) (runs: $(tr '\n' ' ' <"$scratch/runs"))"
  fi
}
# start_xvfb WIDTHxHEIGHT: an X server of the test's own on a free display,
# named in $display.
start_xvfb() {
  local _
  Xvfb -displayfd 9 -screen 0 "$1x24" -nolisten tcp 9>"$scratch/xvfb.display" >"$scratch/xvfb.log" 2>&1 &
  xvfb=$!
  cleanups+=('kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null')
  display=
  for _ in $(seq 100); do
    if [ -s "$scratch/xvfb.display" ]; then
      display=:$(head -1 "$scratch/xvfb.display")
      break
    fi
    sleep 0.1
  done
  # Named is not yet answering on a loaded machine: a client started then
  # could not open it. Asked until it answers.
  if [ -n "$display" ]; then
    for _ in $(seq 300); do
      DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
  fi
  fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
  return 1
}
# a_picture FILE [GEOMETRY]: the screen, once it holds something drawn
# (where GEOMETRY says, if given): many colours, where a bare screen and an
# empty bar have one or two.
a_picture() {
  DISPLAY=$display import -window root "$1" 2>/dev/null &&
    [ "$(convert "$1" ${2:+-crop "$2"} -format %k info: 2>/dev/null || echo 0)" -ge 8 ]
}
# keep_picture FILE NAME: the bar's picture, kept where asked.
keep_picture() {
  if [ ! -s "$1" ]; then
    fail "no picture of the bar was taken ($1)"
  elif [ -n "${PELLWORTH_BAR_SHOTS:-}" ]; then
    mkdir -p "$PELLWORTH_BAR_SHOTS" && cp "$1" "$PELLWORTH_BAR_SHOTS/$2" && echo "picture: $PELLWORTH_BAR_SHOTS/$2"
  fi
}
finish() {
  [ "$failures" -eq 0 ] || exit 1
  ok "$*"
}
