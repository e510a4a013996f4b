// The reset of the frontend layer (see reset_all.h).
#include "support/reset_all.h"

#include "frontend/credits.h"
#include "frontend/dialog.h"
#include "frontend/hooks.h"
#include "frontend/joystick.h"
#include "frontend/key.h"
#include "frontend/mainmenu.h"
#include "frontend/menucreate.h"
#include "frontend/menulists.h"
#include "frontend/menupages.h"
#include "frontend/options.h"

namespace testsupport {

void resetFrontendLayer() {
    dialogModuleReset();
    keyStandInReset();
    mainMenuReset();
    menuListsReset();
    menuCreateReset();
    menuPagesReset();
    optionsStandInReset();
    joystickStandInReset();
    creditsStandInReset();
    resetStationLayer();
    frontendInstallHooks();
}

}  // namespace testsupport
