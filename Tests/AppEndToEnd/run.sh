#!/usr/bin/env bash
# The real program on a virtual X server with an X11 tray (trayer), on the private session bus this
# test runs under, with a configuration folder of its own: tray items appear, a second start hands
# "vexa://panel/<id>" to it and the panel opens, SIGTERM ends it with status 0 and no item stays.
#   run.sh MERIDUNE SCREEN-GRAB OUTPUT-FOLDER
set -u
meridune="$1" grab="$2" out="$3"
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh" 120
mkdir -p "$out"

# The tray's strip along the top right: empty before the program starts, once trayer has drawn it.
strip=(560 0 240 28 most)
empty=$(settled 150 "$grab" "$out/app-before.png" "${strip[@]}") || fail "no screen to grab, or the tray kept changing"

ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$meridune" >"$work/meridune.log" 2>&1 &
app=$!
pids+=($app)

# The items once they are drawn and hold still, placed and painted by the tray.
items_drawn() {
  local drawn
  drawn=$("$grab" "$out/app-tray.png" "${strip[@]}") && [ "$drawn" -gt $((empty + 200)) ] && echo "$drawn"
}
drawn=$(settled 300 items_drawn) ||
  fail "no tray item appeared, or the items did not hold still ($("$grab" "$out/app-tray.png" "${strip[@]}") pixels drawn in the tray)"
echo "tray items drawn: $drawn pixels"

# The first stored item, from the document the program wrote on its first run.
id=$(grep -o 'mbi-[0-9a-f-]\{36\}' "$XDG_CONFIG_HOME"/vaz.uvarudorerur.vexa/*.ini | head -1)
[ -n "$id" ] || fail "no item identifier in the stored items"

below=(0 40 800 440 '#000000')
before=$("$grab" "$out/app-no-panel.png" "${below[@]}")
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$meridune" "vexa://panel/$id" >"$work/second.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the second start ended with $status: $(cat "$work/second.log")"
# The panel is open once it covers its area below the tray (its readings change every second).
panel_drawn() {
  local shown
  shown=$("$grab" "$out/app-panel.png" "${below[@]}") && [ "$shown" -gt $((before + 20000)) ] && echo "$shown"
}
shown=$(wait_for 300 panel_drawn) ||
  fail "the panel did not open ($("$grab" "$out/app-panel.png" "${below[@]}") pixels below the tray)"
echo "panel drawn: $shown pixels"

kill -TERM "$app"
wait "$app"
status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the program with status $status"
# The tray takes the items away once it sees their windows go.
tray_empty() {
  local left
  left=$("$grab" "$out/app-after.png" "${strip[@]}") && [ "$left" -le $((empty + 50)) ]
}
wait_for 150 tray_empty ||
  fail "items stayed in the tray after the program ended ($("$grab" "$out/app-after.png" "${strip[@]}") pixels)"
echo "1 passed, 0 failed"
