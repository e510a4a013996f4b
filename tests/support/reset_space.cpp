// The reset of the space layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "space/effects/cloak.h"
#include "space/effects/fire.h"
#include "space/effects/pointmgr.h"
#include "space/hooks.h"
#include "space/world/galaxy.h"
#include "space/world/gameclock.h"
#include "space/world/objmgr.h"
#include "space/world/starfield.h"
#include "space/world/starsys.h"
#include "space/world/viewchain.h"

namespace testsupport {

// Takes the world hooks out before the effects and the world are cleared, then goes down to the
// toolkit layer. The hooks are not put back here.
void resetSpaceLayer() {
    worldHooksReset();
    cloakReset();
    fireReset();
    pointmgrReset();
    starfieldReset();
    galaxyReset();
    viewChainReset();
    objmgrReset();
    starsysReset();
    gameClockReset();
    // Its own chain continues through the media, shell and script layers.
    resetToolkitLayer();
}

}  // namespace testsupport
