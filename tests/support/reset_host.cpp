// The reset of the host layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "host/files.h"
#include "host/process.h"

namespace testsupport {

void resetHostLayer() {
    host::clearPlayerRoots();
    host::clearEndRequest();
}

}  // namespace testsupport
