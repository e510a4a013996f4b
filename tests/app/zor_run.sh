# Sourced by the tests that start zor as a player would: a temporary game
# directory with the program and its data, an X server of the test's own,
# the game started in the background and its first frame awaited. Waits
# are generous (a minute each), so that a loaded machine never fails a
# test; they only keep a broken game from hanging the test.
# The test sets $zor and passes its data to make_game; fail() prints the
# game's standard error.

work=$(mktemp -d)
game="$work/game"
xpid=
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $1"
  cat "$work/err.txt" 2>/dev/null
  exit 1
}

# make_game DATA...: the game directory with zor and the data (files and
# directories copied into it); a runtime directory of the game's own, so
# the single-instance locks of other copies of the game (other tests) are
# not this one's.
make_game() {
  mkdir -p "$game" "$work/run"
  chmod 700 "$work/run"
  cp "$zor" "$game/zor"
  for data in "$@"; do cp -R "$data" "$game/"; done
}

# make_anchored_game BUILD: the game directory of a comparison against the
# bare SDL window of the build (bench/reference/sdl_window.c): the whole
# sample game (the entries of BUILD/gamefiles.txt), $zor, the anchor as
# "anchor" and, when $before names an older zor, that as "before". Ends
# the script when a program is missing; skips it without Xvfb.
make_anchored_game() {
  anchor=$1/bench/bench_sdl_window
  [ -x "$zor" ] || { echo "no $zor: build the release preset first"; exit 1; }
  [ -z "${before:-}" ] || [ -x "$before" ] || { echo "no $before"; exit 1; }
  [ -x "$anchor" ] || { echo "no $anchor: build the release preset first"; exit 1; }
  require_xvfb
  entries=$(sed "s|^|$1/|" "$1/gamefiles.txt")
  # shellcheck disable=SC2086 # one path per line, none with spaces
  make_game $entries
  cp "$anchor" "$game/anchor"
  [ -z "${before:-}" ] || cp "$before" "$game/before"
}

# require_xvfb: skips the test (status 77) without Xvfb.
require_xvfb() {
  command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed: skipped"; exit 77; }
}

# start_xvfb: an X server on a free display; sets $display and $xpid.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xpid=$!
  i=0
  while [ ! -s "$work/display" ]; do
    [ $i -lt 1200 ] || fail "Xvfb did not start within 60 s"
    kill -0 "$xpid" 2>/dev/null || fail "Xvfb ended before it started"
    sleep 0.05
    i=$((i + 1))
  done
  display=":$(cat "$work/display")"
}

# start_zor [VARIABLE=VALUE...]: zor from its game directory, with the
# environment given and the switches of $zor_args, reporting its first
# frame; sets $pid.
zor_args=
start_zor() {
  # Emptied before the start: wait_first_frame must not read the report of
  # a game started before this one.
  : >"$work/out.txt"
  : >"$work/err.txt"
  # shellcheck disable=SC2086 # the switches are words
  (cd "$game" && exec env XDG_RUNTIME_DIR="$work/run" ZOR_SDL_REPORT_FIRST_FRAME=1 "$@" ./zor \
    $zor_args >"$work/out.txt" 2>"$work/err.txt") &
  pid=$!
}

# wait_first_frame: until zor reports its first frame.
wait_first_frame() {
  i=0
  until grep -q "first frame at" "$work/err.txt" 2>/dev/null; do
    [ $i -lt 1200 ] || fail "no frame within 60 s"
    kill -0 "$pid" 2>/dev/null || fail "zor ended before its first frame"
    sleep 0.05
    i=$((i + 1))
  done
}

# wait_end: until zor ends; sets $status.
wait_end() {
  i=0
  while kill -0 "$pid" 2>/dev/null; do
    [ $i -lt 1200 ] || fail "zor did not end within 60 s"
    sleep 0.05
    i=$((i + 1))
  done
  wait "$pid"
  status=$?
  pid=
}
