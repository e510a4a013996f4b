// The reset of the ai layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "ai/combat/atkfile.h"
#include "ai/combat/objagent.h"
#include "ai/combat/photon.h"
#include "ai/flight/netmotion.h"
#include "ai/flight/timestep.h"
#include "ai/hooks.h"
#include "ai/planner/aikernel.h"
#include "ai/planner/planvalue.h"
#include "ai/planner/shipai.h"
#include "ai/planner/squadron.h"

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
