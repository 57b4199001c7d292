#!/usr/bin/env bash
# The calls between the parts' static libraries, read from their symbols:
# every symbol a part leaves undefined and another part defines must belong
# to a part it may use, and the parts that call each other stand in no circle.
#   wing_symbols_test.sh <nm> <manifest>
# Each line of the manifest: <part> <archive> <part it may use>...; a part
# that may use "device.h" may call every host wing (they implement it).
set -euo pipefail
export LC_ALL=C
nm_tool=$1 manifest=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

declare -A archive may_use
parts=()
while read -r part file uses; do
    [[ -n $part ]] || continue
    parts+=("$part") archive[$part]=$file may_use[$part]=" $uses "
done <"$manifest"
host_wings=" "
for part in "${parts[@]}"; do
    [[ $part == host/* ]] && host_wings+="$part "
done

# What each part defines (strong definitions only: an inline function or a
# template is emitted, weak, by every part that uses it) and leaves undefined.
for part in "${parts[@]}"; do
    name=${part//\//_}
    "$nm_tool" --defined-only -g "${archive[$part]}" 2>/dev/null |
        awk -v p="$part" 'NF == 3 && $2 ~ /^[TDBRGS]$/ { print $3, p }' >>"$work/defined"
    "$nm_tool" -u "${archive[$part]}" 2>/dev/null | awk 'NF >= 2 && $1 == "U" { print $2 }' |
        sort -u >"$work/undefined.$name"
done
sort -u -k1,1 "$work/defined" >"$work/owners"

status=0
: >"$work/edges"
for part in "${parts[@]}"; do
    name=${part//\//_}
    allowed=${may_use[$part]}
    [[ $allowed == *" device.h "* ]] && allowed+="$host_wings"
    # Each undefined symbol with the part that defines it.
    join "$work/undefined.$name" "$work/owners" | while read -r symbol owner; do
        [[ $owner == "$part" ]] && continue
        echo "$part $owner" >>"$work/edges"
        if [[ $allowed != *" $owner "* ]]; then
            echo "$part calls $(c++filt "$symbol" 2>/dev/null || echo "$symbol"), which is $owner's: $part may use only${may_use[$part]}"
            echo failed >"$work/failed"
        fi
    done
done
[[ -e $work/failed ]] && status=1

# The calls as a graph: tsort finds any circle in it.
sort -u "$work/edges" | awk '{ print $2, $1 }' >"$work/graph"
if ! tsort "$work/graph" >/dev/null 2>"$work/loop"; then
    echo "the parts call each other in a circle:"
    cat "$work/loop"
    status=1
fi
if [[ $status == 0 ]]; then
    echo "$(sort -u "$work/edges" | wc -l) calls between ${#parts[@]} parts, each to a part it may use, none in a circle"
fi
exit $status
