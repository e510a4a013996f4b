#!/bin/sh
# Starts zor as a new user would, under an X server of its own (Xvfb), from
# a temporary game directory: the default settings, no video driver chosen.
# Checks that a frame appears, that no GL library is mapped, and that the
# game ends with status 0 when its window is closed; prints the time from
# launch to the first frame and the resident size while the game idles at
# its title page. The time is a figure only (it depends on the machine's
# load); with FIRST_FRAME_MAX_KB set the resident size is checked (a build
# without sanitizers: they make the process far bigger). Without Xvfb the
# test is skipped (status 77).
# Usage: first_frame.sh ZOR DATA... (files and directories copied into the
# game directory).
set -u
zor=$1
shift
max_kb=${FIRST_FRAME_MAX_KB:-}
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed: skipped"; exit 77; }
work=$(mktemp -d)
game="$work/game"
mkdir "$game"
xpid=
trap '[ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$work"' EXIT
cp "$zor" "$game/zor"
for data in "$@"; do cp -R "$data" "$game/"; done
fail() {
  echo "FAILED: $1"
  cat "$work/err.txt" 2>/dev/null
  exit 1
}
# The X server picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xpid=$!
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=":$(cat "$work/display")"
# The user's own runtime directory: the single-instance locks of other
# copies of the game (other tests) are not this one's.
mkdir -m 700 "$work/run"
cd "$game" || exit 1
start=$(date +%s%3N)
env DISPLAY="$display" XDG_RUNTIME_DIR="$work/run" ZOR_SDL_REPORT_FIRST_FRAME=1 ZOR_SDL_CLOSE_AFTER_MS=2500 \
  ./zor >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
i=0
until grep -q "first frame at" "$work/err.txt" 2>/dev/null; do
  [ $i -lt 1200 ] || fail "no frame within 60 s"
  kill -0 "$pid" 2>/dev/null || fail "zor ended before its first frame"
  sleep 0.05
  i=$((i + 1))
done
shown=$(sed -n 's/.*first frame at \([0-9]*\) ms.*/\1/p' "$work/err.txt" | head -n 1)
elapsed=$((shown - start))
# Idle at the title page for a while, then look at the process.
sleep 1
rss=$(sed -n 's/^VmRSS:[^0-9]*\([0-9]*\) kB/\1/p' "/proc/$pid/status")
gl=$(grep -E 'libGL|libEGL|libLLVM|_dri\.so|libgallium' "/proc/$pid/maps" | head -n 1)
wait "$pid"
status=$?
echo "first frame after $elapsed ms; resident while idle: $rss kB"
[ -z "$gl" ] || fail "a GL library is loaded: $gl"
[ "$status" -eq 0 ] || fail "zor ended with status $status"
if [ -n "$max_kb" ] && [ "$rss" -gt "$max_kb" ]; then fail "$rss kB resident (limit $max_kb)"; fi
exit 0
