#!/usr/bin/env bash
# Every relative link in the README as shipped, and in each page it leads to,
# names a file inside what was shipped (and a heading there, for #a-heading):
# a reader of an installed or unpacked package never meets a dead link.
#   shipped_links.sh FOLDER   the folder that holds the shipped README.md
# Prints each dead link, page first; ends 1 if there is one.
set -uo pipefail
folder=$(realpath -e "${1:?usage: shipped_links.sh FOLDER}") || exit 2
[ -f "$folder/README.md" ] || { echo "$folder holds no README.md"; exit 1; }

# The anchors a page's headings make: lower case, spaces as hyphens, other
# punctuation dropped, as the forges and most viewers make them.
anchors() {
  tr -d '\r' <"$1" | sed -n 's/^#\{1,6\} \{1,\}//p' | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

dead=0
queue=("$folder/README.md")
declare -A seen=(["$folder/README.md"]=1)
while [ ${#queue[@]} -gt 0 ]; do
  page=${queue[0]}
  queue=("${queue[@]:1}")
  here=$(dirname "$page")
  # Link targets: the (...) right after a ], outside code spans.
  while IFS= read -r target; do
    case $target in
      *://* | mailto:*) continue ;;
    esac
    path=${target%%#*} anchor=
    [ "$path" != "$target" ] && anchor=${target#*#}
    if [ -z "$path" ]; then
      file=$page
    else
      file=$(realpath -m "$here/$path")
      case $file in
        "$folder"/*) ;;
        *) echo "${page#"$folder"/}: $target leads out of the package"; dead=$((dead + 1)); continue ;;
      esac
      if [ ! -e "$file" ]; then
        echo "${page#"$folder"/}: $target is not in the package"
        dead=$((dead + 1))
        continue
      fi
    fi
    if [ -n "$anchor" ] && ! anchors "$file" | grep -qxF -- "$anchor"; then
      echo "${page#"$folder"/}: $target names no heading of ${file#"$folder"/}"
      dead=$((dead + 1))
    fi
    if [[ $file == *.md && -z ${seen[$file]:-} ]]; then
      seen[$file]=1
      queue+=("$file")
    fi
  done < <(tr -d '\r' <"$page" | sed 's/`[^`]*`//g' | grep -o '\]([^) ]*)' | sed 's/^](//; s/)$//')
done

[ "$dead" -eq 0 ] || exit 1
echo "ok: every relative link of the README's ${#seen[@]} pages leads to a file in $folder"
