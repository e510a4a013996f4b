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
. "$(dirname "$0")/zor_run.sh"
require_xvfb
make_game "$@"
start_xvfb
start=$(date +%s%3N)
start_zor DISPLAY="$display" ZOR_SDL_CLOSE_AFTER_MS=2500
wait_first_frame
shown=$(sed -n 's/.*first frame at \([0-9]*\) ms.*/\1/p' "$work/err.txt" | head -n 1)
elapsed=$((shown - start))
# Idle at the title page for a while, then look at the process.
sleep 1
rss=$(sed -n 's/^VmRSS:[^0-9]*\([0-9]*\) kB/\1/p' "/proc/$pid/status")
gl=$(grep -E 'libGL|libEGL|libLLVM|_dri\.so|libgallium' "/proc/$pid/maps" | head -n 1)
wait_end
echo "first frame after $elapsed ms; resident while idle: $rss kB"
[ -z "$gl" ] || fail "a GL library is loaded: $gl"
[ "$status" -eq 0 ] || fail "zor ended with status $status"
if [ -n "$max_kb" ] && [ "$rss" -gt "$max_kb" ]; then fail "$rss kB resident (limit $max_kb)"; fi
exit 0
