// The reset of the aimath layer (see reset_all.h).
#include "support/reset_all.h"

#include "ai/math/airandom.h"

namespace testsupport {

void resetAimathLayer() {
    // The AI's generator back to its first draw.
    aiRandomReset();
    resetEngine3dLayer();
}

}  // namespace testsupport
