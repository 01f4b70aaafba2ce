#!/usr/bin/env bash
# The real program when its session bus goes away: on a bus of this test's own, the program is
# started, an item is hidden through a system action (which saves the items), and the bus daemon
# is stopped. The program must end through its termination with status 0, and a new start on a
# new bus must find its saved settings whole (the same items, nothing reported as unusable).
# Last, a start without any session bus says so and runs on its own.
#   sessionend.sh MERIDUNE
set -u
meridune="$1"
work=$(mktemp -d)
daemon="" app=""
cleanup() {
  [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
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
! grep -q "cannot be used\|cannot be read" "$work/meridune.log" || fail "a saved document was reported unusable"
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
echo "2 passed, 0 failed"
