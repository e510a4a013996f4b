#include "game/toolkit/icon.h"

void iconMgrInit() {}
void iconMgrClose() {}
Sprite3D* iconMgrLoad(u32 /*flags*/, const char* /*pattern*/, float /*x*/, float /*y*/,
                      float /*z*/, float /*value*/) {
    return nullptr;
}
void iconMgrFree(Sprite3D* /*icon*/) {}
