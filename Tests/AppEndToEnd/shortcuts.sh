#!/usr/bin/env bash
# The installed program as the session bus starts it for a system action: a private session bus
# whose only activatable service is the installed activation file, and `meridune shortcut …`
# against it, checking each command's output and exit status (0 done, 1 the action failed,
# 2 usage, 3 not reachable).
#   shortcuts.sh BUILD-FOLDER
set -u
if [ "${1:-}" != "--on-bus" ]; then
  build="$1"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; echo "FAILED: install"; exit 1; }
  # The installed program looks for its updater module in the library folder next to its own.
  [ -f "$work/prefix/lib/meridune/meridune-feed-updater.so" ] || { echo "FAILED: the updater module is not installed"; exit 1; }
  cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <servicedir>$work/prefix/share/dbus-1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  # The program the bus starts inherits this environment: a home of its own, no display needed.
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
  export QT_QPA_PLATFORM=offscreen MERIDUNE_TRAY_MODE=wide
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  exec dbus-run-session --config-file="$work/bus.conf" -- "$0" --on-bus "$work"
fi

work="$2"
meridune="$work/prefix/bin/meridune"
failures=0
app=""
# The program the bus started ends with this bus.
trap '[ -n "$app" ] && kill -TERM "$app" 2>/dev/null' EXIT
owner() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:vaz.uvarudorerur.vexa 2>/dev/null | awk '{print $2}'
}
# printed FILE PATTERN: FILE has a line matching PATTERN, or is empty when PATTERN is empty.
printed() { if [ -z "$2" ]; then [ ! -s "$1" ]; else grep -qE "$2" "$1"; fi; }
# check STATUS OUTPUT-PATTERN ERROR-PATTERN -- ARGUMENTS…: one command, its status and what it prints.
check() {
  local want="$1" out_pattern="$2" err_pattern="$3"
  shift 4
  "$meridune" shortcut "$@" >"$work/out" 2>"$work/err"
  local status=$?
  # A failed action prints its one message and nothing else (no warning of Qt's either).
  local lines=$(wc -l <"$work/err")
  if [ "$status" -ne "$want" ] || ! printed "$work/out" "$out_pattern" || ! printed "$work/err" "$err_pattern" ||
    { [ "$want" -eq 1 ] && [ "$lines" -ne 1 ]; }; then
    echo "FAILED: meridune shortcut $* ended with $status (wanted $want)"
    echo "  stdout: $(cat "$work/out")"
    echo "  stderr: $(cat "$work/err")"
    failures=$((failures + 1))
  else
    echo "ok: meridune shortcut $* -> $status $(head -c 80 "$work/out" | tr '\n' ' ')"
  fi
}

# Nothing runs yet: the first call makes the bus start Meridune and waits for its launch; the items
# are listed from the settings session.
check 0 '^mbi-' '' -- list-items
app=$(owner)
[ -n "$app" ] || { echo "FAILED: the bus started no Meridune"; exit 1; }
# The first stored item, from the document the program wrote on its first run.
id=$(grep -o 'mbi-[0-9a-f-]\{36\}' "$XDG_CONFIG_HOME"/vaz.uvarudorerur.vexa/*.ini | head -1)
[ -n "$id" ] || { echo "FAILED: no item identifier in the stored items"; exit 1; }

check 0 '^[0-9][0-9.,]*[KMGT]$' '' -- read-metric memory
check 0 "^$id" '' -- list-items "$id" mbi-deleted-since
check 0 '' '' -- set-visibility "$id" hide
check 1 '' '^This menu bar item is no longer available\.$' -- set-visibility mbi-deleted-since show
check 1 '' '^This menu bar item is no longer available\.$' -- set-visibility nosuch show
check 0 '' '' -- set-visibility "$id" show
check 0 '' '' -- select-preset batteryLife
check 0 '' '' -- open-panel
check 2 '' 'unknown metric "temperature"' -- read-metric temperature
check 2 '' 'usage: meridune shortcut' -- set-visibility "$id"
check 0 'read-metric cpu' '' -- --help
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" check 3 '' 'no session bus|could not be reached' -- open-panel

# The process the bus started answered every call.
[ "$(owner)" = "$app" ] || { echo "FAILED: another process answered"; failures=$((failures + 1)); }

if [ "$failures" -eq 0 ]; then echo "all passed"; else exit 1; fi
