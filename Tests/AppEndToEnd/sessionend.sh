#!/usr/bin/env bash
# The real program when its session bus goes away: on a bus of this test's own, the program is
# started, an item is hidden through a system action (which saves the items), and the bus daemon
# is stopped. The program must end through its termination with status 0, and a new start on a
# new bus must find its saved settings whole (the same items, nothing reported as unusable).
# Then the link is held up by another program, which keeps the inbox's lock while an inbox too
# large to read waits to be removed: SIGTERM, and then the end of the bus, must each end the
# program with status 0 within 2 seconds, every file whole.
# Last, a start without any session bus says so and runs on its own.
#   sessionend.sh MERIDUNE
set -u
meridune="$1"
work=$(mktemp -d)
daemon="" app="" holder=""
cleanup() {
  [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
  [ -n "$holder" ] && kill -KILL "$holder" 2>/dev/null
  [ -n "$daemon" ] && kill -TERM "$daemon" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; [ -f "$work/meridune.log" ] && sed 's/^/  meridune: /' "$work/meridune.log"; exit 1; }

cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
# start_bus: a bus daemon of this test's own, never the session's.
start_bus() {
  local out
  out=$(dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1 --print-pid=1) || fail "no bus daemon"
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
  daemon=$(echo "$out" | sed -n 2p)
}
owner() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:vaz.uvarudorerur.vexa 2>/dev/null | awk '{print $2}'
}
# run_program: starts the program and waits until it owns its name on the bus.
run_program() {
  "$meridune" >"$work/meridune.log" 2>&1 &
  app=$!
  for _ in $(seq 100); do [ "$(owner)" = "$app" ] && return 0; sleep 0.2; done
  fail "the program did not claim its name"
}

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen MERIDUNE_TRAY_MODE=wide OSTRELLINK_ROOT="$work/link"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
mkdir -p "$XDG_RUNTIME_DIR" "$OSTRELLINK_ROOT" && chmod 700 "$XDG_RUNTIME_DIR" "$OSTRELLINK_ROOT"

start_bus
run_program
"$meridune" shortcut list-items >"$work/items-before" || fail "listing the items"
id=$(grep -o '^mbi-[0-9a-f-]*' "$work/items-before" | head -1)
[ -n "$id" ] || fail "no item listed"
"$meridune" shortcut set-visibility "$id" hide || fail "hiding an item"

kill -TERM "$daemon"
daemon=""
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.2; done
kill -0 "$app" 2>/dev/null && fail "the program outlived its session bus"
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -q "the session bus went away" "$work/meridune.log" || fail "the program did not say why it quit"

# A new session: the saved settings are read back whole.
start_bus
run_program
"$meridune" shortcut list-items >"$work/items-after" || fail "listing the items again"
cmp -s "$work/items-before" "$work/items-after" || fail "the items differ after the restart"
"$meridune" shortcut set-visibility "$id" show || fail "showing the hidden item again"
"$meridune" shortcut list-items >"$work/items-shown" || fail "listing the items once more"
! grep -q "cannot be used\|cannot be read" "$work/meridune.log" || fail "a saved document was reported unusable"
kill -TERM "$app"
wait "$app"
app=""

# The link held up. The inbox is over the read limit (16 MiB) and its lock is held by another
# process for as long as this test runs.
inbox_folder="$OSTRELLINK_ROOT/OstrelLink/v1/inbox"
mkdir -p -m 700 "$OSTRELLINK_ROOT/OstrelLink" "$OSTRELLINK_ROOT/OstrelLink/v1" "$inbox_folder"
entry='{"seq":1,"from":"ferrow","op":"setVisible","item":"mbi-00000000-0000-0000-0000-000000000000","visible":true}'
{
  printf '{"schema":1,"commands":['
  yes "$entry," | head -n 170000 | tr -d '\n'
  printf '%s]}' "$entry"
} >"$inbox_folder/vexa.json"
[ "$(stat -c %s "$inbox_folder/vexa.json")" -gt $((16 * 1024 * 1024)) ] || fail "the planted inbox is too small"
cp "$inbox_folder/vexa.json" "$work/inbox-planted"
install -m 600 /dev/null "$inbox_folder/vexa.json.lock"
( exec 9<>"$inbox_folder/vexa.json.lock"; flock -x 9 && : >"$work/locked" && exec sleep 600 ) &
holder=$!
for _ in $(seq 100); do [ -e "$work/locked" ] && break; sleep 0.1; done
[ -e "$work/locked" ] || fail "the lock could not be taken"

# held_up_quit HOW: starts the program, waits until its link has published and gone on to the
# inbox, ends it by HOW (term: SIGTERM; bus: the bus daemon ends) and requires status 0 within
# 2 seconds.
held_up_quit() {
  start_bus
  rm -f "$OSTRELLINK_ROOT/OstrelLink/v1/vexa/items.json"
  run_program
  for _ in $(seq 150); do [ -s "$OSTRELLINK_ROOT/OstrelLink/v1/vexa/items.json" ] && break; sleep 0.2; done
  [ -s "$OSTRELLINK_ROOT/OstrelLink/v1/vexa/items.json" ] || fail "the link did not publish the items"
  # The inbox pass follows the items at once: it tries the lock, leaves the inbox to a later pass
  # and tries again. Whenever the signal comes, the program must be gone within 2 seconds.
  local began ended status
  began=$(date +%s%N)
  if [ "$1" = term ]; then kill -TERM "$app"; else kill -TERM "$daemon"; daemon=""; fi
  for _ in $(seq 150); do kill -0 "$app" 2>/dev/null || break; sleep 0.02; done
  ended=$(date +%s%N)
  kill -0 "$app" 2>/dev/null && fail "held up, the program outlived $1 by 3 seconds"
  wait "$app"
  status=$?
  app=""
  [ "$status" -eq 0 ] || fail "held up, $1 ended the program with status $status"
  [ $(((ended - began) / 1000000)) -le 2000 ] || fail "held up, $1 took $(((ended - began) / 1000000)) ms to end it"
  [ -n "$daemon" ] && kill -TERM "$daemon" && daemon=""
}
held_up_quit term
held_up_quit bus
kill -KILL "$holder"
wait "$holder" 2>/dev/null
holder=""
# Whole: nothing half written, the inbox as it was planted or gone, every document one JSON
# object, and the settings read back as they were.
if [ -e "$inbox_folder/vexa.json" ]; then
  cmp -s "$inbox_folder/vexa.json" "$work/inbox-planted" || fail "the held inbox was changed"
fi
! find "$OSTRELLINK_ROOT" -name '.ostrellink-*.tmp' | grep -q . || fail "a document was left half written"
for document in "$OSTRELLINK_ROOT/OstrelLink/v1/apps/vexa.json" "$OSTRELLINK_ROOT/OstrelLink/v1/vexa/items.json"; do
  [ "$(head -c 1 "$document")" = "{" ] && [ "$(tail -c 1 "$document")" = "}" ] || fail "$document is not whole"
done
start_bus
run_program
"$meridune" shortcut list-items >"$work/items-held" || fail "listing the items after the held-up quits"
cmp -s "$work/items-shown" "$work/items-held" || fail "the items differ after the held-up quits"
kill -TERM "$app"
wait "$app"
app=""

# No session bus at all: the start says what it cannot do and runs on its own, whole.
kill -TERM "$daemon"
daemon=""
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$meridune" >"$work/meridune.log" 2>&1 &
app=$!
for _ in $(seq 100); do grep -q "no session bus" "$work/meridune.log" && break; sleep 0.2; done
grep -q "no session bus" "$work/meridune.log" || fail "without a session bus the program did not say so"
sleep 2
kill -0 "$app" 2>/dev/null || fail "without a session bus the program did not keep running"
kill -TERM "$app"
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || fail "without a session bus SIGTERM ended the program with status $status"
echo "4 passed, 0 failed"
