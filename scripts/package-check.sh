#!/bin/sh
# Builds the Debian packages from the working tree, installs them into a
# throwaway root and plays the installed engine there: started from its
# desktop entry, headless, on oa_dm1, it loads the level, takes a
# screenshot and quits.
#
# The throwaway root is this machine's root seen through an overlay in a
# mount namespace of its own (root and unshare needed): dpkg installs into
# the overlay, so its dependency check is the machine's, and the machine
# itself is left as it was. With --on-machine the packages are installed on
# the machine instead (and left installed).
#
# Usage: scripts/package-check.sh [--on-machine] [OUT_DIR]   (default OUT_DIR: build-deb)
# Takes a few minutes: the package builds the engine from scratch.
set -e
ON_MACHINE=0
if [ "$1" = "--on-machine" ]; then
  ON_MACHINE=1
  shift
fi
SRC=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$SRC/build-deb}
JOBS=${JOBS:-6}
WORK=$(mktemp -d /tmp/vexlar-deb.XXXXXX)
cleanup() { rm -rf "$WORK"; }
trap cleanup EXIT INT TERM

say() { echo "package-check: $*"; }
fail() { echo "package-check: FAILED: $*" >&2; exit 1; }

# ---- build ------------------------------------------------------------------
# A copy of the tree as git sees it (tracked and new files, no build folders).
mkdir -p "$WORK/src" "$OUT"
(cd "$SRC" && git ls-files -z --cached --others --exclude-standard | \
   xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh | \
   tar --null -T - -cf -) | tar -C "$WORK/src" -xf -
say "building the packages (dpkg-buildpackage -b -us -uc, $JOBS jobs)"
(cd "$WORK/src" && DEB_BUILD_OPTIONS="parallel=$JOBS nocheck" \
   dpkg-buildpackage -b -us -uc > "$WORK/build.log" 2>&1) || {
  tail -40 "$WORK/build.log"
  fail "the package did not build (log above)"
}
rm -f "$OUT"/vexlar*.deb
cp "$WORK"/vexlar*.deb "$OUT"/
cp "$WORK/build.log" "$OUT/build.log"
DEB=$(ls "$OUT"/vexlar_*.deb)
say "built: $(cd "$OUT" && ls vexlar*.deb | tr '\n' ' ')"
dpkg-deb -f "$DEB" Depends Recommends | sed 's/^/  /'
if command -v lintian > /dev/null; then
  lintian --tag-display-limit 0 "$OUT"/vexlar*.deb > "$OUT/lintian.txt" 2>&1 || true
  say "lintian: $(grep -c '^E:' "$OUT/lintian.txt") errors, $(grep -c '^W:' "$OUT/lintian.txt") warnings ($OUT/lintian.txt)"
fi

# ---- install and play -------------------------------------------------------
# Runs inside the root the packages are installed in, as a player with an
# empty home: nothing of the build tree is on its paths.
cat > "$WORK/play.sh" << 'EOF'
#!/bin/sh
set -e
fail() { echo "package-check: FAILED: $*" >&2; exit 1; }
dpkg --purge vexlar-tools vexlar > /dev/null 2>&1 || true
[ ! -e /usr/games/vexlarapp ] || fail "an engine is installed outside the package"
dpkg -i /tmp/debs/vexlar_*.deb /tmp/debs/vexlar-tools_*.deb > /tmp/dpkg.log 2>&1 || {
  cat /tmp/dpkg.log; fail "dpkg -i"; }
for f in /usr/games/vexlarapp /usr/games/Vexlar_Launcher \
         /usr/share/applications/vexlar.desktop /usr/share/applications/vexlar-launcher.desktop \
         /usr/share/icons/hicolor/scalable/apps/vexlar.svg /usr/share/icons/hicolor/48x48/apps/vexlar.png \
         /usr/share/man/man6/vexlarapp.6.gz /usr/share/man/man6/Vexlar_Launcher.6.gz \
         /usr/libexec/vexlar/vexlar_fps; do
  [ -e "$f" ] || fail "not installed: $f"
done
/usr/games/vexlarapp --version
/usr/games/Vexlar_Launcher --version
export HOME=/tmp/player
unset XDG_DATA_HOME
mkdir -p "$HOME"
cd "$HOME"
# The engine as the desktop menu starts it, on the first level.
EXEC=$(sed -n 's/^Exec=//p' /usr/share/applications/vexlar.desktop)
case "$EXEC" in /usr/games/vexlarapp) ;; *) fail "the desktop entry starts $EXEC" ;; esac
[ -x "${EXEC%% *}" ] || fail "the desktop entry starts $EXEC, which is not installed"
printf 'screenshot\nquit\n' | SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null \
  timeout 120 $EXEC -map oa_dm1 > /tmp/engine.log 2>&1 || { cat /tmp/engine.log; fail "the engine"; }
BASE="$HOME/.local/share/vexlar"
for line in "Base folder: $BASE (per user)" "Made the game folder $BASE/Main" "--- WorldSpawn ---" \
            "Saved Screenshot oa_dm1_000.jpg"; do
  grep -qF -- "$line" /tmp/engine.log || { cat /tmp/engine.log; fail "no log line: $line"; }
done
[ -s "$BASE/ScreenShots/Main/oa_dm1_000.jpg" ] || fail "no screenshot in $BASE"
[ -f "$BASE/GLOutput.txt" ] || fail "no GLOutput.txt in $BASE"
grep -E "Base folder|Made the game folder|WorldSpawn|Saved Screenshot" /tmp/engine.log
echo "package-check: the installed engine played oa_dm1 from $BASE"
EOF
chmod +x "$WORK/play.sh"

if [ "$ON_MACHINE" = 1 ]; then
  mkdir -p /tmp/debs
  cp "$OUT"/vexlar*.deb /tmp/debs/
  sh "$WORK/play.sh"
  rm -rf /tmp/debs /tmp/player
  say "installed on this machine (dpkg --purge vexlar-tools vexlar removes it)"
  exit 0
fi

[ "$(id -u)" = 0 ] || fail "the throwaway root needs root (or use --on-machine with sudo)"
ROOT="$WORK/root"
mkdir -p "$ROOT" "$WORK/upper" "$WORK/overlay-work"
unshare -m --propagation private sh -e -c '
  WORK=$1 OUT=$2 ROOT=$WORK/root
  mount -t overlay overlay -o "lowerdir=/,upperdir=$WORK/upper,workdir=$WORK/overlay-work" "$ROOT"
  mount --rbind /dev "$ROOT/dev"
  mount -t proc proc "$ROOT/proc"
  mount --rbind /sys "$ROOT/sys"
  mount -t tmpfs tmpfs "$ROOT/tmp"
  mkdir -p "$ROOT/tmp/debs"
  cp "$OUT"/vexlar*.deb "$ROOT/tmp/debs/"
  cp "$WORK/play.sh" "$ROOT/tmp/play.sh"
  chroot "$ROOT" /bin/sh /tmp/play.sh
' sh "$WORK" "$OUT"
[ ! -e /usr/games/vexlarapp ] || dpkg -s vexlar > /dev/null 2>&1 || fail "the overlay leaked onto the machine"
say "passed (installed into a throwaway root; this machine is unchanged)"
