#!/usr/bin/env bash
# Builds the game in release mode (the game and its sample data, nothing
# else) and starts it. Extra arguments are passed to zor.
set -euo pipefail
cd "$(dirname "$0")/.."
# One set-up at a time (scripts/second_player.sh shares the build): a
# second start waits for the first one's, which then leaves it little to do.
mkdir -p build
exec 9>build/setup.lock
flock 9
bash scripts/deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target zor sample_data
exec 9>&-
exec ./build/release/zor "$@"
