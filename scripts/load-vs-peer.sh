#!/usr/bin/env bash
# Level loading time (cold and warm) and peak memory of the engine's benchmark (build/vexlar_fps)
# against Debian's ioquake3 (opengl1 renderer) on the three views of the side-by-side frame-rate
# script, one engine after the other on this machine.
#
# cold: OpenArena's archives are evicted from the page cache first (posix_fadvise DONTNEED, no root
# needed); warm: the same run again right after. Ours is the "load <map> S s" line of vexlar_fps (the
# whole level change: BSP, textures, shaders, lightmaps, entities); ioquake3's is its
# "CL_InitCGame: S seconds" line (the client game with the level, its textures, shaders and models)
# while it plays the same demo as the frame-rate script. Peak RSS is GNU time's maximum resident set
# of the whole run (a short timedemo for ioquake3, 30 frames for ours), both on an Xvfb window.
#
# usage (from the project root, after `make build` and one run of fps-vs-peer.sh, which installs
# ioquake3 and xvfb):   scripts/load-vs-peer.sh [BUILD_DIR] [SIZE] [LEVELS]
# PEER_BENCH names the folder of the demos when it is not ../shared/peer-bench.
set -u
BUILD=$(cd "${1:-build}" && pwd); SIZE=${2:-640x480}; LEVELS=${3:-"q3dm6ish oa_koth1 ctf_compromise"}
w=${SIZE%x*}; h=${SIZE#*x}
PEERBENCH=$(cd "${PEER_BENCH:-$(dirname "$0")/../../shared/peer-bench}" 2>/dev/null && pwd)
OA=/usr/share/games/openarena
[[ -x $BUILD/vexlar_fps ]] || { echo "no $BUILD/vexlar_fps: run make build first"; exit 1; }
[[ -x /usr/lib/ioquake3/ioquake3 && -x /usr/bin/time && -n $PEERBENCH ]] ||
  { echo "needs ioquake3, xvfb, GNU time and ../shared/peer-bench"; exit 1; }
W=$(mktemp -d /tmp/load-vs-peer.XXXX); trap 'rm -rf "$W"' EXIT
mkdir -p "$W/peer/baseoa" "$W/home/baseoa/demos" "$W/ours/Main"
ln -s "$OA"/baseoa/*.pk3 /usr/lib/ioquake3/baseq3/*.so "$W/peer/baseoa/" 2>/dev/null
cp "$PEERBENCH"/*.dm_71 "$W/home/baseoa/demos/"
cp "$BUILD/vexlar_fps" "$W/ours/"; ln -s "$OA"/baseoa/*.pk3 "$W/ours/Main/"
printf '[Main]\nGame=OpenArena\n' >"$W/ours/Main/liblist.gam"
declare -A POS=([q3dm6ish]="272 -528 40 48" [oa_koth1]="-160 256 -80 0" [ctf_compromise]="304 -1712 72 0")

evict() {
  python3 -c 'import os, sys
for p in sys.argv[1:]:
    fd = os.open(p, os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED); os.close(fd)' "$OA"/baseoa/*.pk3
}
# Prints "seconds peak_MiB" of one run. Ours draws into a window of its own Xvfb as the other engine
# does, every frame shown: offscreen, nothing waits for a frame, and llvmpipe queues the frames of
# the run undrawn (hundreds of MiB within a second), which is no memory the engine asked for.
ours() {
  set -- ${POS[$1]} "$1"
  (cd "$W/ours" && SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 ${w}x${h}x24" /usr/bin/time -f 'rss %M' \
    timeout 300 ./vexlar_fps "$5" "$w" "$h" "$1" "$2" "$3" "$4" 30 2>&1) |
    awk '/^load /{s=$3} /^rss /{r=$2} END{printf "%s %.0f", s, r/1024}'
}
peer() {
  xvfb-run -a -s "-screen 0 ${w}x${h}x24" /usr/bin/time -f 'rss %M' timeout 300 /usr/lib/ioquake3/ioquake3 \
    +set fs_basepath "$W/peer" +set fs_homepath "$W/home" +set com_basegame baseoa +set s_initsound 0 \
    +set r_mode -1 +set r_customwidth "$w" +set r_customheight "$h" +set r_fullscreen 0 +set com_introplayed 1 \
    +set in_nograb 1 +set cl_renderer opengl1 +set timedemo 1 +set nextdemo quit +demo "rot_$1" 2>&1 |
    awk '/CL_InitCGame:/{s=$2} /^rss /{r=$2} END{printf "%s %.0f", s, r/1024}'
}
printf '%-15s %-8s %9s %9s %9s\n' level engine cold_s warm_s peak_MiB
for m in $LEVELS; do
  for e in ours peer; do
    evict; read -r cold _ <<<"$($e "$m")"
    read -r warm rss <<<"$($e "$m")"
    printf '%-15s %-8s %9s %9s %9s\n' "$m" "$e" "$cold" "$warm" "$rss"
  done
done
