#include "space/effects/pointmgr.h"

void pointmgrUpdateAll() {}
void pointmgrDrawAll() {}
