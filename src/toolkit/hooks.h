// The 2D toolkit's calls into the layers above it, one struct of functions
// per boundary, which the higher layer installs (the hook table of
// docs/ARCHITECTURE.md); until then the defaults answer as the toolkit
// alone would. Also the toolkit's own functions for the layers below it.
#pragma once

// Into the front end: joystick buttons for the controls, the info bar of
// the message history, the key dispatch around the loading status bar,
// the credits screen.
struct ToolkitFrontendHooks {
    // Joystick 0's or 1's button word (bit k: button k; joystickGetRawPosition).
    // Default: 0, no buttons.
    void (*joystickButtons)(int joystick, int* buttons);
    // Redraws the info bar (infobarShow). Default: nothing.
    void (*showInfobar)();
    // Lets the key handlers run (1) or holds them back (0;
    // keyEnableDispatch). Default: nothing.
    void (*enableKeyDispatch)(int enable);
    // Runs the modal credits screen (creditsRun). Default: nothing.
    void (*runCredits)(int time, const char* pictures, const char* text, const char* list,
                       int mode);
};

// Null puts the defaults back.
void toolkitSetFrontendHooks(const ToolkitFrontendHooks* hooks);
const ToolkitFrontendHooks& toolkitFrontendHooks();

// Every hook of the toolkit back to its default (tests).
void toolkitHooksReset();

// Installs the toolkit's functions into the hooks of the shell and of the
// media layer (the disc prompt, the loading status bar, the subtitles'
// text).
void toolkitInstallHooks();
