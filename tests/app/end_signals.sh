#!/bin/sh
# SIGTERM and SIGINT end the game as its quit does: each sent while the
# game shows its title page (SDL's offscreen video and dummy audio
# drivers), SIGTERM in flight and SIGINT in the menu opened over the flight
# (under an X server of the test's own, played with xdotool; skipped
# without Xvfb or xdotool), each ends it with status 0 after every module has closed: the settings
# written ("joystick = -1" joins "options.cfg"), no file left half
# written, the request noted in the debug log.
# Usage: end_signals.sh ZOR DATA... (files and directories copied into the
# game directory).
set -u
zor=$1
shift
. "$(dirname "$0")/zor_run.sh"
zor_args=-df

# ended_on_request PLACE SIGNAL: sends the signal, waits for the end and
# checks it.
ended_on_request() {
  kill -s "$2" "$pid"
  wait_end
  [ "$status" -eq 0 ] || fail "$1, SIG$2: zor ended with status $status"
  grep -q "^joystick = -1" "$game/options.cfg" || fail "$1, SIG$2: the settings were not written"
  grep -q "^efxvolume" "$game/options.cfg" || fail "$1, SIG$2: the settings lost a line"
  left=$(find "$game" -name '*.new')
  [ -z "$left" ] || fail "$1, SIG$2: a file was left half written: $left"
  grep -q "Ending on request" "$game/zordbg.txt" || fail "$1, SIG$2: not ended on request"
  echo "$1: SIG$2 ended zor with status 0 and its settings written"
}

for signal in TERM INT; do
  rm -rf "$game"
  make_game "$@"
  start_zor SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  wait_first_frame
  ended_on_request "title page" "$signal"
done

if ! command -v Xvfb >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1; then
  echo "Xvfb or xdotool is not installed: the signals in flight were not sent"
  exit 0
fi

# The pixel of the root window at X Y as "R G B" (decimal), from the
# screen's dump (a TrueColor Xvfb screen, least significant byte first).
header_word() { od -An -tu4 --endian=big -j"$1" -N4 "$work/screen.xwd" | tr -d ' '; }
pixel() {
  xwd -root -silent -display "$display" >"$work/screen.xwd" 2>/dev/null || { echo "0 0 0"; return; }
  at=$(($(header_word 0) + $(header_word 76) * 12 + $2 * $(header_word 48) + $1 * $(header_word 44) / 8))
  od -An -tu1 -j"$at" -N3 "$work/screen.xwd" | awk '{print $3, $2, $1}'
}

# open_menu: Escape until the menu's buttons (green) stand at the right of
# the window at X Y, where the flight shows space or the sun (a flight just
# begun may not take the key yet).
open_menu() {
  left=$1
  top=$2
  i=0
  while :; do
    # shellcheck disable=SC2046 # the three numbers are words
    set -- $(pixel $((left + 470)) $((top + 111)))
    [ "$1" -lt 128 ] && [ "$2" -gt 192 ] && return
    [ $((i % 10)) -eq 0 ] && DISPLAY="$display" xdotool key Escape
    [ $i -lt 120 ] || fail "no menu over the flight within 60 s"
    kill -0 "$pid" 2>/dev/null || fail "zor ended before its menu"
    sleep 0.5
    i=$((i + 1))
  done
}

# fly: "Fly" from the title page, until the flight draws (its textures
# load). The window takes the focus; the pointer, moved far up and left,
# stands at the screen's corner (the game reads relative motion), then goes
# to "Missions"; the list's first row ("Fly") is taken with Down. A title
# page not yet taking input is played again.
fly() {
  window=$(DISPLAY="$display" xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  [ -n "$window" ] || fail "no window"
  eval "$(DISPLAY="$display" xdotool getwindowgeometry --shell "$window")"
  i=0
  until grep -q "Loading Texture" "$game/zordbg.txt" 2>/dev/null; do
    if [ $((i % 300)) -eq 0 ]; then
      DISPLAY="$display" xdotool windowfocus --sync "$window"
      DISPLAY="$display" xdotool mousemove_relative -- -2000 -2000
      sleep 0.2
      DISPLAY="$display" xdotool mousemove_relative -- 520 178
      sleep 0.2
      DISPLAY="$display" xdotool click 1
      sleep 0.3
      DISPLAY="$display" xdotool mousemove_relative -- -390 42
      sleep 0.2
      DISPLAY="$display" xdotool key Down
    fi
    [ $i -lt 2400 ] || fail "no flight within 120 s"
    kill -0 "$pid" 2>/dev/null || fail "zor ended before the flight"
    sleep 0.05
    i=$((i + 1))
  done
}

start_xvfb
for case in "flight TERM" "menu INT"; do
  place=${case% *}
  rm -rf "$game"
  make_game "$@"
  start_zor DISPLAY="$display" SDL_AUDIODRIVER=dummy
  wait_first_frame
  fly
  [ "$place" = menu ] && open_menu "$X" "$Y"
  ended_on_request "$place" "${case#* }"
done
exit 0
