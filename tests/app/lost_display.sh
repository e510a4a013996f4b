#!/bin/sh
# The game under an X server of its own (Xvfb) that stops while the game
# shows its title page: the game must end of its own accord, with a line
# on standard error and status 1, not spin in the X library nor wait for
# a signal. Without Xvfb the test is skipped (status 77).
# Usage: lost_display.sh ZOR DATA... (files and directories copied into the
# game directory).
set -u
zor=$1
shift
. "$(dirname "$0")/zor_run.sh"
require_xvfb
make_game "$@"
start_xvfb
start_zor DISPLAY="$display" SDL_AUDIODRIVER=dummy
wait_first_frame
kill "$xpid"
wait "$xpid" 2>/dev/null
xpid=
wait_end
[ "$status" -eq 1 ] || fail "zor ended with status $status"
grep -q "the connection to the display was lost" "$work/err.txt" || fail "no line on the lost display"
echo "zor ended with status 1 when its display went"
exit 0
