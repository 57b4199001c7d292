#!/usr/bin/env bash
# An include across the Layout table fails to build: builds a probe that
# power/ may compile, then one that includes a terminal header, each as a
# file of power/ (with its include root), and expects the second to fail
# for that header alone, with an error that names the rule it broke.
#   include_probe_test.sh <cmake> <build folder>
set -uo pipefail
cmake=$1 build=$2

if ! out=$("$cmake" --build "$build" --target pellworth_layout_probe_allowed 2>&1); then
    echo "the allowed probe did not build:"
    echo "$out"
    exit 1
fi
if out=$("$cmake" --build "$build" --target pellworth_layout_probe_forbidden 2>&1); then
    echo "power/ built with an include of host/terminal/terminal_screen.h"
    exit 1
fi
rule="power/ may not use terminal/: the README's Layout table"
if ! grep -Fq "host/terminal/terminal_screen.h" <<<"$out" || ! grep -Fq "#error \"$rule\"" <<<"$out"; then
    echo "the forbidden probe failed, but not with the rule it broke (\"$rule\"):"
    echo "$out"
    exit 1
fi
echo "power/ cannot include host/terminal/terminal_screen.h:"
grep -F "$rule" <<<"$out" | head -n 1
