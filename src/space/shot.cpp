/*
 * Defines shotUpdateAll and shotQueueFlares with empty bodies, so neither changes any state.
 */
#include "space/shot.h"

void shotUpdateAll() {}
void shotQueueFlares() {}
