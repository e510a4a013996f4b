#include "space/world/viewchain.h"

int viewContains(const Object3D* /*object*/) { return 0; }
