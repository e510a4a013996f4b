#!/usr/bin/env bash
# Builds the game in release mode and starts it. Extra arguments are
# passed to zor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
exec ./build/release/zor "$@"
