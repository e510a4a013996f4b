// The reset of the aimath layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "aimath/airandom.h"

namespace testsupport {

void resetAimathLayer() {
    // The AI's generator back to its first draw.
    aiRandomReset();
    resetEngine3dLayer();
}

}  // namespace testsupport
