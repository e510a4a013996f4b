#include "frontend/hooks.h"

#include "ai/planner/agent.h"
#include "frontend/credits.h"
#include "frontend/dialogmedia.h"
#include "frontend/joystick.h"
#include "frontend/key.h"
#include "frontend/message.h"
#include "frontend/submenu.h"
#include "media/hooks.h"
#include "media/movie.h"
#include "shell/hooks.h"
#include "ship/hooks.h"
#include "station/frontlink.h"
#include "toolkit/hooks.h"

namespace {

int notInSpace() { return 0; }
void nothing() {}
int noSteering() { return 0; }
void noPause(int /*on*/) {}
void noToggle(int /*joystick*/) {}

constexpr FrontendGameHooks kGameDefaults = {.inSpace = notInSpace,
                                             .enterSpace = nothing,
                                             .leaveSpace = nothing,
                                             .quit = nothing,
                                             .joystickEnabled = noSteering,
                                             .pause = noPause,
                                             .closeSpaceView = nothing,
                                             .toggleJoystick = noToggle};

FrontendGameHooks g_game = kGameDefaults;

void logLine(const char* text) { mmLogMessage(text); }

}  // namespace

void frontendSetGameHooks(const FrontendGameHooks* hooks) {
    g_game = hooks ? *hooks : kGameDefaults;
}
const FrontendGameHooks& frontendGameHooks() { return g_game; }

void frontendHooksReset() { frontendSetGameHooks(nullptr); }

void frontendInstallHooks() {
    static constexpr ShellFrontendHooks kShell = {.setMovieVolume = movieSetVolume,
                                                  .setAIDifficulty = SetAIDifficulty};
    static constexpr ToolkitFrontendHooks kToolkit = {.joystickButtons = joystickGetRawPosition,
                                                      .showInfobar = infobarShow,
                                                      .enableKeyDispatch = keyEnableDispatch,
                                                      .runCredits = creditsRun};
    static constexpr MediaFrontendHooks kMedia = {.messageQueueStep = mmUpdate,
                                                  .dialogFlags = dialogGetFlags};
    static constexpr ShipFrontendHooks kShip = {.enableKeyDispatch = keyEnableDispatch,
                                                .suspendKeyDispatch = keySuspendDispatch,
                                                .sayMessage = mmSayMessage,
                                                .logMessage = logLine,
                                                .infobarSuppressed = mmInfobarSuppressed,
                                                .showInfobar = infobarShow};
    static constexpr StationFrontLink kStation = {.infobarClose = infobarClose,
                                                  .keySetFireKeysEnabled = keySetFireKeysEnabled,
                                                  .keyStackDepth = keyStackDepth,
                                                  .keySubmenuPrepare = keySubmenuPrepare,
                                                  .keyAllocList = keyAllocList,
                                                  .keyRecordInstalls = keyRecordInstalls,
                                                  .keySetFunctionItem = keySetFunctionItem,
                                                  .keyInstall = keyInstall,
                                                  .keySubmenuOpen = keySubmenuOpen,
                                                  .keyScriptCall = keyScriptCall};
    shellSetFrontendHooks(&kShell);
    toolkitSetFrontendHooks(&kToolkit);
    shipSetFrontendHooks(&kShip);
    mediaSetFrontendHooks(&kMedia);
    stationSetFrontLink(kStation);
}
