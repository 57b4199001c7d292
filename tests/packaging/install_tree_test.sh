#!/usr/bin/env bash
# `cmake --install` of this build puts the program, its manual page, the
# README and the pages it links to (docs/, bench/README.md and its plot), the
# licence, the changelog, the example scripts and the bash completion in
# place, and nothing else (no test, benchmark or fuzzer), under a prefix given
# at install time, with and without DESTDIR; the installed program runs a
# device script, its manual page shows the folder its documentation went to,
# and every relative link of the installed README leads to an installed file.
#   install_tree_test.sh CMAKE BUILD_DIR SOURCE_DIR [RUNNER...]
# RUNNER (an emulator, for a cross build) runs the installed program.
set -uo pipefail
cmake=$1 build=$2 source=$3
shift 3
runner=("$@")

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

expected_files() {  # expected_files PREFIX: the files an install makes, relative to /
  local prefix=${1#/} example
  echo "$prefix/bin/pellworth"
  echo "$prefix/share/man/man1/pellworth.1"
  echo "$prefix/share/doc/pellworth/README.md"
  echo "$prefix/share/doc/pellworth/LICENSE"
  echo "$prefix/share/doc/pellworth/CHANGELOG"
  echo "$prefix/share/bash-completion/completions/pellworth"
  echo "$prefix/share/zsh/vendor-completions/_pellworth"
  echo "$prefix/share/fish/vendor_completions.d/pellworth.fish"
  for page in "$source"/docs/*.md; do
    [ -e "$page" ] && echo "$prefix/share/doc/pellworth/docs/${page##*/}"
  done
  echo "$prefix/share/doc/pellworth/bench/README.md"
  echo "$prefix/share/doc/pellworth/bench/discharge.svg"
  for example in "$source"/examples/*.script; do
    [ -e "$example" ] && echo "$prefix/share/doc/pellworth/examples/${example##*/}"
  done
  for example in "$source"/examples/status-bar/*; do
    [ -e "$example" ] && echo "$prefix/share/doc/pellworth/examples/status-bar/${example##*/}"
  done
}

script=$'power 0 40\nshow\npower 0 39\nwait 1\nshow\n'
expected_output='" battery level : 40%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: 16h:15m\r\n \r\nthe longer i run, the better this guess gets"
" battery level : 39%\r\n start level : 40%\r\n time running: 0h:1m\r\n time left: 15h:12m\r\n \r\nthe longer i run, the better this guess gets"'

# Each layout: a prefix, and the DESTDIR staged under (none: installed there).
# (A home folder's name may hold a space.)
for layout in "/opt/pellworth-test:$scratch/staged" "$scratch/prefix:" "$scratch/Jane Doe/.local:"; do
  prefix=${layout%%:*} destdir=${layout#*:}
  root=${destdir:-/}
  where="--prefix $prefix${destdir:+ with DESTDIR=$destdir}"
  if ! log=$(DESTDIR=$destdir "$cmake" --install "$build" --prefix "$prefix" 2>&1); then
    fail "cmake --install $where failed:"$'\n'"$log"
    continue
  fi

  installed=$( (cd "$root" && find "${prefix#/}" \( -type f -o -type l \) -print) | sort)
  expected=$(expected_files "$prefix" | sort)
  missing=$(comm -23 <(echo "$expected") <(echo "$installed"))
  extra=$(comm -13 <(echo "$expected") <(echo "$installed"))
  [ -z "$missing" ] || fail "cmake --install $where left out:"$'\n'"$missing"
  [ -z "$extra" ] || fail "cmake --install $where also installed:"$'\n'"$extra"

  program=$root/${prefix#/}/bin/pellworth
  if [ -x "$program" ]; then
    output=$(printf '%s' "$script" | "${runner[@]}" "$program" --device-script - 2>&1)
    [ "$output" = "$expected_output" ] ||
      fail "the installed program ($where) answered the script with:"$'\n'"$output"$'\nnot:\n'"$expected_output"
  else
    fail "cmake --install $where installed no runnable $program"
  fi
  page=$root/${prefix#/}/share/man/man1/pellworth.1
  if [ -f "$page" ]; then
    # Every mention of the folder, as man shows it, is the whole path.
    shown=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -F share/doc/pellworth)
    whole=$(grep -F "$prefix/share/doc/pellworth" <<<"$shown")
    [ -n "$shown" ] && [ "$whole" = "$shown" ] ||
      fail "the installed manual page ($where), as man shows it, does not name its documentation folder" \
        "$prefix/share/doc/pellworth whole:"$'\n'"$shown"
  fi
  doc=$root/${prefix#/}/share/doc/pellworth
  pages=("$source"/docs/*.md)
  for text in README.md LICENSE CHANGELOG "${pages[@]#"$source"/}" bench/README.md bench/discharge.svg; do
    [ ! -f "$doc/$text" ] || cmp -s "$source/$text" "$doc/$text" ||
      fail "the installed $text ($where) differs from $source/$text"
  done
  [ ! -f "$doc/README.md" ] || links=$(bash "$(dirname "$0")/shipped_links.sh" "$doc") ||
    fail "the installed README's links ($where) lead nowhere:"$'\n'"$links"
done

[ "$failures" -eq 0 ] || exit 1
echo "ok: cmake --install puts $(expected_files / | wc -l) files in place, under any prefix"
