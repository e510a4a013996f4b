// The reset of the host layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "host/files.h"

namespace testsupport {

void resetHostLayer() { host::clearPlayerRoots(); }

}  // namespace testsupport
