#!/bin/sh
# SIGTERM and SIGINT end the game as its quit does: sent while the game
# shows its title page (SDL's offscreen video and dummy audio drivers),
# each ends it with status 0 after every module has closed: the settings
# written ("joystick = -1" joins "options.cfg"), no file left half
# written, the request noted in the debug log.
# Usage: end_signals.sh ZOR DATA... (files and directories copied into the
# game directory).
set -u
zor=$1
shift
. "$(dirname "$0")/zor_run.sh"
zor_args=-df
for signal in TERM INT; do
  rm -rf "$game"
  make_game "$@"
  start_zor SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  wait_first_frame
  kill -s "$signal" "$pid"
  wait_end
  [ "$status" -eq 0 ] || fail "SIG$signal: zor ended with status $status"
  grep -q "^joystick = -1" "$game/options.cfg" || fail "SIG$signal: the settings were not written"
  grep -q "^efxvolume" "$game/options.cfg" || fail "SIG$signal: the settings lost a line"
  left=$(find "$game" -name '*.new')
  [ -z "$left" ] || fail "SIG$signal: a file was left half written: $left"
  grep -q "Ending on request" "$game/zordbg.txt" || fail "SIG$signal: not ended on request"
  echo "SIG$signal ended zor with status 0 and its settings written"
done
exit 0
