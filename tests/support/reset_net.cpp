// The reset of the net layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "net/comm/comm.h"
#include "net/comm/ipx.h"
#include "net/comm/modem.h"
#include "net/comm/serial.h"
#include "net/hooks.h"
#include "net/netchat.h"
#include "net/netface.h"
#include "net/netstandin.h"
#include "net/nettraffic.h"
#include "net/network.h"

namespace testsupport {

void resetNetLayer() {
    // The stand-ins' logs.
    netchatStandInReset();
    netStandInReset();
    netfaceStandInReset();
    networkTrafficReset();
    // The netgames first (other machines' contexts give their ports back),
    // then the transports' own drivers.
    networkReset();
    ipxReset();
    modemReset();
    serialReset();
    commReset();
    resetAiLayer();
    netInstallHooks();
}

}  // namespace testsupport
