// The front end's full-screen screens (dialog movies and pictures, the
// history screen) take the one interface state of the stations as a
// station does and give it back the same way.
#pragma once

struct ShipRecord;

// The window the full-screen screens draw in.
constexpr const char* kFullscreenWindow = "fullscreen";

// For the ship (null: no ship, its steps are skipped): closes the info
// bar, makes the window current, pushes a bridge-screen level on the ship,
// registers the stations' died and delete callbacks, clears the abort
// flag, makes the ship the interface ship, turns the fire keys off, clears
// the bridge-after-warp flag (and sets the active flag when asked); then
// closes the space view, makes no view current, deletes the window's
// regions and pushes the palette.
void fullscreenTake(ShipRecord* ship, const char* window, bool setActive);
// Gives it back: unless the screen was aborted, pops the palette and the
// ship's screen level; clears the active flag and closes the info bar;
// unless aborted, the bridge comes back after the warp (when the ship
// warps) or at once with the game palette; the callbacks go, the abort
// flag and the interface ship are cleared, the fire keys work again.
// With `lostWhenDying`, a ship being destroyed gets no bridge: the
// framework's ship-lost flag is set instead.
void fullscreenRelease(ShipRecord* ship, bool lostWhenDying = false);
