#!/usr/bin/env bash
# Checks that no build list or note holds a line twice, that every include
# of src/ keeps to the layers (scripts/layers.txt) and that every C++ file
# keeps the .clang-format layout, builds the asan
# preset (AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors)
# and runs every test executable three times in shuffled orders.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/check_duplicates.sh
bash scripts/check_layers.sh
bash scripts/deps.sh
bash scripts/check_format.sh
jobs=$(nproc)
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
