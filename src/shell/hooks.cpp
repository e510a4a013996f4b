/*
 * Keeps the two tables of function pointers through which the shell calls the layers above it.
 * Both start as copies of defaults that do nothing, so a caller can call through a table before
 * anything is installed.
 */
#include "shell/hooks.h"

namespace {

int noDiscPrompt(int /*disc*/, int /*cannotCancel*/) { return 0; }
int noMovieDiscPrompt(int /*disc*/, int /*cannotCancel*/, const char* /*name*/) { return 0; }
void noStatusBar(const char* /*name*/, const char* /*file*/, float /*fraction*/, int /*line*/) {}

constexpr ShellToolkitHooks kToolkitDefaults = {.waitForDisc = noDiscPrompt,
                                                .waitForMovieDisc = noMovieDiscPrompt,
                                                .statusBarIncrement = noStatusBar};

ShellToolkitHooks g_toolkit = kToolkitDefaults;

void noMovieVolume(int /*volume*/) {}
void noAIDifficulty(int /*level*/) {}

constexpr ShellFrontendHooks kFrontendDefaults = {.setMovieVolume = noMovieVolume,
                                                  .setAIDifficulty = noAIDifficulty};

ShellFrontendHooks g_frontend = kFrontendDefaults;

}  // namespace

// The struct is copied, so the caller's own need not outlive the call. It replaces the table
// whole: a member left null is not filled from the defaults.
void shellSetToolkitHooks(const ShellToolkitHooks* hooks) {
    g_toolkit = hooks ? *hooks : kToolkitDefaults;
}
const ShellToolkitHooks& shellToolkitHooks() { return g_toolkit; }

void shellSetFrontendHooks(const ShellFrontendHooks* hooks) {
    g_frontend = hooks ? *hooks : kFrontendDefaults;
}
const ShellFrontendHooks& shellFrontendHooks() { return g_frontend; }

void shellHooksReset() {
    shellSetToolkitHooks(nullptr);
    shellSetFrontendHooks(nullptr);
}
