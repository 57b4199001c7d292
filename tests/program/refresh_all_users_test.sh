#!/usr/bin/env bash
# `pellworth --device-refresh --device-all-users`, as a udev rule runs it
# (root): the status-bar runs of two users, each in its own runtime folder
# under /run/user, get a Refresh; a process of one of them that only has the
# words in its command line, and a record one user planted for the other's
# process, are left alone. /run is a fresh tmpfs in a mount namespace of the
# test's own, so the machine's runtime folders are never touched. Once no
# run is left, the request says so and still ends with 0.
#   refresh_all_users_test.sh PROGRAM
set -euo pipefail
program=$1
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! command -v setpriv >/dev/null ||
  ! unshare -m true 2>/dev/null; then
  echo "skipped: needs root, unshare and setpriv"
  exit 77
fi

exec unshare -m bash -s "$program" <<'EOF'
set -euo pipefail
program=$1
mount --make-rprivate /
mount -t tmpfs -o mode=0755 tmpfs /run
work=$(mktemp -d)
chmod 0755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

as() { local uid=$1; shift; exec setpriv --reuid "$uid" --regid "$uid" --clear-groups env XDG_RUNTIME_DIR="/run/user/$uid" "$@"; }
lines() { wc -l <"$1"; }
wait_for_lines() { # FILE COUNT
  for _ in $(seq 500); do [ "$(lines "$1")" -ge "$2" ] && return 0; sleep 0.01; done
  fail "$1 has $(lines "$1") lines, not $2: $(cat "$1")"
}

for uid in 65534 65533; do
  mkdir -p "/run/user/$uid"
  chown "$uid:$uid" "/run/user/$uid"
  chmod 0700 "/run/user/$uid"
  as "$uid" "$program" --device-power simulated --device-status-format plain --device-status \
    >"$work/$uid.out" 2>"$work/$uid.err" </dev/null &
  pids+=($!)
  wait_for_lines "$work/$uid.out" 1
done
# Dies of SIGUSR1, as any process that does not take it does.
as 65533 sh -c 'sleep 60; :' pellworth --device-status >/dev/null 2>&1 &
bystander=$!
pids+=("$bystander")
# Once it is the shell, as the other user:
for _ in $(seq 500); do
  [ "$(cat "/proc/$bystander/comm" 2>/dev/null)" = sh ] &&
    [ "$(awk '/^Uid:/ { print $2 }' "/proc/$bystander/status")" = 65533 ] && break
  sleep 0.01
done
# A record in the first user's folder that names the second user's process.
start=$(awk '{ sub(/.*\) /, ""); print $20 }' "/proc/$bystander/stat")
planted=/run/user/65534/pellworth/$bystander-$start.status
as 65534 flock "$planted" sleep 60 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 500); do [ -e "$planted" ] && break; sleep 0.01; done

refused=$(as 65534 "$program" --device-refresh --device-all-users 2>&1) && fail "a user's --device-all-users ran: $refused"
[ "$refused" = "pellworth: --device-all-users needs root, to reach other users' runs" ] || fail "refused with: $refused"

out=$("$program" --device-refresh --device-all-users) || fail "--device-refresh --device-all-users failed: $out"
case $out in
  "pellworth: asked 2 status-bar runs for a Refresh (processes "*) ;;
  *) fail "unexpected: $out" ;;
esac
for uid in 65534 65533; do wait_for_lines "$work/$uid.out" 2; done
kill -0 "$bystander" 2>/dev/null || fail "the bystander with the words in its command line was signalled"

for pid in "${pids[@]:0:2}"; do kill -TERM "$pid"; done
for pid in "${pids[@]:0:2}"; do wait "$pid" || fail "a status run ended with $?"; done
# With no bar running, as on every charger event then, the rule's refresh
# says so and succeeds: udev logs no failure for it.
none=$("$program" --device-refresh --device-all-users 2>&1) || fail "with no run to reach it ended with $?: $none"
[ "$none" = "pellworth: no status-bar run of any user was found in /run/user; nothing was refreshed" ] ||
  fail "with no run to reach it said: $none"
echo "ok: $out"
EOF
