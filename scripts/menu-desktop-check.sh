#!/bin/sh
# Plays OpenArena's menus as a player does, on a virtual desktop: vexlarapp
# starts with no arguments, the mouse opens Create Server, chooses the second
# level of the list and clicks "Ok"; once the level runs, Escape opens the
# in-game menu and the mouse clicks "Disconnect", which leads back to the main
# menu. A screenshot of every step goes to OUT_DIR (look at them); the log
# must show the level load and the way back.
# Usage: menu-desktop-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
# Needs Xvfb, openbox, xdotool, wmctrl, imagemagick and openarena-data.
set -e
BUILD="$1"
OUT="$2"
NUM="${3:-47}"
[ -x "$BUILD/vexlarapp" ] || { echo "no $BUILD/vexlarapp"; exit 1; }
mkdir -p "$OUT"
RUN="$(mktemp -d /tmp/vexlar-menu-check.XXXXXX)"
sh "$(dirname "$0")/prepare-run.sh" "$BUILD" "$RUN" > /dev/null
export DISPLAY=":$NUM"

Xvfb "$DISPLAY" -screen 0 1024x768x24 > "$OUT/xvfb.log" 2>&1 &
XVFB=$!
APP=""
WM=""
cleanup() {
  if [ -n "$APP" ]; then
    kill "$APP" 2> /dev/null || true
    wait "$APP" 2> /dev/null || true
  fi
  [ -n "$WM" ] && kill "$WM" 2> /dev/null || true
  kill "$XVFB" 2> /dev/null || true
  rm -rf "$RUN"
}
trap cleanup EXIT
sleep 1
openbox > "$OUT/openbox.log" 2>&1 &
WM=$!
sleep 1
(cd "$RUN" && exec ./vexlarapp > "$OUT/vexlarapp.log" 2>&1) &
APP=$!

window=""
for i in $(seq 1 30); do
  window="$(xdotool search --name "OpenGL Window" 2> /dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 1
done
[ -n "$window" ] || { echo "no OpenGL window"; exit 1; }
sleep 3

# The window is 800 x 600 (prepare-run.sh); menus use 640 x 480.
click() {  # virtual x, virtual y
  xdotool mousemove --window "$window" $(( $1 * 800 / 640 )) $(( $2 * 600 / 480 ))
  sleep 0.4
  xdotool click 1
  sleep "${3:-1}"
}
shot() { import -window root "$OUT/$1.png"; }

shot 1-main-menu
click 150 226           # "Create Server"
shot 2-create-server
click 420 195           # the second level of the list
shot 3-level-chosen
click 130 194 10        # "Ok"
shot 4-level-running
xdotool key --window "$window" Escape
sleep 1
shot 5-in-game-menu
click 150 159 2         # "Disconnect"
shot 6-back-to-main-menu

grep -q "Spawned" "$OUT/vexlarapp.log" || { echo "the level did not load"; exit 1; }
grep -q "Closed " "$OUT/vexlarapp.log" || { echo "the level was not left"; exit 1; }
echo "Screenshots in $OUT"
