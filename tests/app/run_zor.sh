#!/bin/sh
# Runs zor from a temporary game directory under SDL's offscreen video and
# dummy audio drivers. The sdl back-end's scripted close posts the window's
# close after a second; the game must then end with status 0, having started
# in its own directory. Only the input poll of the running game hands the
# close to the window procedure, so a clean exit shows the loop ran.
# Usage: run_zor.sh ZOR FONT OBJECTS SHIPS (the sample objects and ships
# directories)
set -u
zor=$1
font=$2
objects=$3
ships=$4
game=$(mktemp -d)
elsewhere=$(mktemp -d)
trap 'rm -rf "$game" "$elsewhere"' EXIT
cp "$zor" "$game/zor"
cp "$font" "$game/font0.fon"
cp -R "$objects" "$game/objects"
cp -R "$ships" "$game/ships"
cd "$elsewhere"
# A lock directory of its own, so another zor on this machine (another run
# of the tests) does not make this one "already running".
mkdir -p "$elsewhere/run"
XDG_RUNTIME_DIR="$elsewhere/run" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZOR_SDL_CLOSE_AFTER_MS=1000 \
  "$game/zor" -df >"$elsewhere/out.txt" 2>&1
status=$?
fail() {
  echo "FAILED: $1"
  cat "$elsewhere/out.txt"
  [ -f "$game/zordbg.txt" ] && cat "$game/zordbg.txt"
  exit 1
}
[ "$status" -eq 0 ] || fail "zor ended with status $status"
[ -f "$game/zordbg.txt" ] || fail "no debug log in the program directory"
grep -q "MMX" "$game/zordbg.txt" || fail "start-up did not reach the debug sink"
[ -d "$game/savegame" ] || fail "start-up did not create the savegame directory"
echo "zor started, ran and closed with status 0"
