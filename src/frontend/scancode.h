// Between key codes and scan codes. The ASCII key lists are indexed by the
// key code that the keyboard layout (or the controls) produce, the DIRECT
// and SHIFT lists by the scan code of the physical key (frontend/key.h):
// a2s gives the scan code of a key code, s2a one key code that stands for
// a scan code, from a table built once at start from a2s (so it reflects
// the layout current then).
#pragma once

// The scan code of a key code: fixed for the game's own codes (cursor
// keys, the numeric keypad 512-526, Alt 527, Ctrl 528, joystick buttons
// 1-4 529-532 to 256-259), otherwise the row of the current layout's table
// that holds the code; -1 when none does (the hat 533-536, buttons 5-8
// 537-540, characters the layout does not produce).
int a2s(int code);
// The key code that stands for a scan code: its unshifted character for a
// printable key, the game's own code for the keypad and cursor keys, 0 for
// a scan code that no key code reaches (and for one outside the table).
// Each call writes the pair and the result's scan code to the debug
// channel.
int s2a(int scan);

// Builds the s2a table (at the key-function table's start) and frees it.
void scanCodeInit();
void scanCodeShutdown();
