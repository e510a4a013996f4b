// The reset of the game layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "game/gameloop.h"
#include "game/gamemain.h"
#include "game/hooks.h"
#include "game/screen.h"
#include "game/scriptops/intcaptlog.h"
#include "game/scriptops/intdialog.h"
#include "game/scriptops/intflow.h"
#include "game/scriptops/intsound.h"
#include "game/scriptops/intspaceops.h"
#include "game/scriptops/savecheck.h"
#include "game/spaceflight.h"

namespace testsupport {

void resetGameLayer() {
    intdialogReset();
    intflowReset();
    savecheckReset();
    intcaptlogReset();
    intsoundReset();
    intspaceopsReset();
    // Game main, the frame tick and space flight; the in-space flag last.
    spaceflightReset();
    gameLoopReset();
    gameStopSpaceModules();
    gameMainReset();
    stationScreenReset();
    resetFrontendLayer();
    gameInstallHooks();
}

}  // namespace testsupport
