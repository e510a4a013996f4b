#include "space/weapons/shot.h"

void shotUpdateAll() {}
void shotQueueFlares() {}
int shotLoadSprite(const char* /*kind*/) { return 1; }
