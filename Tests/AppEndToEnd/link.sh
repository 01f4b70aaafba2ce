#!/usr/bin/env bash
# The real program and a sibling app of the suite, on a virtual X server with an X11 tray and on
# the private session bus this test runs under: the program, started with a link root of its own
# (OSTRELLINK_ROOT), announces itself, runs a command the sibling drops into its inbox, publishes
# the change and writes live readings for the sibling's subscription; SIGTERM ends it with status 0.
#   link.sh MERIDUNE LINK-SIBLING
set -u
meridune="$1" sibling="$2"
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh" 140
export OSTRELLINK_ROOT="$work/link"

ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$meridune" >"$work/meridune.log" 2>&1 &
app=$!
pids+=($app)

"$sibling" "$OSTRELLINK_ROOT" || fail "the sibling's exchange with the program"
[ ! -e "$XDG_DATA_HOME/K7W2Q9D4XT.vaz.uvarudorerur.suite/OstrelLink" ] || fail "the link wrote outside its root"

kill -TERM "$app"
wait "$app"
status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the program with status $status"
echo "1 passed, 0 failed"
