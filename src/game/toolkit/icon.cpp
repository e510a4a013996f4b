#include "game/toolkit/icon.h"

void iconMgrInit() {}
void iconMgrClose() {}
