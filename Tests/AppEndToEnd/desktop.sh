# What the end-to-end scripts start from, sourced by them: a work folder that goes away at the end,
# with the program's configuration, data and runtime folders in it; a virtual X server on the first
# free display from FIRST-DISPLAY on, with trayer as its X11 tray along the top right (reserving its
# strip, as docks do), up once it returns; `pids` (killed
# at the end), `work` and `fail MESSAGE` (prints it with the end of the program's log, then exits);
# `wait_for` and `settled` to wait for what a test checks.
# The screen is 800x480 and the tray 28 high unless SCREEN_SIZE and TRAY_HEIGHT say otherwise.
#   source desktop.sh FIRST-DISPLAY
for tool in Xvfb trayer; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (scripts/deps installs it)"; exit 0; }
done
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAILED: $*"; [ -f "$work/meridune.log" ] && tail -20 "$work/meridune.log"; exit 1; }
# wait_for TRIES COMMAND…: runs COMMAND every 0.2 s until it succeeds, at most TRIES times.
wait_for() {
  local tries="$1"
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.2; done
  return 1
}
# settled TRIES COMMAND…: runs COMMAND every 0.2 s until it succeeds with the same output three
# times in a row, and prints that output; fails when that takes more than TRIES runs.
settled() {
  local tries="$1" last="" now same=0
  shift
  for _ in $(seq "$tries"); do
    if now=$("$@") && [ -n "$now" ]; then
      if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
      last="$now"
      [ "$same" -ge 2 ] && { echo "$now"; return 0; }
    else
      last="" same=0
    fi
    sleep 0.2
  done
  return 1
}

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export MERIDUNE_TRAY_MODE=xembed
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

display="$1"
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
# -noreset: the server would start afresh whenever its last client left (a probe before trayer is
# up), refusing clients meanwhile.
Xvfb ":$display" -screen 0 "${SCREEN_SIZE:-800x480}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 300); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$display" ] || fail "Xvfb did not start on $DISPLAY"
trayer --edge top --align right --widthtype pixel --width 240 --height "${TRAY_HEIGHT:-28}" --SetDockType true --SetPartialStrut true >/dev/null 2>&1 &
pids+=($!)
# trayer is up once its panel window is on the screen.
trayer_up() { xwininfo -root -tree 2>/dev/null | grep -qF '("panel" "trayer")'; }
wait_for 150 trayer_up || fail "trayer did not come up"
