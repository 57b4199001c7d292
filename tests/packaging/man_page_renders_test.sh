#!/usr/bin/env bash
# The manual page renders with man(1), groff has no warning about it, it has
# every section a reader looks for, and its examples stand apart.
#   man_page_renders_test.sh PAGE
set -uo pipefail
page=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns about $page:"$'\n'"$warnings"

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$errors")
status=$?
[ "$status" -eq 0 ] || fail "man -l $page ended with status $status"
[ ! -s "$errors" ] || fail "man -l $page warns:"$'\n'"$(cat "$errors")"

for section in NAME SYNOPSIS DESCRIPTION OPTIONS "DEVICE SCRIPTS" "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO" AUTHORS; do
  grep -qx "$section" <<<"$rendered" || fail "man -l $page shows no section $section"
done
# Each example command stands apart: the text after it begins a paragraph of
# its own rather than running on from the command's last line.
run_on=$(sed -n '/^EXAMPLES$/,/^[A-Z]/p' <<<"$rendered" |
  awk 'previous ~ /^          / && /^       [^ ]/ { print previous " / " $0 } { previous = $0 }')
[ -z "$run_on" ] || fail "man -l $page runs text on from an example, with no paragraph between:"$'\n'"$run_on"
# whatis and apropos read the NAME line as "name - summary".
name_line=$(grep -A1 -x NAME <<<"$rendered" | sed -n 2p)
[[ $name_line =~ ^\ +pellworth\ -\ [a-z] ]] || fail "the NAME section reads '$name_line', not 'pellworth - summary'"

[ "$failures" -eq 0 ] || exit 1
echo "ok: $page renders without warnings, with every section"
