#!/usr/bin/env bash
# The fresh-install items on waybar's default bar under a headless sway, for a person to run: sway
# refuses to start as root and needs Xwayland, so this cannot run in CI. Run it as an ordinary user
# with sway, waybar, xwayland and grim installed, after scripts/run has built the program once:
#   Tests/StatusItemsTray/waybar.sh [OUTPUT-FOLDER]
# It leaves tray-waybar-default.png in the folder (the build's test output by default), prints the
# bar's colour and the ink's contrast against it, and fails below 4.5:1.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="$root/build/release/meridune"
out="${1:-$root/build/test/test-output}"
for tool in sway waybar Xwayland grim python3; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 0; }
done
[ -x "$program" ] || { echo "Build the program first: scripts/run"; exit 1; }
[ "$(id -u)" -ne 0 ] || { echo "sway does not run as root: run this as an ordinary user"; exit 1; }
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# waybar's own default configuration (its tray included) on a bar at the top.
cat >"$work/sway.conf" <<'CONF'
output HEADLESS-1 resolution 1280x720
xwayland enable
bar {
  swaybar_command waybar
}
CONF
unset DISPLAY WAYLAND_DISPLAY
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-* 2>/dev/null | grep -v lock | head -1)" 2>/dev/null || true)
  [ -n "$WAYLAND_DISPLAY" ] && break
  sleep 0.1
done
[ -n "$WAYLAND_DISPLAY" ] || { tail "$work/sway.log"; echo "FAILED: sway did not start"; exit 1; }
export WAYLAND_DISPLAY
# Meridune runs through Xwayland: sway's own X display, once sway names it.
for _ in $(seq 150); do
  grep -q 'DISPLAY=:[0-9]' "$work/sway.log" && break
  sleep 0.2
done
export DISPLAY=$(swaymsg -t get_version >/dev/null && grep -o 'DISPLAY=:[0-9]*' "$work/sway.log" | head -1 | cut -d= -f2)
export DISPLAY="${DISPLAY:-:0}"
# The right end of the bar, where waybar keeps its tray, as a fingerprint of its pixels.
tray() { grim -t ppm -g "900,0 380x30" - | md5sum; }
empty=$(tray)
QT_QPA_PLATFORM=xcb "$program" >"$work/meridune.log" 2>&1 &
pids+=($!)
# The items are in the tray once it shows something new and holds still.
last="" same=0
for _ in $(seq 300); do
  sleep 0.2
  now=$(tray)
  if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
  last="$now"
  [ "$now" != "$empty" ] && [ "$same" -ge 3 ] && break
done
[ "$last" != "$empty" ] || { echo "FAILED: no items appeared in waybar's tray"; exit 1; }
before="$out/tray-waybar-default-screen.png"
grim "$before"
# The bar is the top rows of the screen: crop it, then find its colour and the ink's contrast.
python3 - "$before" "$out/tray-waybar-default.png" <<'PY'
import subprocess, sys
shot, strip = sys.argv[1], sys.argv[2]
subprocess.run(["grim", "-g", "0,0 1280x30", strip], check=True)
def lum(c):
    def lin(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = c
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
def contrast(a, b):
    la, lb = lum(a), lum(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)
# The right end of the bar, where waybar keeps its tray, as PPM: no image library needed.
ppm = subprocess.run(["grim", "-t", "ppm", "-g", "900,0 380x30", "-"], check=True, capture_output=True).stdout
header, rest = ppm.split(b"\n", 1)
dims, rest = rest.split(b"\n", 1)
w, h = map(int, dims.split())
_, data = rest.split(b"\n", 1)
pixels = [tuple(data[i:i + 3]) for i in range(0, w * h * 3, 3)]
counts = {}
for p in pixels:
    counts[p] = counts.get(p, 0) + 1
background = max(counts, key=counts.get)
best = sorted((contrast(p, background) for p in pixels), reverse=True)[7]
print("waybar-default: panel #%02x%02x%02x, ink contrast %.1f:1" % (*background, best))
sys.exit(0 if best >= 4.5 else 1)
PY
