// The reset of the ai layer (see reset_all.h).
#include "support/reset_all.h"

#include "ai/combat/atkfile.h"
#include "ai/combat/fire.h"
#include "ai/combat/tractor.h"
#include "ai/flight/timestep.h"
#include "ai/hooks.h"
#include "ai/planner/aikernel.h"
#include "ai/planner/shipai.h"

namespace testsupport {

void resetAiLayer() {
    fireStandInReset();
    attackFilesReset();
    canTractorStandInReset();
    aiKernelReset();
    shipAIStandInReset();
    aiTimeStepReset();
    resetShipLayer();
    aiInstallHooks();
}

}  // namespace testsupport
