#!/usr/bin/env bash
# `meridune --help`, `--version` and an argument that is not offered: what each prints and its exit
# status, and that none of them reaches the display or the session bus. The display named is one
# that does not exist (a program that opened it would fail), and a monitor on the private session
# bus sees every connection that comes and goes.
#   commandline.sh MERIDUNE   (under dbus-run-session)
set -u
meridune="$1"
work=$(mktemp -d)
monitor=""
trap '[ -n "$monitor" ] && kill "$monitor" 2>/dev/null; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb DISPLAY=:97 XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset WAYLAND_DISPLAY
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

dbus-monitor --session "type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged'" >"$work/bus.log" 2>&1 &
monitor=$!
# mark NAME: a connection of this script's own comes and goes, owning vaz.uvarudorerur.test.NAME
# meanwhile, so the monitor can tell it from any other.
mark() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.RequestName "string:vaz.uvarudorerur.test.$1" uint32:0 >/dev/null 2>&1
}
# The NameOwnerChanged signals the monitor saw, one a line: NAME OLD-OWNER NEW-OWNER ("-" for none).
changes() {
  awk '/member=NameOwnerChanged/ { n = 0; next }
       n < 3 && /^ *string / { sub(/^ *string "/, ""); sub(/"$/, ""); a[n++] = $0 == "" ? "-" : $0
                               if (n == 3) print a[0], a[1], a[2] }' "$work/bus.log"
}
# A connection that comes and goes shows the monitor is listening.
for _ in $(seq 300); do
  mark Probe
  grep -q NameOwnerChanged "$work/bus.log" && break
  sleep 0.1
done
grep -q NameOwnerChanged "$work/bus.log" || { echo "FAILED: the bus monitor saw nothing"; exit 1; }

# run STATUS -- ARGUMENTS…: the program with these arguments; its status must be STATUS.
run() {
  local want="$1"
  shift 2
  "$meridune" "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$want" ] || fail "meridune $* ended with $status (wanted $want); stderr: $(cat "$work/err")"
}

run 0 -- --help
head -1 "$work/out" | grep -q '^usage: meridune \[OPTION' || fail "--help: no usage line"
for expected in -VexaVisibleItems -VexaInterval -VexaLinkDisabled vexa://settings 'vexa://panel/ITEM-ID' \
  'read-metric' 'set-visibility' MERIDUNE_TRAY_MODE MERIDUNE_TRAY_INK OSTRELLINK_ROOT; do
  grep -qF -- "$expected" "$work/out" || fail "--help does not name $expected"
done
[ -s "$work/err" ] && fail "--help wrote to stderr: $(cat "$work/err")"

run 0 -- --version
grep -qE '^Meridune Version [0-9][0-9.]* \([^)]+\)$' "$work/out" || fail "--version printed: $(cat "$work/out")"
[ "$(wc -l <"$work/out")" -eq 1 ] || fail "--version printed more than its line"
[ -s "$work/err" ] && fail "--version wrote to stderr: $(cat "$work/err")"

run 2 -- --bogus
[ -s "$work/out" ] && fail "an unknown argument wrote to stdout: $(cat "$work/out")"
[ "$(sed -n 1p "$work/err")" = 'meridune: unknown argument "--bogus"' ] || fail "unknown argument: $(cat "$work/err")"
[ "$(sed -n 2p "$work/err")" = 'Try "meridune --help" for the usage.' ] || fail "no usage hint: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" -eq 2 ] || fail "unknown argument printed more than two lines: $(cat "$work/err")"

# A launch argument's value is taken, and the first word that is not offered is named.
run 2 -- -VexaInterval 2 vexa://settings settings
grep -qx 'meridune: unknown argument "settings"' "$work/err" || fail "named the wrong argument: $(cat "$work/err")"

# Once the monitor has seen a last connection of the script's own, it has seen every connection
# made before it: any one that owned none of the script's names was a run's.
mark End
for _ in $(seq 300); do
  changes | grep -q '^vaz\.uvarudorerur\.test\.End ' && break
  sleep 0.1
done
changes | grep -q '^vaz\.uvarudorerur\.test\.End ' || fail "the bus monitor did not see the last connection"
ours=$(changes | awk '$1 ~ /^vaz\.uvarudorerur\.test\./ { print ($3 == "-" ? $2 : $3) }')
others=$(changes | awk '$1 ~ /^:/ && $1 == $3 { print $1 }' | grep -vxF -e "$ours")
if [ -n "$others" ]; then
  fail "a run connected to the session bus:"
  cat "$work/bus.log"
fi
[ -e "$XDG_CONFIG_HOME" ] && fail "a run wrote settings"

if [ "$failures" -eq 0 ]; then echo "all passed"; else exit 1; fi
