// The reset of the frontend layer (see layer_reset.h).
#include "support/layer_reset.h"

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
    joystickStandInReset();
    creditsStandInReset();
    resetStationLayer();
    frontendInstallHooks();
}

}  // namespace testsupport
