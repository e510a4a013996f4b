#include "space/weapons/shot.h"

void shotUpdateAll() {}
void shotQueueFlares() {}
