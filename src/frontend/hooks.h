// The front end's calls into the game, the one layer above it, and the
// front end's functions for the layers below it.
#pragma once

// Into the game: the pause and the space view, which the conversations,
// crew messages and the history screen need.
struct FrontendGameHooks {
    // Pauses (1) or resumes (0) the game (gamePause). Default: nothing.
    void (*pause)(int on);
    // Closes the space view (gameOpen3DView (0, 0, 0, 0)). Default:
    // nothing.
    void (*closeSpaceView)();
};

// Null puts the defaults back.
void frontendSetGameHooks(const FrontendGameHooks* hooks);
const FrontendGameHooks& frontendGameHooks();
// Every hook of the front end back to its default (tests).
void frontendHooksReset();

// Installs the front end's functions into the hooks of the toolkit, the
// media layer, the ship model and the stations (joystick buttons, the info
// bar, the key dispatch and the fire keys, the credits, crew messages and
// their queue, the dialog flag word, the bridge submenu of script keys).
void frontendInstallHooks();
