#!/bin/sh
# Start-up of zor against a bare SDL window (bench/reference/sdl_window.c,
# the anchor): each is started RUNS times, alternating, each time under an
# X server of its own, from a game directory holding the whole sample game
# (the entries of gamefiles.txt in the build directory). For each run: the
# time from launch to the first frame on screen, and the resident size
# after idling IDLE_S seconds past the first frame. Prints every run, then
# the medians and the ratios zor / anchor.
# With SMAPS_DIR set, the /proc/<pid>/smaps of each program's last run is
# kept there (zor.smaps, anchor.smaps).
# ZOR_PROGRAM names another zor to measure against the same data (an
# earlier build, for figures before and after a change). ZOR_BEFORE names
# a second zor measured in the same rounds, taking turns with the first
# and the anchor (before and after a change at the same moments of the
# machine); it is reported as "before".
# Usage: startup_bench.sh [BUILD_DIR [RUNS]]   (default build/release, 7)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-7}
idle_s=${IDLE_S:-1}
zor=${ZOR_PROGRAM:-$build/zor}
before=${ZOR_BEFORE:-}
. "$root/tests/app/zor_run.sh"
make_anchored_game "$build"

# run_one NAME PROGRAM: one start under a fresh X server; appends
# "NAME MS KB" to $work/runs.
run_one() {
  start_xvfb
  start=$(date +%s%3N)
  (cd "$game" && exec env DISPLAY="$display" XDG_RUNTIME_DIR="$work/run" \
    ZOR_SDL_REPORT_FIRST_FRAME=1 ZOR_SDL_CLOSE_AFTER_MS=$((idle_s * 1000 + 5000)) \
    "./$2" >"$work/out.txt" 2>"$work/err.txt") &
  pid=$!
  wait_first_frame
  shown=
  while [ -z "$shown" ]; do  # the line may be half written yet
    shown=$(sed -n 's/.*first frame at \([0-9]*\) ms.*/\1/p' "$work/err.txt" | head -n 1)
  done
  sleep "$idle_s"
  rss=$(sed -n 's/^VmRSS:[^0-9]*\([0-9]*\) kB/\1/p' "/proc/$pid/status")
  [ -z "${SMAPS_DIR:-}" ] || cp "/proc/$pid/smaps" "$SMAPS_DIR/$1.smaps"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  xpid=
  rm -f "$work/display"
  echo "$1 $((shown - start)) $rss" | tee -a "$work/runs"
}

# median NAME FIELD: the median of a field of NAME's runs.
median() {
  awk -v n="$1" -v f="$2" '$1 == n { print $f }' "$work/runs" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "program ms-to-first-frame kB-resident-idle"
programs="zor anchor"
[ -z "$before" ] || programs="before zor anchor"
round=0
while [ $round -lt "$runs" ]; do
  # Each round starts with the next program, so that none is always first.
  # shellcheck disable=SC2086 # the names are words
  set -- $programs
  first=$((round % $#))
  k=0
  head=
  rest=
  for name in "$@"; do
    if [ $k -lt $first ]; then rest="$rest $name"; else head="$head $name"; fi
    k=$((k + 1))
  done
  for name in $head $rest; do run_one "$name" "$name"; done
  round=$((round + 1))
done
zms=$(median zor 2)
zkb=$(median zor 3)
ams=$(median anchor 2)
akb=$(median anchor 3)
echo "medians of $runs runs: zor $zms ms, $zkb kB; anchor $ams ms, $akb kB"
awk -v zms="$zms" -v ams="$ams" -v zkb="$zkb" -v akb="$akb" 'BEGIN {
  printf "ratios zor / anchor: first frame %.2f, resident %.2f\n", zms / ams, zkb / akb }'
if [ -n "$before" ]; then
  bms=$(median before 2)
  bkb=$(median before 3)
  echo "medians of $runs runs: before $bms ms, $bkb kB"
  awk -v bms="$bms" -v ams="$ams" -v bkb="$bkb" -v akb="$akb" 'BEGIN {
    printf "ratios before / anchor: first frame %.2f, resident %.2f\n", bms / ams, bkb / akb }'
fi
