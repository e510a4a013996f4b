// The reset of the engine3d layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "engine3d/d3d.h"
#include "engine3d/hwpoly.h"
#include "engine3d/lib3d.h"
#include "engine3d/light.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/objcache.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/sprite3d.h"
#include "engine3d/texture.h"
#include "engine3d/view.h"

namespace testsupport {

// Clears this layer's modules one after another, then hands over to resetKrxLayer, which itself
// ends in resetHostLayer, so one call reaches down to the host.
void resetEngine3dLayer() {
    lwReset();
    polyReset();
    viewReset();
    sprite3dReset();
    hwpolyReset();
    d3d_Release();
    objcacheFree();
    objectReset();
    textureReset();
    lightReset();
    motionReset();
    lib3dReset();
    // Last, so the modules above are cleared before the layer they are built on.
    resetKrxLayer();
}

}  // namespace testsupport
