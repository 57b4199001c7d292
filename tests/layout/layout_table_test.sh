#!/usr/bin/env bash
# The README's Layout table and the build agree: each wing of the host device
# (and estimate/, shell/) may use in the build exactly what its row's "what it
# may use" column names, and every wing the build makes has a row.
#   layout_table_test.sh <README.md> <manifest of tests/layout/wing_symbols_test.sh>
set -euo pipefail
export LC_ALL=C
readme=$1 manifest=$2

# The names in backticks in a row's last column, folders without their slash.
row_uses() {
    local cell
    cell=$(awk -F'|' -v folder="\`$1\`" '$2 ~ "^ *" folder " *$" { print $(NF - 1); found = 1 } END { exit !found }' "$readme") ||
        return 1
    { grep -o '`[^`]*`' <<<"$cell" || true; } | tr -d '`' | sed 's|/$||' | sort -u
}

status=0 rows=0
while read -r part _ uses; do
    case $part in
        host/*) folder=platform/$part/ ;;
        estimate | shell) folder=$part/ ;;
        *) continue ;;
    esac
    # The build's parts as the table names them: wings without host/, and
    # what is not a folder of the table (the soft-key record) left out.
    built=$(for used in $uses; do
                case $used in host/*) echo "${used#host/}" ;; device.h | estimate) echo "$used" ;; esac
            done | sort -u)
    if ! listed=$(row_uses "$folder"); then
        echo "the README's Layout table has no row for $folder"
        status=1
        continue
    fi
    rows=$((rows + 1))
    if [[ $built != "$listed" ]]; then
        echo "$folder: the build lets it use {$(echo $built)}, the README's Layout table {$(echo $listed)}"
        status=1
    fi
done <"$manifest"
[[ $status == 0 ]] && echo "$rows rows of the Layout table, each as the build has it"
exit $status
