/*
 * Keeps one live hook table per boundary, each starting as a copy of its defaults. The setters
 * replace a whole table and the getters return references to the live ones, so a later set shows
 * through a reference already held.
 */
#include "media/hooks.h"

#include "shell/config.h"

namespace {

int noPrint(int /*windowId*/, const char* /*text*/, int /*width*/, int /*height*/, int /*x*/,
            int /*y*/, u32 /*flags*/, int /*justification*/) {
    return 0;
}
void noQueue() {}
u32 configuredDialogFlags() { return configTarget().dialogFlags(); }
int notInSpace() { return 0; }

constexpr MediaToolkitHooks kToolkitDefaults = {.printRect = noPrint};
constexpr MediaFrontendHooks kFrontendDefaults = {.messageQueueStep = noQueue,
                                                  .dialogFlags = configuredDialogFlags};
constexpr MediaGameHooks kGameDefaults = {.inSpace = notInSpace};

MediaToolkitHooks g_toolkit = kToolkitDefaults;
MediaFrontendHooks g_frontend = kFrontendDefaults;
MediaGameHooks g_game = kGameDefaults;

}  // namespace

// The struct is copied, so the caller's own may go away afterwards. A member left null is
// installed as null, not filled in from the defaults.
void mediaSetToolkitHooks(const MediaToolkitHooks* hooks) {
    g_toolkit = hooks ? *hooks : kToolkitDefaults;
}
void mediaSetFrontendHooks(const MediaFrontendHooks* hooks) {
    g_frontend = hooks ? *hooks : kFrontendDefaults;
}
void mediaSetGameHooks(const MediaGameHooks* hooks) { g_game = hooks ? *hooks : kGameDefaults; }
const MediaToolkitHooks& mediaToolkitHooks() { return g_toolkit; }
const MediaFrontendHooks& mediaFrontendHooks() { return g_frontend; }
const MediaGameHooks& mediaGameHooks() { return g_game; }

void mediaHooksReset() {
    mediaSetToolkitHooks(nullptr);
    mediaSetFrontendHooks(nullptr);
    mediaSetGameHooks(nullptr);
}
