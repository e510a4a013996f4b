/*
 * Holds the table of front-end functions that toolkit code calls through toolkitFrontendHooks, and
 * hands the toolkit's own functions to the shell and media layers. The table starts out with
 * do-nothing defaults, so callers such as the message history need no null checks.
 */
#include "toolkit/hooks.h"

#include "media/hooks.h"
#include "shell/hooks.h"
#include "toolkit/discprompt.h"
#include "toolkit/winoutput.h"
#include "toolkit/wintext.h"

namespace {

void noButtons(int /*joystick*/, int* buttons) {
    if (buttons) *buttons = 0;
}
void noInfobar() {}
void noKeyDispatch(int /*enable*/) {}
void noCredits(int /*time*/, const char* /*pictures*/, const char* /*text*/, const char* /*list*/,
               int /*mode*/) {}

constexpr ToolkitFrontendHooks kFrontendDefaults = {.joystickButtons = noButtons,
                                                    .showInfobar = noInfobar,
                                                    .enableKeyDispatch = noKeyDispatch,
                                                    .runCredits = noCredits};

ToolkitFrontendHooks g_frontend = kFrontendDefaults;

int discPrompt(int disc, int cannotCancel) {
    return waitForDisc(disc, cannotCancel, discPollCallback, nullptr);
}
int movieDiscPrompt(int disc, int cannotCancel, const char* name) {
    return waitForDisc(disc, cannotCancel, moviePollCallback, name);
}

}  // namespace

// The struct is copied, so the caller's may go away afterwards. Its members are taken as they are:
// every one must be set, because callers invoke them unchecked.
void toolkitSetFrontendHooks(const ToolkitFrontendHooks* hooks) {
    g_frontend = hooks ? *hooks : kFrontendDefaults;
}
const ToolkitFrontendHooks& toolkitFrontendHooks() { return g_frontend; }

// The shell and media tables filled by toolkitInstallHooks are left as they are.
void toolkitHooksReset() { toolkitSetFrontendHooks(nullptr); }

void toolkitInstallHooks() {
    // Static storage keeps the tables valid after this function returns, however long the
    // receivers hold the pointers.
    static constexpr ShellToolkitHooks kShell = {.waitForDisc = discPrompt,
                                                 .waitForMovieDisc = movieDiscPrompt,
                                                 .statusBarIncrement = win_statusbar_increment};
    static constexpr MediaToolkitHooks kMedia = {.printRect = windowPrintRect};
    shellSetToolkitHooks(&kShell);
    mediaSetToolkitHooks(&kMedia);
}
