/*
 * Defines the update and draw entries with empty bodies, so calling them changes no state.
 */
#include "space/pointmgr.h"

void pointmgrUpdateAll() {}
void pointmgrDrawAll() {}
