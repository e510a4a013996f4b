#!/bin/sh
# Writes the list of zor's functions that run from launch to its idle
# title page (src/app/startup_order.txt), which the release build's linker
# places side by side at the start of the code: the pages the idle game
# touches are then few and together, and the rest of the code stays on
# disk. The list comes from two starts under callgrind (valgrind), under an
# X server of its own, from a game directory holding the whole sample game,
# the counts taken after it has idled IDLE_S seconds (default 30: under
# callgrind the game runs some thirty times slower, so this is about the
# first second of the idle page, the sound's mixing included) past its
# first frame. Mangled names, one a line, sorted. A name that no longer
# exists is ignored by the linker; a function missing from the list is
# only placed with the rest.
# Run it after changes to what start-up runs, on a release build:
#   sh scripts/startup_order.sh build/release
# Usage: startup_order.sh [BUILD_DIR [OUTPUT]]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
out=${2:-$root/src/app/startup_order.txt}
idle_s=${IDLE_S:-30}
zor=$build/zor
[ -x "$zor" ] || { echo "no $zor: build the release preset first"; exit 1; }
command -v valgrind >/dev/null 2>&1 || { echo "valgrind is not installed"; exit 1; }
. "$root/tests/app/zor_run.sh"
require_xvfb
entries=$(sed "s|^|$build/|" "$build/gamefiles.txt")
# shellcheck disable=SC2086 # one path per line, none with spaces
make_game $entries
start_xvfb
# Two starts in the same game directory: the first writes the files a new
# game directory lacks (the ships' attack files), the second reads them, as
# every later start does; the functions of both are listed.
profile_start() {
  (cd "$game" && exec env DISPLAY="$display" XDG_RUNTIME_DIR="$work/run" \
    ZOR_SDL_REPORT_FIRST_FRAME=1 valgrind --tool=callgrind --demangle=no \
    --callgrind-out-file="$work/callgrind-$1.out" ./zor >"$work/out.txt" 2>"$work/err.txt") &
  pid=$!
  wait_first_frame
  sleep "$idle_s"
  callgrind_control --dump=idle "$pid" >/dev/null 2>&1 || fail "callgrind_control could not reach zor"
  kill -TERM "$pid"  # SDL turns it into a request to quit
  wait_end
  for profile in "$work"/callgrind-"$1".out.*; do break; done  # the dump's file
  [ -s "$profile" ] || fail "callgrind wrote no profile"
  cp "$profile" "$work/profile-$1"
}
profile_start first
profile_start again
# Every function with costs of its own in the program's object, in either profile ("fn=" after
# "ob=", both with callgrind's name compression: "(id) name" the first
# time, "(id)" after).
awk -v prog="$game/zor" '
  function named(line, table,    id, rest) {
    id = line; sub(/\).*/, "", id); sub(/^\(/, "", id)
    rest = line; sub(/^\([0-9]+\) ?/, "", rest)
    if (rest != "") table[id] = rest
    return table[id]
  }
  FNR == 1 { delete objs; delete fns; ob = "" }  # each profile names its own
  /^ob=/ { ob = named(substr($0, 4), objs); next }
  /^fn=/ { fn = named(substr($0, 4), fns); if (ob == prog) keep[fn] = 1; next }
  /^c?fl=|^f[ie]=|^cfi=|^cfn=|^cob=/ {
    # names defined in passing, for later references
    key = $0; sub(/=.*/, "", key); v = substr($0, length(key) + 2)
    if (key == "cfn") named(v, fns); else if (key == "cob") named(v, objs)
    next
  }
  END { for (f in keep) print f }
' "$work/profile-first" "$work/profile-again" | sed "s/'[0-9]*$//" | grep '^_Z\|^[A-Za-z_][A-Za-z0-9_.]*$' >"$work/names"
# What runs only when a frame leaves time to spare, which it never does
# under callgrind: the wait for input of the SDL back-end's clock.
echo '_ZN4host3sdl12_GLOBAL__N_18SdlClock12waitForInputEj' >>"$work/names"
sort -u "$work/names" >"$out"
echo "$(wc -l <"$out") functions written to $out"
