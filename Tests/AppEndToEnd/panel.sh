#!/usr/bin/env bash
# The real program's panel on a 1920x1080 virtual X server whose work area leaves out a 48-pixel tray
# along the top, at scale 1 and with QT_SCALE_FACTOR=2: opened by a click (XTEST) on its trayer
# icon, it hangs right below the icon; opened by a StatusNotifierItem host of our own that calls
# Activate(x, y) with a point in the top bar, it hangs below the bar at that x, also on a desktop
# without a window manager, where only the tray's strut tells the bar's height (sni-nowm). Either
# way it stays inside the work area and keeps its height while the first processes are collected.
# Screenshots panel-<host>-<scale>.png go to the output folder.
#   panel.sh MERIDUNE SCREEN-GRAB PANEL-PROBE SNI-HOST OUTPUT-FOLDER
set -u
meridune="$1" grab="$2" probe="$3" snihost="$4" out="$5"
SCREEN_SIZE=1920x1080 TRAY_HEIGHT=48 source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh" 160
mkdir -p "$out"
screen_w=1920 screen_h=1080 bar=48
# What a window manager would publish: the screen without the tray's strip.
"$probe" workarea 0 "$bar" "$screen_w" $((screen_h - bar)) || fail "cannot set the work area"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

app=""
start() {  # SCALE TRAY-MODE
  QT_SCALE_FACTOR="$1" MERIDUNE_TRAY_MODE="$2" "$meridune" >"$work/meridune.log" 2>&1 &
  app=$!
  pids+=($app)
}
stop() {
  kill -TERM "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
}

# Reads the open panel's frame into px py pw ph and checks it against the work area; then checks
# that it is as tall 4 s later, once the processes have been sampled.
panel_opened() {  # NAME
  local frame
  frame=$(wait_for 150 "$probe" panel) || fail "$1: the panel did not open"
  read -r px py pw ph <<<"$frame"
  echo "$1: panel at $px,$py size ${pw}x$ph"
  [ "$px" -ge 0 ] && [ $((px + pw)) -le "$screen_w" ] && [ "$py" -ge "$bar" ] && [ $((py + ph)) -le "$screen_h" ] ||
    fail "$1: the panel $px,$py ${pw}x$ph is not inside the work area 0,$bar ${screen_w}x$((screen_h - bar))"
  sleep 4
  "$grab" "$out/panel-$1.png" "$px" "$py" "$pw" "$ph" most >/dev/null || fail "$1: no screenshot"
  local later
  later=$("$probe" panel) || fail "$1: the panel closed by itself"
  [ "$later" = "$frame" ] || fail "$1: the panel moved or changed its height from $frame to $later"
}

watcher_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetNameOwner \
    string:org.kde.StatusNotifierWatcher >/dev/null 2>&1
}

near() { [ $(($1 - $2)) -le "$3" ] && [ $(($2 - $1)) -le "$3" ]; }

# A StatusNotifierItem host that passes the click's position, a point inside the top bar, with the
# pointer beside it as after a real click (a point far from the pointer is not taken for the click's).
sni() {  # NAME SCALE
  local click_x=1500 click_y=20 host
  "$probe" move $((click_x + 6)) $((click_y - 4)) || fail "$1: cannot move the pointer"
  "$snihost" "$click_x" "$click_y" >"$work/host.log" 2>&1 &
  host=$!
  pids+=($host)
  wait_for 150 watcher_owned || fail "$1: the host did not take the watcher's name: $(cat "$work/host.log")"
  start "$2" wide
  wait_for 150 grep -q activated "$work/host.log" || fail "$1: the host did not click: $(cat "$work/host.log")"
  panel_opened "$1"
  near "$py" "$bar" 1 || fail "$1: the panel's top $py is not at the bar's lower edge $bar"
  near $((px + pw / 2)) "$click_x" 2 || fail "$1: the panel is not centred on the click ($px+$pw/2)"
  stop
  kill "$host" 2>/dev/null
  wait "$host" 2>/dev/null
}

for scale in 1 2; do
  # An X11 tray: the click on the icon.
  start "$scale" xembed
  # Where the tray has put the icon once it stays there.
  icon=$(settled 300 "$probe" icon) || fail "trayer-$scale: no tray icon appeared, or it did not stay in place"
  read -r ix iy iw ih <<<"$icon"
  "$probe" click $((ix + iw / 2)) $((iy + ih / 2))
  panel_opened "trayer-$scale"
  near "$py" $((iy + ih)) 1 || fail "trayer-$scale: the panel's top $py is not right below the icon ($iy+$ih)"
  [ "$px" -le $((ix + iw)) ] && [ $((px + pw)) -ge "$ix" ] || fail "trayer-$scale: the panel is not under the icon"
  stop

  sni "sni-$scale" "$scale"
done

# No window manager: no published work area, only trayer's strut along the top.
"$probe" workarea none || fail "cannot remove the work area"
sni "sni-nowm-2" 2
echo "1 passed, 0 failed"
