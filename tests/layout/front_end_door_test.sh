#!/usr/bin/env bash
# The front-ends meet the phone through the console alone: none may use
# controls/ or windows/ in the build, and no file of theirs includes a header
# of either (which their include roots would refuse anyway).
#   front_end_door_test.sh <source folder> <manifest of tests/layout/wing_symbols_test.sh>
set -euo pipefail
export LC_ALL=C
source=$1 manifest=$2

status=0
for wing in terminal script status unseen; do
    uses=$(awk -v part="host/$wing" '$1 == part { $1 = ""; $2 = ""; print }' "$manifest")
    for room in controls windows; do
        if grep -qw "host/$room" <<<"$uses"; then
            echo "$wing/ may use $room/ in the build; a front-end meets the phone through console/"
            status=1
        fi
    done
    if ! grep -qw "host/console" <<<"$uses"; then
        echo "$wing/ may not use console/, its door to the phone"
        status=1
    fi
    if found=$(grep -En '#include "host/(controls|windows)/' "$source/platform/host/$wing"/*.h "$source/platform/host/$wing"/*.cpp); then
        echo "$wing/ includes a header behind the console:"
        echo "$found"
        status=1
    fi
done
[[ $status == 0 ]] && echo "terminal/, script/, status/ and unseen/ meet the phone through console/ alone"
exit $status
