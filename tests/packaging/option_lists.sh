# shellcheck shell=bash
# Reads the options out of `pellworth --help` and out of the manual page's
# source, each as one line per option name: "NAME<TAB>ARGUMENT", where
# ARGUMENT is what the option is shown with ("FILE", "real|simulated", or
# empty). Sourced by the tests that hold the page and the completion to
# --help, so that a new option is named the moment one of them lacks it.

# An option's heading, such as "--device-power real|simulated",
# "-h, --help" or "--device-script=FILE", split into one line per name.
split_option_heading() {
  local word words names=() argument=()
  read -ra words <<<"$1"
  for word in "${words[@]}"; do
    if [ ${#argument[@]} -eq 0 ] && [[ $word == -* ]]; then
      word=${word%,}
      if [[ $word == *=* ]]; then
        names+=("${word%%=*}")
        argument+=("${word#*=}")
      else
        names+=("$word")
      fi
    else
      argument+=("$word")
    fi
  done
  local name
  for name in "${names[@]}"; do
    printf '%s\t%s\n' "$name" "${argument[*]}"
  done
}

# The option headings of --help: lines indented a little (descriptions and
# their continuations are indented further) that begin with "-"; the
# heading ends where two spaces set off its description.
help_options() {
  local program=$1 text line heading
  text=$("$program" --help) || { echo "option_lists: $program --help failed" >&2; return 1; }
  while IFS= read -r line; do
    [[ $line =~ ^\ {1,8}- ]] || continue
    heading=${line#"${line%%[! ]*}"}
    heading=${heading%%  *}
    split_option_heading "$heading"
  done <<<"$text"
}

# The tags of the .TP (and .TQ) entries in one section of a manual page, as
# text: font macros and escapes removed, arguments joined as roff joins them.
man_section_tags() {
  local page=$1 section=$2
  awk -v section="$section" '
    function unquote_arguments(rest, joiner,    out, word, n) {
      out = ""; n = 0
      while (length(rest) > 0) {
        sub(/^[ \t]+/, "", rest)
        if (rest == "") break
        if (substr(rest, 1, 1) == "\"") {
          rest = substr(rest, 2)
          word = rest; sub(/".*/, "", word)
          if (index(rest, "\"") > 0) rest = substr(rest, index(rest, "\"") + 1); else rest = ""
        } else {
          word = rest; sub(/[ \t].*/, "", word)
          rest = substr(rest, length(word) + 1)
        }
        out = out (n++ > 0 ? joiner : "") word
      }
      return out
    }
    function plain(line,    macro, rest) {
      if (line ~ /^\./) {
        macro = line; sub(/^\.[ \t]*/, "", macro); sub(/[ \t].*/, "", macro)
        rest = line; sub(/^\.[ \t]*[^ \t]*/, "", rest)
        line = unquote_arguments(rest, (macro ~ /^(BR|BI|IB|IR|RB|RI)$/) ? "" : " ")
      }
      gsub(/\\f\[[^]]*\]/, "", line)
      gsub(/\\f\(../, "", line)
      gsub(/\\f./, "", line)
      gsub(/\\-/, "-", line)
      gsub(/\\[&|^]/, "", line)
      gsub(/\\ /, " ", line)
      gsub(/\\\(aq/, "\047", line)
      gsub(/\\e/, "\\", line)
      sub(/^[ \t]+/, "", line); sub(/[ \t]+$/, "", line)
      return line
    }
    /^\.SH/ {
      heading = $0; sub(/^\.SH[ \t]*/, "", heading); gsub(/"/, "", heading)
      inside = (heading == section); tag = 0; next
    }
    inside && /^\.(TP|TQ)([ \t]|$)/ { tag = 1; next }
    inside && tag && /^\.\\"/ { next }
    inside && tag { print plain($0); tag = 0 }
  ' "$page"
}

man_options() {
  local page=$1 tag
  while IFS= read -r tag; do
    if [[ $tag == -* ]]; then
      split_option_heading "$tag"
    fi
  done < <(man_section_tags "$page" OPTIONS)
}

# The kinds of device script line --help describes ("power", "fail", ...):
# the first word of each line indented two spaces below the line that
# introduces the script format, up to its closing sentence.
help_script_lines() {
  local program=$1 text line inside=0
  text=$("$program" --help) || { echo "option_lists: $program --help failed" >&2; return 1; }
  while IFS= read -r line; do
    [[ $line == "The device script"* ]] && { inside=1; continue; }
    [ "$inside" -eq 1 ] || continue
    if [[ $line =~ ^\ \ ([a-z]+)\  ]]; then
      printf '%s\n' "${BASH_REMATCH[1]}"
    fi
  done <<<"$text" | sort -u
}

man_script_lines() {
  local page=$1
  man_section_tags "$page" "DEVICE SCRIPTS" | awk '{ print $1 }' | sort -u
}
