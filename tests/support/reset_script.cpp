// The reset of the script layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "script/export.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "script/intship.h"
#include "script/nevs.h"

namespace testsupport {

void resetScriptLayer() {
    // The interpreter (its reset also resets the exports) and its library.
    interpretReset();
    exportReset();
    intlibReset();
    nevsReset();
    intshipModuleReset();
    resetAimathLayer();
}

}  // namespace testsupport
