// The front end's functions for the layers below it.
#pragma once

// Installs the front end's functions into the hooks of the toolkit and of
// the media layer (joystick buttons, the info bar, the key dispatch, the
// credits, the crew-message queue).
void frontendInstallHooks();
