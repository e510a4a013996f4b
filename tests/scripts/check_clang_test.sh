#!/bin/sh
# The clang check fails a copy of the tree in which a bitwise or of two
# comparisons with a call in them (which clang takes for a logical or
# meant) is planted in a library, a tool and a test source, naming each
# planted line, and passes a fourth, unchanged source beside them. Only
# the units holding those sources are checked, to keep the test short.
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
for part in CMakeLists.txt CMakePresets.json cmake src tools tests content; do
  cp -R "$project/$part" "$copy/"
done
rm -rf "$copy/build"
planted='src/krx/core/random.cpp tools/palette/zorpal.cpp tests/krx/screen_test.cpp'
pattern='/(src/krx/core/random|tools/palette/zorpal|tools/palette/palette_writer|tests/krx/screen_test)\.cpp'

n=0
for f in $planted; do
  n=$((n + 1))
  {
    echo '#include <cmath>'
    echo "bool plantedApart$n(float a, float b, float r) { return (std::fabs(a) > r) | (std::fabs(b) > r); }"
  } >>"$copy/$f"
done
bash "$check" "$copy" "$pattern" >"$dir/out" 2>&1
[ $? -eq 1 ] || fail "the planted bitwise ors not reported as warnings"
for f in $planted; do
  line=$(wc -l <"$copy/$f")
  grep -q "^$copy/$f:$line:[0-9]*: error: use of bitwise '|' with boolean operands" "$dir/out" ||
    fail "the planted line of $f not named"
done
grep -q '^check_clang: 3 of 4 units fail' "$dir/out" || fail "not the three planted units of four failed"
if grep -q "^== .*palette_writer" "$dir/out"; then fail "the unchanged source refused"; fi

[ "$failures" -eq 0 ] && echo "check_clang: all cases as expected"
exit "$failures"
