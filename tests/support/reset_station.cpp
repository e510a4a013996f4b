// The reset of the station layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "station/comm.h"
#include "station/engineer.h"
#include "station/hooks.h"
#include "station/library.h"
#include "station/systems.h"

namespace testsupport {

void resetStationLayer() {
    engineerReset();
    commStandInReset();
    libraryStandInReset();
    systemsStandInReset();
    resetNetLayer();
    stationInstallHooks();
}

}  // namespace testsupport
