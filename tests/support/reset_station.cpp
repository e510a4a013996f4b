// The reset of the station layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "ship/core/ship.h"
#include "station/commstat.h"
#include "station/damctrl.h"
#include "station/engineer.h"
#include "station/frontlink.h"
#include "station/helm.h"
#include "station/hooks.h"
#include "station/library.h"
#include "station/libstat.h"
#include "station/nav.h"
#include "station/objectives.h"
#include "station/objint.h"
#include "station/scan.h"
#include "station/science.h"
#include "station/scriptkey.h"
#include "station/stations.h"
#include "station/sysint.h"
#include "station/systems.h"

namespace testsupport {

void resetStationLayer() {
    stationFrontLinkReset();
    // The script keys first: they leave the scripts' key handlers on.
    keyScriptReset();
    // The objectives go with their ships, before the ship layer frees them.
    for (ShipRecord* ship = shipGetNext(nullptr); ship; ship = shipGetNext(ship))
        commDeleteObjectives(ship);
    systemsReset();
    stationSetScreenOverride(nullptr);
    scanReset();
    engineerReset();
    damageControlReset();
    navReset();
    helmReset();
    commStationReset();
    scienceReset();
    libstatReset();
    libraryReset();
    objintReset();
    sysintReset();
    resetNetLayer();
    stationInstallHooks();
}

}  // namespace testsupport
