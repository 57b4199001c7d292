#!/usr/bin/env bash
# The bash, zsh and fish completions offer, after the options typed so far,
# the options that go with them and none that do not (the cases below), and
# between those cases every option that --help prints. The shells that are
# not installed are skipped, and said to be.
#   completion_combinations_test.sh PROGRAM BASH ZSH FISH
set -uo pipefail
program=$1 bash_completion=$2 zsh_completion=$3 fish_completion=$4
. "$(dirname "$0")/option_lists.sh"

help=$(help_options "$program") || exit 1
all_options=$(cut -f1 <<<"$help" | sort -u)

# The words typed before "-<Tab>"; the options that must be offered; those
# that must not.
cases=(
  "|--device-script --device-status --device-refresh --device-power -V --version|--device-status-format --device-all-users"
  "--device-status|--device-status-format --device-power --device-fail --help|--device-script --device-refresh --device-all-users"
  "--device-refresh|--device-all-users --device-registry|--device-status --device-script --device-status-format"
  "--device-script week.script|--device-power --device-speed|--device-script --device-status --device-refresh --device-status-format --device-all-users"
  "--device-script=week.script --device-power real|--device-fail|--device-script --device-status --device-refresh"
  "--device-power simulated --device-speed 60|--device-script --device-status --device-refresh|--device-status-format --device-all-users"
  "--device-script --device-status|--device-speed|--device-status-format --device-refresh"
)

# What each shell offers for "pellworth TYPED -<Tab>", one option a line.
offers_bash() {
  bash -c '
    . "$1" || exit 1
    read -ra COMP_WORDS <<<"pellworth $2 -"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _pellworth pellworth - "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' - "$bash_completion" "$1"
}
# zsh's own _arguments leaves out an option given once already; the specs
# handed to it, their names taken out, are what it offers here.
offers_zsh() {
  zsh -f -c '
    words=(pellworth ${=2} -); CURRENT=${#words}
    # Its own flags come before the ":" that begins the specs.
    _arguments() { print -rl -- "${@[${@[(i):]}+1,-1]}" }
    source "$1"
  ' - "$zsh_completion" "$1" | sed -nE 's/^(\([^)]*\))?\*?(-[-a-zA-Z]*).*/\2/p'
}
offers_fish() {
  fish --no-config -c 'source $argv[1]; complete -C "pellworth $argv[2] -"' "$fish_completion" "$1" | cut -f1
}

failures=0
for shell in bash zsh fish; do
  command -v "$shell" >/dev/null || { echo "skip: $shell is not installed"; continue; }
  completion_var=${shell}_completion
  bash -n "${!completion_var}" 2>/dev/null || [ "$shell" != bash ] || { echo "FAIL: ${!completion_var} does not parse"; exit 1; }
  everything=
  for row in "${cases[@]}"; do
    IFS='|' read -r typed wanted unwanted <<<"$row"
    offered=$("offers_$shell" "$typed" 2>&1 | sort -u)
    everything+=$offered$'\n'
    for option in $wanted; do
      grep -qx -- "$option" <<<"$offered" ||
        { echo "FAIL: $shell: 'pellworth $typed -<Tab>' does not offer $option (offers: $(tr '\n' ' ' <<<"$offered"))"; failures=$((failures + 1)); }
    done
    for option in $unwanted; do
      ! grep -qx -- "$option" <<<"$offered" ||
        { echo "FAIL: $shell: 'pellworth $typed -<Tab>' offers $option, which does not go with $typed"; failures=$((failures + 1)); }
    done
  done
  missing=$(comm -23 <(echo "$all_options") <(grep -- '^-' <<<"$everything" | sort -u))
  extra=$(comm -13 <(echo "$all_options") <(grep -- '^-' <<<"$everything" | sort -u))
  [ -z "$missing" ] || { echo "FAIL: $shell never offers" $missing; failures=$((failures + 1)); }
  [ -z "$extra" ] || { echo "FAIL: $shell offers" $extra "which --help does not know"; failures=$((failures + 1)); }
  echo "$shell: ${#cases[@]} cases"
done
[ "$failures" -eq 0 ]
