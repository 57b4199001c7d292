# What the terminal tests share: a tmux server of their own, a private
# runtime folder for the program's copies, and checks on what the screen
# shows. Sourced by a test with `program` set; the test ends with `finish`.
command -v tmux >/dev/null || { echo "tmux is needed (Debian package tmux)"; exit 1; }

work=$(mktemp -d)
runtime=$work/runtime
mkdir -m 700 "$runtime"
socket=pellworth-$(basename "$0" .sh)-$$
passed=0
failed=0

tm() { tmux -L "$socket" -f /dev/null "$@"; }
# The programs still running are ended by their own stop signal, and waited
# for, before the terminals go: one whose terminal hangs up under it as it
# ends meets the hang-up's SIGCONT in its exit, where a sanitizer build's
# leak check has just stopped it to look (SIGSTOP), and is left spinning.
cleanup() {
  local pane pid pids=()
  for pane in $(tm list-panes -a -F '#{pane_pid}' 2>/dev/null); do
    for pid in $(pgrep -P "$pane"); do pids+=("$pid"); done
  done
  [ ${#pids[@]} -eq 0 ] || kill -TERM "${pids[@]}" 2>/dev/null
  for pid in "${pids[@]}"; do
    for _ in $(seq 300); do
      state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) && [ "${state%% *}" != Z ] || break
      sleep 0.1
    done
  done
  tm kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# launch NAME COLUMNS ROWS RUNTIME ARGS...: the program in a terminal of that
# size, its copies' registry in RUNTIME; its exit code goes to a file.
launch() {
  local name=$1 columns=$2 rows=$3 folder=$4
  shift 4
  tm new-session -d -s "$name" -x "$columns" -y "$rows" \
    "env LANG=C.UTF-8 XDG_RUNTIME_DIR='$folder' '$program' $*; echo \$? > '$work/$name.exit'; sleep 600"
}
screen() { tm capture-pane -p -t "$1"; }
# program_of NAME: the process id of the program in the session.
program_of() { pgrep -P "$(tm display-message -p -t "$1" '#{pane_pid}')" | head -1; }
# idle PID: the process waits in the kernel (poll) with no signal pending:
# whatever was sent to it has been taken in.
idle() {
  for _ in $(seq $((patience * 5))); do
    [ -r "/proc/$1/wchan" ] || return 1
    if grep -q poll "/proc/$1/wchan" 2>/dev/null &&
      awk '/^(SigPnd|ShdPnd):/ { if ($2 !~ /^0+$/) busy = 1 } END { exit busy }' "/proc/$1/status"; then
      return 0
    fi
    sleep 0.02
  done
  return 1
}
# The checks below wait for what they look for, and end as soon as it is
# there; their bound (30 s) is only met when it never comes, so that a busy
# machine's slow screen is never taken for a wrong one.
patience=300
# shows NAME TEXT: the text appears on the screen.
shows() {
  for _ in $(seq $patience); do
    screen "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
# says NAME TEXT: the text appears, however it is wrapped: the screen's
# words are taken one space apart.
says() {
  for _ in $(seq $patience); do
    screen "$1" | tr -s ' \n' '  ' | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
# gone NAME TEXT: the text leaves the screen.
gone() {
  for _ in $(seq $patience); do
    screen "$1" | grep -qF -- "$2" || return 0
    sleep 0.1
  done
  return 1
}
# exits NAME CODE: the program ends with that code.
exits() {
  for _ in $(seq $patience); do
    if [ -s "$work/$1.exit" ]; then
      [ "$(cat "$work/$1.exit")" = "$2" ] && return 0
      echo "  exit code $(cat "$work/$1.exit"), expected $2"
      return 1
    fi
    sleep 0.1
  done
  echo "  still running"
  return 1
}
# check WHAT NAME COMMAND...: one check; on failure the screen is shown.
check() {
  local what=$1 name=$2
  shift 2
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAILED: $what; the screen was:"
    screen "$name" | sed 's/^/  | /'
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
