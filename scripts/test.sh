#!/usr/bin/env bash
# Checks that no build list or note holds a line twice, that every include
# of src/ keeps to the layers (scripts/layers.txt), that every hook of
# src/ is named in docs/ARCHITECTURE.md, that every function the headers
# of src/ declare is used (scripts/unused_kept.txt) and that every C++ file
# keeps the .clang-format layout, builds the asan
# preset (AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors)
# and runs every test executable three times in shuffled orders. Each phase
# ends with a line "test.sh: <phase> took N s" (docs/PERFORMANCE.md).
set -euo pipefail
cd "$(dirname "$0")/.."
phase_start=$(date +%s)
took() {
  local now
  now=$(date +%s)
  echo "test.sh: $1 took $((now - phase_start)) s"
  phase_start=$now
}
bash scripts/check_duplicates.sh
bash scripts/check_layers.sh
bash scripts/check_hooks.sh
bash scripts/check_unused.sh
bash scripts/deps.sh
took "list, layer, hook, unused-function and package checks"
bash scripts/check_format.sh
took "format check"
jobs=$(nproc)
cmake --preset asan
cmake --build --preset asan -j "$jobs"
took "build"
ctest --preset asan -j "$jobs"
took "tests"
