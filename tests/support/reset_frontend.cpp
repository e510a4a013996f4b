// The reset of the frontend layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "frontend/credits.h"
#include "frontend/dialog.h"
#include "frontend/dialogmedia.h"
#include "frontend/hooks.h"
#include "frontend/joystick.h"
#include "frontend/key.h"
#include "frontend/keyfunc.h"
#include "frontend/keyhelp.h"
#include "frontend/keypage.h"
#include "frontend/mainmenu.h"
#include "frontend/menucreate.h"
#include "frontend/menulists.h"
#include "frontend/menupages.h"
#include "frontend/message.h"
#include "frontend/options.h"
#include "frontend/optpages.h"
#include "frontend/submenu.h"

namespace testsupport {

// Takes the hooks out, clears the frontend's own modules, goes down through resetStationLayer to
// the net layer and those under it, and puts the hooks back in at the end.
void resetFrontendLayer() {
    frontendHooksReset();
    dialogModuleReset();
    dialogMediaReset();
    messageReset();
    keyFunctionsReset();
    keyModuleReset();
    keySubmenuReset();
    optionsModuleReset();
    optionsPagesReset();
    optionsKeymapReset();
    optionsHelpReset();
    mainMenuReset();
    menuListsReset();
    menuCreateReset();
    menuPagesReset();
    joystickModuleReset();
    creditsModuleReset();
    resetStationLayer();
    // Comes after resetStationLayer, which runs the lower layers' own hook resets and installs, so
    // the frontend's hooks are set on top of a finished chain.
    frontendInstallHooks();
}

}  // namespace testsupport
