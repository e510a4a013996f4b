// The reset of the frontend layer (see reset_all.h).
#include "support/reset_all.h"

#include "frontend/credits.h"
#include "frontend/dialog.h"
#include "frontend/hooks.h"
#include "frontend/joystick.h"
#include "frontend/key.h"
#include "frontend/mainmenu.h"
#include "frontend/submenu.h"

namespace testsupport {

void resetFrontendLayer() {
    dialogModuleReset();
    keySubmenuReset();
    keyStandInReset();
    mainMenuStandInReset();
    joystickStandInReset();
    creditsStandInReset();
    resetStationLayer();
    frontendInstallHooks();
}

}  // namespace testsupport
