#!/usr/bin/env bash
# Starts another player's zor on this computer, beside the one that
# scripts/play.sh starts: builds the game in release mode (the game and its
# sample data, nothing else, as play.sh does), copies the built
# game directory into a folder of its own (build/second-player, or the
# folder given as the first argument) and starts zor there. That folder
# keeps its player's own settings and call sign (options.cfg), keys and
# saves: a later start brings the game's files up to date and leaves those
# alone. A folder runs one zor at a time. Further arguments go to zor.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=build/second-player
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then folder=$1; shift; fi
# One set-up at a time (scripts/play.sh shares the build): a second start
# waits for the first one's, which then leaves it little to do.
mkdir -p build
exec 9>build/setup.lock
flock 9
bash scripts/deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target zor sample_data
game=build/release
mkdir -p "$folder"
# The game's entries, as the build lists them; the player's settings are
# copied only once.
while IFS= read -r entry; do
  [ -n "$entry" ] || continue
  if [ "$entry" = options.cfg ] && [ -e "$folder/options.cfg" ]; then continue; fi
  cp -R -u "$game/$entry" "$folder/"
done < "$game/gamefiles.txt"
cp -u "$game/zor" "$folder/zor"
exec 9>&-
cd "$folder"
exec ./zor "$@"
