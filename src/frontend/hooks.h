// The front end's calls into the game above it, one struct of functions
// which the game installs (the hook table of docs/ARCHITECTURE.md); until
// then the defaults answer as the front end alone would. Also the front
// end's own functions for the layers below it.
#pragma once

// Into the game: space flight, the quit flag, joystick steering, the pause,
// the space view (the keys, the conversations, crew messages, the history
// screen and the options pages) and the check of a saved game (the load
// page).
struct FrontendGameHooks {
    // Whether space flight runs (gameInSpace). Default: 0.
    int (*inSpace)();
    // Enters and leaves space flight (gameEnterSpace, gameLeaveSpace).
    // Default: nothing.
    void (*enterSpace)();
    void (*leaveSpace)();
    // Ends the main loop (gameQuit). Default: nothing.
    void (*quit)();
    // Whether joystick steering is on (gameJoystickEnabled). Default: 0.
    int (*joystickEnabled)();
    // Pauses (1) or resumes (0) the game (gamePause). Default: nothing.
    void (*pause)(int on);
    // Closes the space view (gameOpen3DView (0, 0, 0, 0)). Default:
    // nothing.
    void (*closeSpaceView)();
    // Switches joystick steering over for the joystick, calibrating an
    // uncalibrated one first (gameToggleJoystick). Default: nothing.
    void (*toggleJoystick)(int joystick);
    // Whether the saved game of a slot may load, a refused one logged with
    // its reason (savedGameSlotLoadable). Default: 1 (the front end alone
    // reads no saved game; the script's load procedure decides).
    int (*savedGameLoadable)(int slot);
};

// Null puts the defaults back.
void frontendSetGameHooks(const FrontendGameHooks* hooks);
const FrontendGameHooks& frontendGameHooks();

// Every hook of the front end back to its default (tests).
void frontendHooksReset();

// Installs the front end's functions into the hooks of the shell, the
// toolkit, the media layer, the ship model and the stations (the movie
// volume and the AI difficulty of the settings, joystick buttons, the info
// bar, the key dispatch and the fire keys, the credits, crew messages and
// their queue, the dialog flag word, the key lists and the bridge submenu
// of script keys).
void frontendInstallHooks();
