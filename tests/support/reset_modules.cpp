// resetAllModules() of one test executable: the reset of its own layer.
// zor_test compiles this file into every test executable with
// ZOR_TEST_LAYER_RESET naming that reset (testsupport::reset<Layer>Layer),
// and with ZOR_TEST_MEDIA_FIRST in the layers above the media layer.
#include "support/reset_all.h"

namespace testsupport {

void resetAllModules() {
#ifdef ZOR_TEST_MEDIA_FIRST
    resetMediaModules();
#endif
    ZOR_TEST_LAYER_RESET();
}

}  // namespace testsupport
