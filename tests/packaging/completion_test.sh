#!/usr/bin/env bash
# The bash completion, loaded as bash-completion loads it, offers exactly the
# options that --help prints, but for the two that need another before them
# (completion_combinations_test.sh holds which go together); after an option that takes a value it offers
# that option's values (the choices --help lists, files for FILE, folders
# for DIR) and never options, whether the value is a word of its own or
# attached with "=".
#   completion_test.sh PROGRAM COMPLETION
set -uo pipefail
program=$1 completion=$2
. "$(dirname "$0")/option_lists.sh"

help=$(help_options "$program") || exit 1
[ -n "$help" ] || { echo "FAIL: found no options in $program --help"; exit 1; }
# shellcheck disable=SC1090
. "$completion" || { echo "FAIL: $completion does not load"; exit 1; }
function=$(complete -p pellworth 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[ -n "$function" ] || { echo "FAIL: $completion registers no completion function for pellworth"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# What the completion offers for the words typed so far, the last being the
# one under the cursor; one reply a line, sorted.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" pellworth "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
}
one_a_line() { printf '%s\n' "$@" | sed '/^$/d' | sort; }
listed() { if [ -n "$1" ]; then tr '\n' ' ' <<<"$1" | sed 's/ $//'; else echo nothing; fi; }

# Every option, and nothing else, for "-" and for "--", but those that need
# --device-status or --device-refresh first.
all_options=$(cut -f1 <<<"$help" | sort -u)
for typed in - --; do
  expected_options=$(grep -- "^$typed" <<<"$all_options" | grep -vx -e --device-status-format -e --device-all-users)
  offered=$(offers pellworth "$typed")
  missing=$(comm -23 <(echo "$expected_options") <(echo "$offered"))
  extra=$(comm -13 <(echo "$expected_options") <(echo "$offered" | grep '^-'))
  [ -z "$missing" ] || fail "'pellworth $typed<Tab>' does not offer" $missing
  [ -z "$extra" ] || fail "'pellworth $typed<Tab>' offers" $extra "which --help does not know"
done

# The values, in a folder that holds one file and one folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/supplies" && : >"$scratch/week.script"
cd "$scratch" || exit 1
while IFS=$'\t' read -r name argument; do
  [ -n "$argument" ] || continue
  case $argument in
  *'|'*) expected=$(one_a_line ${argument//|/ }) ;;
  FILE) expected=$(one_a_line supplies week.script) ;;
  DIR) expected=$(one_a_line supplies) ;;
  *) expected= ;;  # a number or free text: whatever is offered, no option
  esac
  for form in separate equals-word attached; do
    case $form in
    separate) words=(pellworth "$name" ""); shown="$name <Tab>" ;;
    equals-word) words=(pellworth "$name" "=" ""); shown="$name=<Tab> (= breaking words)" ;;
    attached) words=(pellworth "$name="); shown="$name=<Tab> (one word)" ;;
    esac
    offered=$(offers "${words[@]}")
    [ "$form" = attached ] && offered=$(sed "s/^$name=//" <<<"$offered")
    if grep -q '^-' <<<"$offered"; then
      fail "'pellworth $shown' offers options, but $name takes $argument: $(listed "$offered")"
    elif [ -n "$expected" ] && [ "$offered" != "$expected" ]; then
      fail "'pellworth $shown' offers $(listed "$offered"), not $(listed "$expected") for $argument"
    fi
  done
done <<<"$help"

# A choice typed but for its last letter is offered, with any other choice
# that begins the same way.
while IFS=$'\t' read -r name argument; do
  [[ $argument == *'|'* ]] || continue
  for choice in ${argument//|/ }; do
    typed=${choice%?}
    expected=$(for other in ${argument//|/ }; do [[ $other == "$typed"* ]] && echo "$other"; done | sort)
    offered=$(offers pellworth "$name" "$typed")
    [ "$offered" = "$expected" ] ||
      fail "'pellworth $name $typed<Tab>' offers $(listed "$offered"), not $(listed "$expected")"
  done
done <<<"$help"

[ "$failures" -eq 0 ] || exit 1
echo "ok: $completion offers the $(wc -l <<<"$all_options") options of --help and their values"
