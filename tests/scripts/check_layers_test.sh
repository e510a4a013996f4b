#!/bin/sh
# The layer check passes the tree as it is and fails, naming the file and
# the line, on an include planted against the layers.
# Usage: check_layers_test.sh CHECK_SCRIPT SRC_DIR TABLE
set -u
check=$1
src=$2
table=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
. "$(dirname "$0")/judge.sh"

# expect PASS|FAIL NAME [TEXT-THE-OUTPUT-NAMES] -- runs the check on $dir/src
expect() { judge "$1" "$2" "${3:-}" bash "$check" "$dir/src" "$dir/layers.txt"; }

# A fresh copy of the tree and the table for each case.
fresh() {
  rm -rf "$dir/src" "$dir/layers.txt"
  cp -R "$src" "$dir/src"
  cp "$table" "$dir/layers.txt"
}

fresh
expect PASS "the tree as it is"

fresh
sed '1a\
#include "game/gameloop.h"' "$src/krx/core/debug.cpp" >"$dir/src/krx/core/debug.cpp"
expect FAIL "the platform library includes the frame tick" \
  'krx/core/debug.cpp:2: includes "game/gameloop.h" of library game'

fresh
sed '1a\
#include "ai/planner/shipai.h"' "$src/ship/core/ship.cpp" >"$dir/src/ship/core/ship.cpp"
expect FAIL "a ship calls the AI without its hook" \
  'ship/core/ship.cpp:2: includes "ai/planner/shipai.h" of library ai'

fresh
sed '1a\
#include "host/sdl/sdl.h"' "$src/krx/core/debug.cpp" >"$dir/src/krx/core/debug.cpp"
expect FAIL "a back-end beside the library it serves, not below it" \
  'krx/core/debug.cpp:2: includes "host/sdl/sdl.h" of library host_sdl'

fresh
sed '1a\
#include "ship/core/ship.h"' "$src/ship/core/update.cpp" >"$dir/src/ship/core/update.cpp"
expect PASS "an include within the library"

fresh
printf 'int stray;\n' >"$dir/src/stray.cpp"
expect FAIL "a file in no library's folder" "stray.cpp: belongs to no library"

fresh
sed 's/^krx  *krx  *host$/krx             krx             engine3d/' "$table" >"$dir/layers.txt"
expect FAIL "a row that names a library below it (a cycle)" "krx may include only libraries above its row"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "The layer check passed its 7 cases."
