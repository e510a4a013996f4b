#include "frontend/hooks.h"

#include "frontend/credits.h"
#include "frontend/dialog.h"
#include "frontend/joystick.h"
#include "frontend/key.h"
#include "frontend/submenu.h"
#include "media/hooks.h"
#include "ship/hooks.h"
#include "station/frontlink.h"
#include "toolkit/hooks.h"

void frontendInstallHooks() {
    static constexpr ToolkitFrontendHooks kToolkit = {.joystickButtons = joystickGetRawPosition,
                                                      .showInfobar = infobarShow,
                                                      .enableKeyDispatch = keyEnableDispatch,
                                                      .runCredits = creditsRun};
    static constexpr MediaFrontendHooks kMedia = {.messageQueueStep = mmQueueUpdate};
    static constexpr ShipFrontendHooks kShip = {.enableKeyDispatch = keyEnableDispatch,
                                                .suspendKeyDispatch = keySuspendDispatch,
                                                .sayMessage = mmSayMessage,
                                                .logMessage = mmLogMessage,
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
    toolkitSetFrontendHooks(&kToolkit);
    shipSetFrontendHooks(&kShip);
    mediaSetFrontendHooks(&kMedia);
    stationSetFrontLink(kStation);
}
