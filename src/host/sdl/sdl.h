// The SDL back-end: the real clock, process services with message boxes,
// and (as later devices arrive) the window, audio, input and joystick.
// Only files in this folder include SDL headers.
#pragma once

namespace host::sdl {

// Starts SDL's timer and installs the SDL devices. Returns false when SDL
// cannot start at all.
bool install();
void uninstall();

// Whether the window's display is up and not lost (sdl_display.h).
bool displayUsable();

// The PC set-1 code (plus 0x80 for extended keys) of a key given by its
// SDL scancode (the key's USB usage number); 0 for keys without one.
unsigned char setOneCode(int sdlScancode);

}  // namespace host::sdl
