// The game's functions for the layers below it, and the wiring of every
// layer's hooks.
#pragma once

// Installs the game's functions into the hooks of the media layer (whether
// space flight runs), of the ship model (the pause, space flight, the
// station screens) and of the front end (space flight, the quit flag,
// joystick steering, the pause, the space view).
void gameInstallHooks();
// Installs every layer's functions into the hooks of the layers below it,
// lowest first, as the game runs them.
void installLayerHooks();
