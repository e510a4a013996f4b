#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need
# (scripts/deps.sh --tests); checks that no build list or note holds a
# line twice, that no line of the code or notes speaks of the design
# documents, that every include of src/ keeps to the layers
# (scripts/layers.txt), that every hook of src/ is named in
# docs/ARCHITECTURE.md, that every function the headers of src/ declare is
# used (scripts/unused_kept.txt), that every C++ file keeps the
# .clang-format layout and that src/, tools/, tests/ and bench/ compile
# under clang with warnings as errors, as the clang preset builds them
# (scripts/check_clang.sh, beside the build and the tests); builds the asan
# preset (AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors)
# and runs every test executable three times in shuffled orders (the
# network games beside the rest), on every processor. Each phase ends with a line
# "test.sh: <phase> took N s" (docs/PERFORMANCE.md).
set -euo pipefail
cd "$(dirname "$0")/.."
phase_start=$(date +%s)
took() {
  local now
  now=$(date +%s)
  echo "test.sh: $1 took $((now - phase_start)) s"
  phase_start=$now
}
bash scripts/deps.sh --tests
bash scripts/check_duplicates.sh
bash scripts/check_docs.sh
bash scripts/check_wording.sh
bash scripts/check_layers.sh
bash scripts/check_hooks.sh
bash scripts/check_unused.sh
took "list, layer, hook, unused-function and package checks"
bash scripts/check_format.sh
took "format check"
# Clang's check runs beside the build and the tests at the lowest priority:
# it takes the processors they leave idle (the build's links, the paced
# tests' waits) and yields the rest to them. Its output follows the tests'.
# In a session of its own, so that a failed build stops it with its units.
clang_log=$(mktemp)
setsid nice -n 19 bash scripts/check_clang.sh >"$clang_log" 2>&1 &
clang=$!
trap 'kill -- -"$clang" 2>/dev/null || true' EXIT
jobs=$(nproc)
cmake --preset asan
cmake --build --preset asan -j "$jobs"
took "build"
# The tests labelled "paced" (whole network games, whose players keep pace
# with the wall clock) wait most of their time: they run in a ctest of their
# own beside the rest, so that their waits leave the processors to the
# other tests. Their output follows the rest's.
paced_log=$(mktemp)
ctest --preset asan -j "$jobs" -L paced >"$paced_log" 2>&1 &
paced=$!
status=0
ctest --preset asan -j "$jobs" -LE paced || status=$?
wait "$paced" || status=$?
cat "$paced_log"
rm -f "$paced_log"
took "tests"
wait "$clang" || status=$?
cat "$clang_log"
rm -f "$clang_log"
took "clang check, after the tests"
exit "$status"
