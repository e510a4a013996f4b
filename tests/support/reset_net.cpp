// The reset of the net layer (see reset_all.h).
#include "support/reset_all.h"

#include "net/comm/comm.h"
#include "net/comm/ipx.h"
#include "net/comm/modem.h"
#include "net/comm/serial.h"
#include "net/hooks.h"
#include "net/netchat.h"
#include "net/network.h"

namespace testsupport {

void resetNetLayer() {
    networkStandInReset();
    netchatStandInReset();
    // The transports: the drivers give back their ports first.
    ipxReset();
    modemReset();
    serialReset();
    commReset();
    resetAiLayer();
    netInstallHooks();
}

}  // namespace testsupport
