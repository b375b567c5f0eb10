#!/bin/sh
# Runs every fuzz target over its corpus for a while (FUZZ_SECONDS each,
# default 600). New interesting inputs are added to the corpus folders.
# Usage: fuzz.sh BUILD_DIR
set -e
BUILD="$1"
SECONDS_EACH="${FUZZ_SECONDS:-600}"
for target in "$BUILD"/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  mkdir -p "fuzz/corpus/$name"
  echo "== $name: $SECONDS_EACH s"
  "$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 "fuzz/corpus/$name"
done
