#!/bin/sh
# The layer check passes the tree as it is and fails, naming the file and
# the line, on an include planted against the layers, in the libraries or
# in the tests, and on an include line it cannot read.
# Usage: check_layers_test.sh CHECK_SCRIPT SRC_DIR TABLE TESTS_DIR
set -u
check=$1
src=$2
table=$3
tests=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
. "$(dirname "$0")/judge.sh"

# expect PASS|FAIL NAME [TEXT-THE-OUTPUT-NAMES] -- runs the check on $dir/src
expect() { judge "$1" "$2" "${3:-}" bash "$check" "$dir/src" "$dir/layers.txt"; }

# A fresh copy of the tree and the table for each case.
fresh() {
  rm -rf "$dir/src" "$dir/tests" "$dir/layers.txt"
  cp -R "$src" "$dir/src"
  cp "$table" "$dir/layers.txt"
}
# fresh_tests: the same with the tests' sources and build lists beside it
# (all the check reads of them).
fresh_tests() {
  fresh
  mkdir "$dir/tests"
  (cd "$tests" && find . \( -name '*.cpp' -o -name '*.h' -o -name CMakeLists.txt \) -print0 |
    xargs -0 cp --parents -t "$dir/tests")
}
# plant_test FILE INCLUDED -- a fresh tree and tests, with FILE (under
# tests/) including INCLUDED (written with its quotes or brackets)
plant_test() {
  fresh_tests
  sed "1a\\
#include $2" "$tests/$1" >"$dir/tests/$1"
}

fresh
expect PASS "the libraries as they are" "No tests beside src/: the tests' includes are not checked"

fresh_tests
expect PASS "the tree and its tests as they are" "Every include of tests/ stays"

fresh
sed '1a\
#include "game/gameloop.h"' "$src/krx/core/debug.cpp" >"$dir/src/krx/core/debug.cpp"
expect FAIL "the platform library includes the frame tick" \
  'krx/core/debug.cpp:2: includes "game/gameloop.h" of library game'

fresh
sed '1a\
#include "ai/plans/shipai.h"' "$src/ship/core/ship.cpp" >"$dir/src/ship/core/ship.cpp"
expect FAIL "a ship calls the AI without its hook" \
  'ship/core/ship.cpp:2: includes "ai/plans/shipai.h" of library ai_plans, which ship may not use'

# The AI's sub-layers: a folder may include the folders below it, never a
# sibling above it nor the library's own top (its hooks).
# plant FILE HEADER -- a fresh tree with FILE (under src/) including HEADER
plant() { plant_as "$1" "\"$2\""; }
# plant_as FILE INCLUDED -- the same with the header written as given, with
# its quotes or angle brackets
plant_as() {
  fresh
  sed "1a\\
#include $2" "$src/$1" >"$dir/src/$1"
}

plant ai/flight/motion.cpp ai/plans/shipai.h
expect FAIL "the motion model calls the ship glue above it" \
  'ai/flight/motion.cpp:2: includes "ai/plans/shipai.h" of library ai_plans, which ai_flight may not use'

plant ai/manoeuvres/behind.cpp ai/combat/aim.h
expect FAIL "a manoeuvre reaches into the combat folder above it" \
  'ai/manoeuvres/behind.cpp:2: includes "ai/combat/aim.h" of library ai_combat, which ai_manoeuvres may not use'

plant ai/kernel/plan.cpp ai/flight/shipagent.h
expect FAIL "the planning kernel knows the ship agent" \
  'ai/kernel/plan.cpp:2: includes "ai/flight/shipagent.h" of library ai_flight, which ai_kernel may not use'

plant ai/kernel/learning.cpp ship/core/ship.h
expect FAIL "the planning kernel knows ships" \
  'ai/kernel/learning.cpp:2: includes "ship/core/ship.h" of library ship, which ai_kernel may not use'

plant ai/flight/motion.cpp ai/hooks.h
expect FAIL "a folder of the AI includes the library's hooks" \
  'ai/flight/motion.cpp:2: includes "ai/hooks.h" of library ai, which ai_flight may not use'

plant ai/combat/aim.cpp ai/kernel/plan.h
expect PASS "a folder of the AI includes one further below"

# A header named from the including file's folder, or in angle brackets
# from src/: the same header, the same verdict.
plant ai/combat/aim.cpp ../plans/orderwords.h
expect FAIL "a relative include reaches the plans above" \
  'ai/combat/aim.cpp:2: includes "../plans/orderwords.h" (ai/plans/orderwords.h) of library ai_plans, which ai_combat may not use'

plant ai/flight/motion.cpp ./../../ai/plans/shipai.h
expect FAIL "a relative include climbs out of its library and back" \
  'ai/flight/motion.cpp:2: includes "./../../ai/plans/shipai.h" (ai/plans/shipai.h) of library ai_plans'

plant_as ship/core/ship.cpp '<ai/plans/shipai.h>'
expect FAIL "an angle include of a header of src/" \
  'ship/core/ship.cpp:2: includes <ai/plans/shipai.h> of library ai_plans, which ship may not use'

plant ai/combat/aim.cpp ../kernel/plan.h
expect PASS "a relative include of a folder further below"

plant_as ai/combat/aim.cpp '<ai/kernel/plan.h>'
expect PASS "an angle include of a folder further below"

plant net/network.cpp ai/kernel/agent.h
expect PASS "a library above the AI includes a header of any folder of it"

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

# An include line that the check cannot read is named, not passed over.
plant_as krx/core/debug.cpp 'KRX_DEBUG_HEADER'
expect FAIL "an include of a macro" \
  'krx/core/debug.cpp:2: an include that the layer check cannot read (a macro, or a comment before the name): #include KRX_DEBUG_HEADER'

plant_as ship/core/ship.cpp '/* the plans */ "ai/plans/shipai.h"'
expect FAIL "a comment before the included name" \
  'ship/core/ship.cpp:2: an include that the layer check cannot read'

plant_as ship/core/ship.cpp '"ai/plans/shipai.h"  // the plans'
expect FAIL "a comment after the name: the include is read" \
  'ship/core/ship.cpp:2: includes "ai/plans/shipai.h" of library ai_plans'

# The tests: each executable keeps its layer's rule (zor_test's LAYER).
plant_test ship/shield_test.cpp '"net/netgame.h"'
expect FAIL "a ship test includes the network" \
  'tests/ship/shield_test.cpp:2: includes "net/netgame.h" of library net, which the tests of layer ship may not use (weapons_tests'

plant_test ship/ship_fixture.h '"station/helm.h"'
expect FAIL "a test header reached from the tests of a layer below it" \
  'tests/ship/ship_fixture.h:2: includes "station/helm.h" of library station, which the tests of layer ship may not use'
grep -qF 'which the tests of layer ai may not use' "$dir/out" || {
  echo "FAILED: the ship fixture's include is not named for the AI's tests that share it"
  failures=$((failures + 1))
}

plant_test krx/lzss_test.cpp '<host/sdl/sdl.h>'
expect FAIL "a back-end that the executable does not link" \
  'tests/krx/lzss_test.cpp:2: includes <host/sdl/sdl.h> of library host_sdl, which the tests of layer krx may not use (krx_tests'

plant_test host/clock_test.cpp '"host/sdl/sdl.h"'
expect PASS "the back-end that the executable links (DEPS host_sdl)"

plant_test support/debug_capture.cpp '"script/intrpret.h"'
expect FAIL "the test support of a layer reaches above it" \
  'tests/support/debug_capture.cpp:2: includes "script/intrpret.h" of library script, which the tests of layer krx may not use (zor_test_krx'

plant_test game/scriptops/intdata_test.cpp '"host/sdl/sdl.h"'
expect FAIL "a test of the top layer includes the sdl back-end" \
  'includes "host/sdl/sdl.h" of library host_sdl, which the tests of layer game may not use'

plant_test app/wholegame_test.cpp '"host/sdl/sdl.h"'
expect PASS "the whole-game tests may include what the game's entry does"

plant_test krx/lzss_test.cpp '/* the tick */ "game/gameloop.h"'
expect FAIL "an include that the check cannot read, in a test" \
  'tests/krx/lzss_test.cpp:2: an include that the layer check cannot read'

fresh_tests
printf '#include "krx/core/debug.h"\n' >"$dir/tests/krx/stray_test.cpp"
expect FAIL "a test source that no executable lists" \
  "tests/krx/stray_test.cpp: a source that no test executable lists"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "The layer check passed its 32 cases."
