// The shell's calls into the layers above it: one struct of functions per
// boundary, which the higher layer installs (the hook table of
// docs/ARCHITECTURE.md). Until then the defaults answer as the shell alone
// would.
#pragma once

// Into the 2D toolkit: the disc prompt and the loading status bar.
struct ShellToolkitHooks {
    // Puts up the disc prompt until disc `disc` is in its drive; 0 when the
    // player cancelled it (only where `cannotCancel` is 0). Default: no
    // prompt, 0.
    int (*waitForDisc)(int disc, int cannotCancel);
    // The same until the movie directory lists `name`.
    int (*waitForMovieDisc)(int disc, int cannotCancel, const char* name);
    // Moves the loading status bar (win_statusbar_increment). Default:
    // nothing.
    void (*statusBarIncrement)(const char* name, const char* file, float fraction, int line);
};

// Null puts the defaults back.
void shellSetToolkitHooks(const ShellToolkitHooks* hooks);
const ShellToolkitHooks& shellToolkitHooks();

// Every hook of the shell back to its default (tests).
void shellHooksReset();
