#!/bin/sh
# The notes check finds planted long lines, long notes and references
# that lead nowhere (notes, pictures, links, source paths and tests), and
# passes a tree that keeps to its rules.
# Usage: check_docs_test.sh CHECK_SCRIPT
set -u
check=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
. "$(dirname "$0")/judge.sh"

# A small tree that keeps every rule; each case changes one thing in a
# fresh copy. The names of notes are put together at run time, so that
# this file names no path under docs/ itself.
d=docs
make_tree() {
  rm -rf "$dir/tree"
  mkdir -p "$dir/tree/$d/modules" "$dir/tree/src/krx/gfx" "$dir/tree/tests/support"
  : >"$dir/tree/src/krx/gfx/blit.h"
  : >"$dir/tree/src/krx/gfx/blit.cpp"
  : >"$dir/tree/tests/support/reset_krx.cpp"
  printf '# Zor\n\nSee `%s/ARCHITECTURE.md` and `%s/modules/`.\n' "$d" "$d" >"$dir/tree/README.md"
  printf '# Architecture\n\nThe modules: [the list](modules/README.md).\n' >"$dir/tree/$d/ARCHITECTURE.md"
  printf '# Modules\n\n[host](host.md), [the map](../ARCHITECTURE.md#layers), [the web](https://example.org/x)\n' \
    >"$dir/tree/$d/modules/README.md"
  # Source paths: one of a library's folder, without its ending, a glob, a
  # placeholder, and a file of the game's in double quotes.
  printf '# host\n\nA line.\n- `krx/gfx/blit` draws (`src/krx/gfx/blit.cpp`, `src/krx/*/blit.h`).\n' \
    >"$dir/tree/$d/modules/host.md"
  printf -- '- Each layer resets (`tests/support/reset_<layer>.cpp`); "scripts/main.int" starts.\n' \
    >>"$dir/tree/$d/modules/host.md"
  printf '# Performance\n' >"$dir/tree/$d/PERFORMANCE.md"
  printf '// The layers: %s/ARCHITECTURE.md\nint x;\n' "$d" >"$dir/tree/src/a.cpp"
  # Tests the notes may cite: a case whose name stands on the next line, a
  # parameterised one and a CTest test; and a reference picture.
  mkdir -p "$dir/tree/tests/krx" "$dir/tree/tests/reference/krx"
  printf 'TEST_F(BlitTest,\n       CopiesEveryRow) {}\nTEST_P(BlitSizes, Fit) {}\n' >"$dir/tree/tests/krx/rows_test.cpp"
  printf 'add_test(NAME zor.StartsAndEnds COMMAND true)\n' >"$dir/tree/tests/krx/CMakeLists.txt"
  : >"$dir/tree/tests/reference/krx/blit_rows.png"
  printf 'Tested by `BlitTest.CopiesEveryRow`, Sizes/BlitSizes.Fit/2, zor.StartsAndEnds and `BlitTest.*`.\n' >>"$dir/tree/$d/modules/host.md"
  printf 'The rows look like blit_rows.png (`tests/reference/krx/blit_*.png`).\n' >>"$dir/tree/$d/modules/host.md"
}
# lines N: N short lines
lines() { i=0; while [ "$i" -lt "$1" ]; do echo "line $i"; i=$((i + 1)); done; }
# chars N: one line of N characters
chars() { i=0; s=""; while [ "$i" -lt "$1" ]; do s="${s}x"; i=$((i + 1)); done; echo "$s"; }

make_tree
judge PASS "a tree that keeps the rules" "" bash "$check" "$dir/tree"

make_tree
chars 400 >>"$dir/tree/$d/modules/host.md"
judge PASS "a line of 400 characters" "" bash "$check" "$dir/tree"

make_tree
chars 401 >>"$dir/tree/$d/modules/host.md"
judge FAIL "a line of 401 characters" "host.md:8: a line of 401 characters" bash "$check" "$dir/tree"

make_tree
chars 1200 >>"$dir/tree/README.md"
judge FAIL "a long line in the README" "README.md:4:" bash "$check" "$dir/tree"

make_tree
lines 599 >>"$dir/tree/$d/ARCHITECTURE.md"
judge FAIL "a note of 602 lines" "ARCHITECTURE.md: 602 lines (at most 600)" bash "$check" "$dir/tree"

make_tree
lines 597 >>"$dir/tree/$d/ARCHITECTURE.md"
judge PASS "a note of 600 lines" "" bash "$check" "$dir/tree"

make_tree
lines 400 >>"$dir/tree/$d/PERFORMANCE.md"
judge FAIL "a performance note of 401 lines" "PERFORMANCE.md: 401 lines (at most 400)" bash "$check" "$dir/tree"

make_tree
printf '// Every module: %s/%s.md\n' "$d" MODULES >>"$dir/tree/src/a.cpp"
judge FAIL "a comment names a note that is gone" "src/a.cpp:3: names $d/MODULES.md" bash "$check" "$dir/tree"

make_tree
printf 'The picture: `%s/%s.png`.\n' "$d" fight >>"$dir/tree/$d/modules/host.md"
judge FAIL "a note names a picture that is gone" "names $d/fight.png" bash "$check" "$dir/tree"

make_tree
printf '[ai](ai.md)\n' >>"$dir/tree/$d/modules/README.md"
judge FAIL "a link that leads nowhere" "README.md:4: links to ai.md" bash "$check" "$dir/tree"

make_tree
printf -- '- `krx/blit` draws into 8-bit buffers.\n' >>"$dir/tree/$d/modules/host.md"
judge FAIL "a note names a source by a folder that has moved" "host.md:8: names krx/blit, which" bash "$check" "$dir/tree"

make_tree
printf 'The copier (src/krx/gfx/copy.cpp) and its test.\n' >>"$dir/tree/$d/modules/host.md"
judge FAIL "a note names a source that is gone" "host.md:8: names src/krx/gfx/copy.cpp, which" bash "$check" "$dir/tree"

make_tree
printf 'Tested in `tests/krx/blit_test.cpp`.\n' >>"$dir/tree/README.md"
judge FAIL "the README names a test that is gone" "README.md:4: names tests/krx/blit_test.cpp, which" bash "$check" "$dir/tree"

make_tree
printf 'Shown by `BlitTest.CopiesEveryColumn`.\n' >>"$dir/tree/$d/modules/host.md"
judge FAIL "a note cites a test case that is gone" \
  "host.md:8: cites the test BlitTest.CopiesEveryColumn, which does not exist" bash "$check" "$dir/tree"

make_tree
printf 'Run zor.StartsAndStops to see it.\n' >>"$dir/tree/README.md"
judge FAIL "the README cites a CTest test that is gone" \
  "README.md:4: cites the test zor.StartsAndStops, which does not exist" bash "$check" "$dir/tree"

make_tree
printf -- "--gtest_filter='CopyTest.*'\n" >>"$dir/tree/README.md"
judge FAIL "a note cites the cases of a suite that has none" \
  "README.md:4: cites the test CopyTest.*, which does not exist" bash "$check" "$dir/tree"

make_tree
printf 'The rows as they were: blit_columns.png.\n' >>"$dir/tree/$d/modules/host.md"
judge FAIL "a note cites a picture that is gone" \
  "host.md:8: cites the picture blit_columns.png, which does not exist" bash "$check" "$dir/tree"

make_tree
printf 'See `tests/reference/krx/copy_*.png`.\n' >>"$dir/tree/$d/modules/host.md"
judge FAIL "a note cites pictures that match nothing" \
  "host.md:8: cites the picture tests/reference/krx/copy_*.png, which does not exist" bash "$check" "$dir/tree"

make_tree
printf 'Every disc.** A VOLUME.LBL file, an OUT.SDB.\n' >>"$dir/tree/$d/modules/host.md"
judge PASS "bold after a full stop and upper-case file names are no tests" "" bash "$check" "$dir/tree"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "The notes check passed its 19 cases."
