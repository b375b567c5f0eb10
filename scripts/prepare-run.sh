#!/bin/sh
# Lays out a ready folder: the programs, a game folder "Main" whose data are
# the OpenArena archives (linked, not copied), and a windowed Settings.ini.
# The team-arena archive (missionpack) joins Main: it brings the bitmap fonts
# and the menu scripts; its name sorts before the pak files, so where both
# hold a file the base game's wins.
# Usage: prepare-run.sh BUILD_DIR RUN_DIR
set -e
BUILD="$1"
RUN="$2"
OA=/usr/share/games/openarena/baseoa
MP=/usr/share/games/openarena/missionpack

mkdir -p "$RUN/Main"
for prog in vexlarapp Vexlar_Launcher vexlar_fps; do
  [ -x "$BUILD/$prog" ] && cp -f "$BUILD/$prog" "$RUN/$prog"
done
for pk3 in "$OA"/*.pk3 "$MP"/*.pk3; do
  [ -f "$pk3" ] || continue
  ln -sf "$pk3" "$RUN/Main/$(basename "$pk3")"
done
if [ ! -f "$RUN/Main/liblist.gam" ]; then
  # The team-arena menus name their main and in-game menus "main" and "ingame".
  printf '[Main]\r\nGame=OpenArena\r\nType=1\r\nMainMenu=main\r\nInGameMenu=ingame\r\n' > "$RUN/Main/liblist.gam"
fi
if [ ! -f "$RUN/Settings.ini" ]; then
  printf '[Display]\r\nWidth=800\r\nHeight=600\r\nPixelDepth=32\r\nTextureDepth=24\r\nGamma=10\r\nFullScreen=0\r\n' > "$RUN/Settings.ini"
fi
echo "Ready folder: $RUN"
