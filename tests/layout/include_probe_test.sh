#!/usr/bin/env bash
# An include across the Layout table fails to build: builds a probe that
# power/ may compile, then one that includes a terminal header, each as a
# file of power/ (with its include root), and expects the second to fail
# for that header alone.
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
if ! grep -Eq "host/terminal/terminal_screen\.h'?:? ?(No such file|file not found)" <<<"$out"; then
    echo "the forbidden probe failed, but not for want of the terminal's header:"
    echo "$out"
    exit 1
fi
echo "power/ cannot include host/terminal/terminal_screen.h:"
grep -E "terminal_screen\.h" <<<"$out" | head -n 1
