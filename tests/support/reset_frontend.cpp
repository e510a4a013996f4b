// The reset of the frontend layer (see reset_all.h).
#include "support/reset_all.h"

#include "frontend/credits.h"
#include "frontend/dialog.h"
#include "frontend/hooks.h"
#include "frontend/joystick.h"
#include "frontend/key.h"
#include "frontend/mainmenu.h"

namespace testsupport {

void resetFrontendLayer() {
    dialogModuleReset();
    keyStandInReset();
    mainMenuStandInReset();
    joystickModuleReset();
    creditsModuleReset();
    resetStationLayer();
    frontendInstallHooks();
}

}  // namespace testsupport
