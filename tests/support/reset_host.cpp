// The reset of the host layer (see reset_all.h).
#include "support/reset_all.h"

#include "host/files.h"

namespace testsupport {

void resetHostLayer() { host::clearPlayerRoots(); }

}  // namespace testsupport
