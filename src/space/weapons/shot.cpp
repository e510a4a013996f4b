#include "space/weapons/shot.h"

void shotInit() {}
void shotExit() {}
void shotUpdateAll() {}
void shotQueueFlares() {}
int shotLoadSprite(const char* /*kind*/) { return 1; }
