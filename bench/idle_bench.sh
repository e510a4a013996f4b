#!/bin/sh
# Processor time of zor idle on its title page against a bare SDL window
# (bench/reference/sdl_window.c, the anchor, woken 100 times a second as
# the menu is), measured in the same run: each round starts every program
# at once, each under an X server of its own, from one game directory
# holding the whole sample game (the entries of gamefiles.txt in the build
# directory). SETTLE_S seconds after its first frame, each program's user
# and system time (utime + stime of /proc/<pid>/stat) is read, and again
# IDLE_S seconds later; the difference over the wall time is its share of
# one core. Its X server's share is printed beside it (what a present costs
# the server). Prints every run, then the medians.
# The sound goes through SDL's disk driver into /dev/null (SDL_AUDIODRIVER
# set to dummy measures SDL's dummy driver instead).
# ZOR_PROGRAM names another zor to measure; ZOR_BEFORE names a second zor
# measured in the same rounds, reported as "before" (figures before and
# after a change at the same moments of the machine).
# Usage: idle_bench.sh [BUILD_DIR [RUNS]]   (default build/release, 3)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-3}
idle_s=${IDLE_S:-30}
settle_s=${SETTLE_S:-3}
audio=${SDL_AUDIODRIVER:-disk}
zor=${ZOR_PROGRAM:-$build/zor}
before=${ZOR_BEFORE:-}
. "$root/tests/app/zor_run.sh"
make_anchored_game "$build"
programs="zor anchor"
[ -z "$before" ] || programs="before zor anchor"
hz=$(getconf CLK_TCK)
started=
trap 'for p in $started; do kill -9 "$p" 2>/dev/null; done; rm -rf "$work"' EXIT

# cpu PID: its user and system time so far, in clock ticks.
cpu() {
  # The name in parentheses may hold spaces: the fields after it count.
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

# start NAME: NAME's X server and NAME under it, with a runtime directory
# of its own (the game's single-instance lock); keeps their process ids in
# NAME's directory ("pid", "x").
start() {
  dir="$work/$1"
  mkdir -p "$dir/run"
  chmod 700 "$dir/run"
  rm -f "$dir/display"  # the last round's server
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
  x=$!
  started="$started $x"
  i=0
  while [ ! -s "$dir/display" ]; do
    [ $i -lt 1200 ] || fail "Xvfb did not start within 60 s"
    sleep 0.05
    i=$((i + 1))
  done
  (cd "$game" && exec env DISPLAY=":$(cat "$dir/display")" XDG_RUNTIME_DIR="$dir/run" \
    SDL_AUDIODRIVER="$audio" SDL_DISKAUDIOFILE=/dev/null ZOR_SDL_REPORT_FIRST_FRAME=1 \
    "./$1" >"$dir/out.txt" 2>"$dir/err.txt") &
  p=$!
  started="$started $p"
  echo "$p" >"$dir/pid"
  echo "$x" >"$dir/x"
}

# kept NAME WHAT: what start or a reading kept in NAME's directory.
kept() { cat "$work/$1/$2"; }

# shown NAME: waits for NAME's first frame.
shown() {
  i=0
  until grep -q "first frame at" "$work/$1/err.txt" 2>/dev/null; do
    [ $i -lt 1200 ] || { cat "$work/$1/err.txt"; fail "$1: no frame within 60 s"; }
    sleep 0.05
    i=$((i + 1))
  done
}

# median NAME FIELD: the median of a field of NAME's runs.
median() {
  awk -v n="$1" -v f="$2" '$1 == n { print $f }' "$work/runs" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "program %-of-a-core its-X-server-% ($idle_s s idle, audio $audio)"
round=0
while [ "$round" -lt "$runs" ]; do
  started=
  # shellcheck disable=SC2086 # the names are words
  for name in $programs; do start "$name"; done
  # shellcheck disable=SC2086
  for name in $programs; do shown "$name"; done
  sleep "$settle_s"
  # shellcheck disable=SC2086
  for name in $programs; do
    cpu "$(kept "$name" pid)" >"$work/$name/t0"
    cpu "$(kept "$name" x)" >"$work/$name/x0"
  done
  t0=$(date +%s%3N)
  sleep "$idle_s"
  t1=$(date +%s%3N)
  # shellcheck disable=SC2086
  for name in $programs; do
    p=$(kept "$name" pid) x=$(kept "$name" x) t=$(kept "$name" t0) xt=$(kept "$name" x0)
    kill -0 "$p" 2>/dev/null || { cat "$work/$name/err.txt"; fail "$name ended while idle"; }
    awk -v n="$name" -v a="$(cpu "$p")" -v b="$t" -v xa="$(cpu "$x")" -v xb="$xt" \
      -v hz="$hz" -v ms=$((t1 - t0)) 'BEGIN {
        printf "%s %.2f %.2f\n", n, (a - b) * 100000 / hz / ms, (xa - xb) * 100000 / hz / ms }' |
      tee -a "$work/runs"
  done
  for q in $started; do kill "$q" 2>/dev/null; done
  for q in $started; do wait "$q" 2>/dev/null; done
  round=$((round + 1))
done
echo "medians of $runs runs (% of a core, program and its X server):"
# shellcheck disable=SC2086
for name in $programs; do echo "  $name $(median "$name" 2) $(median "$name" 3)"; done
