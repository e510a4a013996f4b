#!/bin/sh
# scripts/play.sh and scripts/second_player.sh started at the same moment
# set the build up one after the other, not both at once in one build
# folder: over a copy of the scripts, with cmake and the package query
# replaced by stand-ins that note an overlap, and zor by a stand-in.
# Usage: setup_once_test.sh SCRIPTS_DIR
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/repo/scripts" "$dir/bin"
cp "$1/play.sh" "$1/second_player.sh" "$1/deps.sh" "$dir/repo/scripts/"
cat >"$dir/bin/dpkg-query" <<'STUB'
#!/bin/sh
printf 'install ok installed'
STUB
# Each cmake step holds the build a while; two at once leave a mark.
cat >"$dir/bin/cmake" <<STUB
#!/bin/sh
if ! mkdir "$dir/busy" 2>/dev/null; then touch "$dir/overlap"; exit 1; fi
sleep 1
mkdir -p build/release
printf '#!/bin/sh\nexit 0\n' >build/release/zor
chmod +x build/release/zor
: >build/release/gamefiles.txt
rmdir "$dir/busy"
STUB
chmod +x "$dir/bin/dpkg-query" "$dir/bin/cmake"
PATH="$dir/bin:$PATH"
export PATH
bash "$dir/repo/scripts/play.sh" >"$dir/first.out" 2>&1 &
first=$!
bash "$dir/repo/scripts/second_player.sh" >"$dir/second.out" 2>&1 &
second=$!
failures=0
wait "$first" || { echo "FAILED: play.sh ended with an error"; cat "$dir/first.out"; failures=$((failures + 1)); }
wait "$second" || { echo "FAILED: second_player.sh ended with an error"; cat "$dir/second.out"; failures=$((failures + 1)); }
[ -e "$dir/overlap" ] && { echo "FAILED: the two set-ups ran at once"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "setup: one set-up at a time"
exit "$failures"
