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

// Into the front end, which owns the options: what a changed setting
// reaches above the shell.
struct ShellFrontendHooks {
    // The movie sound follows the effects volume, 0 to 32767
    // (movieSetVolume). Default: nothing.
    void (*setMovieVolume)(int volume);
    // The AI's difficulty, 0 to 2 (SetAIDifficulty). Default: nothing.
    void (*setAIDifficulty)(int level);
};

// Null puts the defaults back.
void shellSetToolkitHooks(const ShellToolkitHooks* hooks);
const ShellToolkitHooks& shellToolkitHooks();
void shellSetFrontendHooks(const ShellFrontendHooks* hooks);
const ShellFrontendHooks& shellFrontendHooks();

// Every hook of the shell back to its default (tests).
void shellHooksReset();
