#!/bin/sh
# The clang check fails a copy of the tree in which faults that clang's
# build of the `clang` preset reports are planted, naming each planted
# line, and passes an unchanged source beside them:
# - a bitwise or of two comparisons with a call in them (which clang takes
#   for a logical or meant) in a library, a tool and a test source;
# - an unused file-scope constant and an unused file-scope variable in two
#   library sources (which clang reports only in the main file of a unit:
#   a source compiled in a unity group hides them);
# - an unused file-scope constant, variable and inline function in the second
#   source of a test executable's unity group;
# - an unused variable in a benchmark.
# Only the units holding those sources are checked, to keep the test short.
# Usage: check_clang_test.sh CHECK_SCRIPT PROJECT_ROOT
set -u
check=$1
project=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() {
  echo "FAILED: $1"
  cat "$dir/out"
  failures=$((failures + 1))
}

copy="$dir/tree"
mkdir "$copy"
for part in CMakeLists.txt CMakePresets.json cmake src tools tests bench content; do
  cp -R "$project/$part" "$copy/"
done
rm -rf "$copy/build"

# plant FILE LINE...: the lines added at the end of the file.
plant() {
  f=$1
  shift
  printf '%s\n' "$@" >>"$copy/$f"
}
# expect_named FILE MESSAGE [BACK]: the check names the last line of the
# file, or the line BACK lines before it, with the message.
expect_named() {
  line=$(($(wc -l <"$copy/$1") - ${3:-0}))
  grep -q "^$copy/$1:$line:[0-9]*: error: $2" "$dir/out" || fail "line $line of $1 not named ($2)"
}

n=0
for f in src/krx/core/random.cpp tools/palette/zorpal.cpp tests/krx/screen_test.cpp; do
  n=$((n + 1))
  plant "$f" '#include <cmath>' \
    "bool plantedApart$n(float a, float b, float r) { return (std::fabs(a) > r) | (std::fabs(b) > r); }"
done
# The constant and the benchmark's variable stand on the line before the
# last (a closing brace).
plant src/krx/files/openmode.cpp 'namespace {' 'constexpr int plantedLimit = 4;' '}'
plant src/krx/core/location.cpp 'static int plantedCount = 0;'
plant bench/color_bench.cpp 'void plantedBench() {' '    int plantedLocal = 1;' '}'
# The second source of a test executable's unity group (a group of its own:
# clang leaves out its unused-name warnings after an error in the unit).
plant tests/media/moviesprite_test.cpp 'namespace {' 'constexpr int plantedFrames = 2;' 'int plantedPixels = 0;' \
  'inline void plantedStep() {}' '}'

pattern='/(src/krx/core/(random|location)|src/krx/files/openmode|tools/palette/(zorpal|palette_writer)|tests/(krx/screen_test|media/moviesprite_test)|bench/color_bench)\.cpp'
bash "$check" "$copy" "$pattern" >"$dir/out" 2>&1
[ $? -eq 1 ] || fail "the planted faults not reported as warnings"
for f in src/krx/core/random.cpp tools/palette/zorpal.cpp tests/krx/screen_test.cpp; do
  expect_named "$f" "use of bitwise '|' with boolean operands"
done
expect_named src/krx/files/openmode.cpp "unused variable 'plantedLimit'" 1
expect_named src/krx/core/location.cpp "unused variable 'plantedCount'"
expect_named bench/color_bench.cpp "unused variable 'plantedLocal'" 1
expect_named tests/media/moviesprite_test.cpp "unused variable 'plantedFrames'" 3
expect_named tests/media/moviesprite_test.cpp "unused variable 'plantedPixels'" 2
expect_named tests/media/moviesprite_test.cpp "unused function 'plantedStep'" 1
grep -q '^check_clang: 7 of 8 units fail' "$dir/out" || fail "not the seven planted units of eight failed"
if grep -q "^== .*palette_writer" "$dir/out"; then fail "the unchanged source refused"; fi

[ "$failures" -eq 0 ] && echo "check_clang: all cases as expected"
exit "$failures"
