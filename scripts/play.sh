#!/usr/bin/env bash
# Builds the game in release mode (the game and its sample data, nothing
# else) and starts it. Extra arguments are passed to zor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target zor sample_data
exec ./build/release/zor "$@"
