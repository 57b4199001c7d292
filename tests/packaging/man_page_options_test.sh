#!/usr/bin/env bash
# The manual page lists every option that --help prints, shown with the same
# argument, and no option that --help does not know; and its DEVICE SCRIPTS
# section has an entry for every kind of script line --help describes.
#   man_page_options_test.sh PROGRAM PAGE
set -uo pipefail
program=$1 page=$2
. "$(dirname "$0")/option_lists.sh"

help=$(help_options "$program") || exit 1
documented=$(man_options "$page") || exit 1
[ -n "$help" ] || { echo "FAIL: found no options in $program --help"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

declare -A help_argument page_argument
while IFS=$'\t' read -r name argument; do help_argument[$name]=$argument; done <<<"$help"
while IFS=$'\t' read -r name argument; do page_argument[$name]=$argument; done <<<"$documented"

for name in "${!help_argument[@]}"; do
  if [ -z "${page_argument[$name]+set}" ]; then
    fail "$page has no entry under OPTIONS for $name (--help shows it as '$name${help_argument[$name]:+ ${help_argument[$name]}}')"
  elif [ "${page_argument[$name]}" != "${help_argument[$name]}" ]; then
    fail "$name: --help shows its argument as '${help_argument[$name]}', $page as '${page_argument[$name]}'"
  fi
done
for name in "${!page_argument[@]}"; do
  [ -n "${help_argument[$name]+set}" ] || fail "$page lists $name under OPTIONS, which --help does not know"
done

help_lines=$(help_script_lines "$program") || exit 1
page_lines=$(man_script_lines "$page")
[ -n "$help_lines" ] || fail "found no device script lines in $program --help"
missing=$(comm -23 <(printf '%s\n' "$help_lines") <(printf '%s\n' "$page_lines"))
extra=$(comm -13 <(printf '%s\n' "$help_lines") <(printf '%s\n' "$page_lines"))
[ -z "$missing" ] || fail "$page has no entry under DEVICE SCRIPTS for the script lines:" $missing
[ -z "$extra" ] || fail "$page describes script lines under DEVICE SCRIPTS that --help does not:" $extra

[ "$failures" -eq 0 ] || exit 1
echo "ok: ${#help_argument[@]} options and $(wc -l <<<"$help_lines") kinds of script line, in --help and in $page alike"
