#!/usr/bin/env bash
# The real program and a sibling app of the suite, on a virtual X server with an X11 tray and on
# the private session bus this test runs under: the program, started with a link root of its own
# (OSTRELLINK_ROOT), announces itself, runs a command the sibling drops into its inbox, publishes
# the change and writes live readings for the sibling's subscription; SIGTERM ends it with status 0.
#   link.sh MERIDUNE LINK-SIBLING
set -u
meridune="$1" sibling="$2"
for tool in Xvfb trayer; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (scripts/deps installs it)"; exit 0; }
done
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAILED: $*"; [ -f "$work/meridune.log" ] && tail -20 "$work/meridune.log"; exit 1; }

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export MERIDUNE_TRAY_MODE=xembed OSTRELLINK_ROOT="$work/link"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# A display number of our own: the first free one from 140 on.
display=140
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 800x480x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
trayer --edge top --align right --widthtype pixel --width 240 --height 28 --SetDockType true >/dev/null 2>&1 &
pids+=($!)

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
