#!/usr/bin/env bash
# The soft-key bar as the screen shows it, in both of Wine's ways of showing
# windows: each its own X11 window (the default), and all on Wine's own
# virtual desktop (wine explorer /desktop=...). For each, pellworth.exe is
# held up by pellworth_bar_on_screen.exe on a display of its own (Xvfb,
# keeping its frame buffer in a file), a picture of the whole screen is kept
# as SHOTS/bar-MODE.png, and the bar's place in it must show the keys' face:
# a bar left behind its window shows what lies over it there instead, the
# report view or a black band.
#   bar_screenshots.sh BUILD_WINDOWS SHOTS
# WINE and WINEPREFIX as scripts/test-windows sets them. Ends with "N
# passed, N failed".
set -uo pipefail
build=$1 shots=$2
wineserver=$(command -v wineserver || echo "$(dirname "$WINE")/wineserver")
mkdir -p "$shots"
passed=0 failed=0
result() {  # result yes|no NAME [DETAIL]
  if [ "$1" = yes ]; then passed=$((passed + 1)); echo "ok - $2"
  else failed=$((failed + 1)); echo "FAIL - $2"; [ -z "${3:-}" ] || printf '%s\n' "$3" | sed 's/^/    /'; fi
}

for mode in x11 desktop; do
  frames=$(mktemp -d)
  picture=$shots/bar-$mode.png
  rm -f "$picture"
  launcher=()
  [ "$mode" = desktop ] && launcher=(explorer /desktop=pellworth,800x600)
  # The helper prints the places of the bar and the report view, and the
  # keys' face colour, once the bar is up, and closes the program on a line
  # of its standard input. The screen is pictured once it shows the report
  # (the program has drawn its window, after taking the system's answers to
  # its showing it) in the view above the bar, and the bar is looked at in
  # that picture.
  outcome=$(cd "$build" && FRAMES=$frames xvfb-run -a -s "-screen 0 1024x768x24 -fbdir $frames" bash -c '
    # In a rectangle, the pixels darker than a label'"'"'s text on every
    # channel, and those of the colour RED GREEN BLUE.
    dark_in() {  # dark_in PICTURE LEFT TOP RIGHT BOTTOM [RED GREEN BLUE]: "DARK ALL OF-THE-COLOUR"
      pamcut -left "$2" -top "$3" -width $(($4 - $2)) -height $(($5 - $3)) "$1" | pnmtoplainpnm |
        awk -v r="${6:--1}" -v g="${7:--1}" -v b="${8:--1}" "NR > 3 { for (i = 1; i + 2 <= NF; i += 3) { n++
            if (\$i < 32 && \$(i + 1) < 32 && \$(i + 2) < 32) d++
            if (\$i == r && \$(i + 1) == g && \$(i + 2) == b) c++ } }
          END { printf \"%d %d %d\\n\", d, n, c }"
    }
    coproc helper { "$WINE" "$@" tests-win32/pellworth_bar_on_screen.exe pellworth.exe 2>&1; }
    places=
    while IFS= read -r -t 60 line <&"${helper[0]}"; do
      line=${line%$'"'"'\r'"'"'}
      case $line in bar\ *) places=${line#bar }; break ;; *) echo "$line" ;; esac
    done
    [ -n "$places" ] || { echo "error: no bar was shown"; exit 1; }
    read -r bar_left bar_top bar_right bar_bottom _ view_left view_top view_right _ _ face <<<"$places"
    for _ in $(seq 150); do
      xwdtopnm "$FRAMES/Xvfb_screen0" 2>/dev/null >"$FRAMES/screen.ppm"
      read -r text _ < <(dark_in "$FRAMES/screen.ppm" "$view_left" "$view_top" "$view_right" "$bar_top")
      [ "${text:-0}" -gt 200 ] && break
      sleep 0.1
    done
    echo >&"${helper[1]}"
    wait "$helper_PID"
    echo "report $text dark pixels"
    # shellcheck disable=SC2086 # the face is three numbers
    echo "bar $(dark_in "$FRAMES/screen.ppm" "$bar_left" "$bar_top" "$bar_right" "$bar_bottom" $face) at $bar_left $bar_top $bar_right $bar_bottom"
  ' - "${launcher[@]}" 2>&1)
  "$wineserver" -k 2>/dev/null
  read -r dark_pixels all_pixels face_pixels _ place <<<"$(sed -n 's/^bar //p' <<<"$outcome")"
  read -r text _ <<<"$(sed -n 's/^report //p' <<<"$outcome")"
  if [ -z "${all_pixels:-}" ] || [ "${text:-0}" -le 200 ]; then
    result no "$mode: the screen is pictured with the program's report and soft-key bar up" "$outcome"
    rm -rf "$frames"
    continue
  fi
  pnmtopng "$frames/screen.ppm" >"$picture"
  # The labels' text and the keys' edges are a few percent of the bar, the
  # keys' face most of it; a hidden bar shows none of that face.
  [ "${all_pixels:-0}" -gt 0 ] && [ $((dark_pixels * 4)) -lt "$all_pixels" ] &&
    [ $((face_pixels * 2)) -gt "$all_pixels" ] &&
    result yes "$mode: the soft-key bar shows on the screen ($face_pixels of $all_pixels pixels of the keys' face, $dark_pixels dark; $picture)" ||
    result no "$mode: the soft-key bar shows on the screen" \
      "of $all_pixels pixels at ($place), $face_pixels are of the keys' face and $dark_pixels black: $picture"
  rm -rf "$frames"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
