// The front end's functions for the layers below it.
#pragma once

// Installs the front end's functions into the hooks of the toolkit, the
// media layer and the ship model (joystick buttons, the info bar, the key
// dispatch, the credits, crew messages and their queue).
void frontendInstallHooks();
