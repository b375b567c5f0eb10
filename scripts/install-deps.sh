#!/bin/sh
# Installs the Debian packages Vexlar builds, tests and runs with, and the
# OpenArena game data it plays. Does nothing when all are present.
set -e

PACKAGES="build-essential cmake pkg-config clang libclang-rt-14-dev
  libsdl2-dev libx11-dev libimgui-dev libsimpleini-dev libzip-dev libjpeg62-turbo-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core libopenal-dev libsndfile1-dev
  libglu1-mesa-dev libgl1-mesa-dri libegl-mesa0 libegl1
  libgtest-dev libgmock-dev libbenchmark-dev
  openarena-data openarena-088-data ffmpeg xvfb xdotool libglx-mesa0 openbox wmctrl"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends $missing
