#include "frontend/hooks.h"

#include "frontend/credits.h"
#include "frontend/dialog.h"
#include "frontend/joystick.h"
#include "frontend/key.h"
#include "media/hooks.h"
#include "toolkit/hooks.h"

void frontendInstallHooks() {
    static constexpr ToolkitFrontendHooks kToolkit = {joystickGetRawPosition, infobarShow,
                                                      keyEnableDispatch, creditsRun};
    static constexpr MediaFrontendHooks kMedia = {mmQueueUpdate};
    toolkitSetFrontendHooks(&kToolkit);
    mediaSetFrontendHooks(&kMedia);
}
