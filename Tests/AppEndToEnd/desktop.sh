# What the end-to-end scripts start from, sourced by them: a work folder that goes away at the end,
# with the program's configuration, data and runtime folders in it; a virtual X server on the first
# free display from FIRST-DISPLAY on, with trayer as its X11 tray along the top right (reserving its
# strip, as docks do); `pids` (killed
# at the end), `work` and `fail MESSAGE` (prints it with the end of the program's log, then exits).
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

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export MERIDUNE_TRAY_MODE=xembed
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

display="$1"
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "${SCREEN_SIZE:-800x480}x24" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
trayer --edge top --align right --widthtype pixel --width 240 --height "${TRAY_HEIGHT:-28}" --SetDockType true --SetPartialStrut true >/dev/null 2>&1 &
pids+=($!)
