#!/bin/sh
# A folder's private headers (*_local.h) are for its own files: a source of
# engine/<folder>/ may include engine/<folder>/*_local.h, never another
# folder's; app/, launcher/ and tools/ include none. tests/, bench/ and fuzz/
# may: they drive one subsystem from the inside (a bench installs a level
# from memory the way the loader tests do, a fuzz target resets the scripts
# or menus between inputs) and are not part of the program.
# Usage: private_headers.sh <source root>; prints each offending include.
cd "${1:-.}" || exit 2
dirs=
for dir in engine app launcher tools; do
  [ -d "$dir" ] && dirs="$dirs $dir"
done
# file:line:#include "engine/<folder>/<name>_local.h", kept when <file> is
# not itself in engine/<folder>/.
found=$(grep -rnE --include='*.cpp' --include='*.h' \
          '^[[:space:]]*#[[:space:]]*include[[:space:]]*"engine/[^/"]+/[^"]*_local\.h"' $dirs |
        while IFS= read -r hit; do
          file=${hit%%:*}
          folder=$(printf '%s\n' "$hit" | sed -E 's/.*"engine\/([^/"]+)\/.*/\1/')
          case "$file" in
            engine/"$folder"/*) ;;
            *) echo "private header of engine/$folder included from another folder: $hit" ;;
          esac
        done)
[ -z "$found" ] && exit 0
printf '%s\n' "$found"
exit 1
