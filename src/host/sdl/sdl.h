// The SDL back-end: the real clock, process services with message boxes,
// and (as later devices arrive) the window, audio, input and joystick.
// Only files in this folder include SDL headers.
#pragma once

namespace host::sdl {

// Starts SDL's timer and installs the SDL devices. Returns false when SDL
// cannot start at all.
bool install();
void uninstall();

}  // namespace host::sdl
