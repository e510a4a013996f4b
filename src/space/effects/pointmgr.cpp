#include "space/effects/pointmgr.h"

void pointmgrUpdateAll() {}
void pointmgrDrawAll() {}
void pointmgrSetHidden(Object3D* /*object*/, int /*hidden*/) {}
