// The reset of the station layer (see reset_all.h).
#include "support/reset_all.h"

#include "station/comm.h"
#include "station/engineer.h"
#include "station/hooks.h"
#include "station/library.h"
#include "station/scriptkey.h"
#include "station/stations.h"
#include "station/systems.h"

namespace testsupport {

void resetStationLayer() {
    engineerReset();
    commStandInReset();
    libraryStandInReset();
    keyScriptReset();
    stationStandInReset();
    systemsStandInReset();
    resetNetLayer();
    stationInstallHooks();
}

}  // namespace testsupport
