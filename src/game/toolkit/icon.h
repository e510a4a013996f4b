// The icon manager.
// Stand-in until the module is built: every function does nothing and
// reports success (iconMgrLoad gives null). Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

struct Sprite3D;

void iconMgrInit();
void iconMgrClose();
// An icon sprite whose frames are named by a printf pattern.
Sprite3D* iconMgrLoad(u32 flags, const char* pattern, float x, float y, float z, float value);
void iconMgrFree(Sprite3D* icon);
