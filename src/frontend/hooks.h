// The front end's functions for the layers below it.
#pragma once

// Installs the front end's functions into the hooks of the toolkit, the
// media layer, the ship model and the stations (joystick buttons, the info
// bar, the key dispatch and the fire keys, the credits, crew messages and
// their queue, the bridge submenu of script keys).
void frontendInstallHooks();
