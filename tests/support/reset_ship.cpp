// The reset of the ship layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "ship/bridge/dispbuf.h"
#include "ship/bridge/display.h"
#include "ship/bridge/screen.h"
#include "ship/bridge/shipdraw.h"
#include "ship/combat/death.h"
#include "ship/combat/disable.h"
#include "ship/control/alert.h"
#include "ship/control/combatmusic.h"
#include "ship/control/control.h"
#include "ship/control/glitch.h"
#include "ship/control/sensors.h"
#include "ship/control/viewdir.h"
#include "ship/core/catalog.h"
#include "ship/core/condition.h"
#include "ship/core/crewmsg.h"
#include "ship/core/report.h"
#include "ship/core/ship.h"
#include "ship/core/shipalias.h"
#include "ship/effects/tractor.h"
#include "ship/effects/warp.h"
#include "ship/hooks.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"

namespace testsupport {

// Clears the ships first, then the modules that served them, the weapons and effects, and last the
// space layer with all it resets in turn. The ship hooks are out while this runs and are back when
// it returns.
void resetShipLayer() {
    shipHooksReset();
    // Ships first (their parts leave the report queue).
    shipCatalogReset();
    shipReset();
    // Must stay behind shipReset: the ships' parts take themselves out of this queue as they go,
    // so it has to be intact until then.
    crewReportReset();
    crewMessageReset();
    shipDeathReset();
    shipScreenReset();
    shipDisplayReset();
    shipDrawReset();
    shipDisableReset();
    shipAlertReset();
    shipCombatReset();
    shipViewReset();
    shipControlReset();
    shipSensorsReset();
    shipGlitchReset();
    conditionReset();
    shipAliasReset();
    dispbufReset();
    // The weapons and the ship-bound effects.
    tractorReset();
    shotReset();
    zeltorReset();
    warpReset();
    resetSpaceLayer();
    // After resetSpaceLayer, whose chain resets the hooks of the layers below.
    shipInstallHooks();
}

}  // namespace testsupport
