#!/usr/bin/env bash
# The real program on a virtual X server with an X11 tray (trayer), on the private session bus this
# test runs under, with a configuration folder of its own: tray items appear, a second start hands
# "vexa://panel/<id>" to it and the panel opens, SIGTERM ends it with status 0 and no item stays.
#   run.sh MERIDUNE SCREEN-GRAB OUTPUT-FOLDER
set -u
meridune="$1" grab="$2" out="$3"
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh" 120
mkdir -p "$out"
sleep 1

# The tray's strip along the top right: empty before the program starts.
strip=(560 0 240 28 most)
empty=$("$grab" "$out/app-before.png" "${strip[@]}") || fail "no screen to grab"

ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$meridune" >"$work/meridune.log" 2>&1 &
app=$!
pids+=($app)

drawn=0
for _ in $(seq 100); do
  sleep 0.2
  drawn=$("$grab" "$out/app-tray.png" "${strip[@]}")
  [ "$drawn" -gt $((empty + 200)) ] && break
done
[ "$drawn" -gt $((empty + 200)) ] || fail "no tray item appeared ($drawn pixels drawn in the tray)"
echo "tray items drawn: $drawn pixels"

# The first stored item, from the document the program wrote on its first run.
id=$(grep -o 'mbi-[0-9a-f-]\{36\}' "$XDG_CONFIG_HOME"/vaz.uvarudorerur.vexa/*.ini | head -1)
[ -n "$id" ] || fail "no item identifier in the stored items"

below=(0 40 800 440 '#000000')
before=$("$grab" "$out/app-no-panel.png" "${below[@]}")
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$meridune" "vexa://panel/$id" >"$work/second.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the second start ended with $status: $(cat "$work/second.log")"
shown=0
for _ in $(seq 50); do
  sleep 0.2
  shown=$("$grab" "$out/app-panel.png" "${below[@]}")
  [ "$shown" -gt $((before + 20000)) ] && break
done
[ "$shown" -gt $((before + 20000)) ] || fail "the panel did not open ($shown pixels below the tray)"
echo "panel drawn: $shown pixels"

kill -TERM "$app"
wait "$app"
status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the program with status $status"
sleep 0.5
left=$("$grab" "$out/app-after.png" "${strip[@]}")
[ "$left" -le $((empty + 50)) ] || fail "items stayed in the tray after the program ended ($left pixels)"
echo "1 passed, 0 failed"
