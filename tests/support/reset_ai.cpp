// The reset of the ai layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "ai/flight/netmotion.h"
#include "ai/flight/photon.h"
#include "ai/flight/timestep.h"
#include "ai/hooks.h"
#include "ai/kernel/aikernel.h"
#include "ai/plans/objagent.h"
#include "ai/plans/planvalue.h"
#include "ai/plans/shipai.h"
#include "ai/plans/squadron.h"
#include "ai/shipinfo/atkfile.h"

namespace testsupport {

void resetAiLayer() {
    aiHooksReset();
    attackFilesReset();
    netMotionReset();
    // The agents hold plans, processes and variables of the kernel: they
    // go first.
    squadronsReset();
    photonAgentsReset();
    objectAgentsReset();
    shipAIReset();
    planValueReset();
    aiKernelReset();
    aiTimeStepReset();
    resetShipLayer();
    aiInstallHooks();
}

}  // namespace testsupport
