// Explosions.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct Object3D;

void fireInit();
void fireExit();
void fireUpdateAll();
void fireDrawAll();
// Starts an explosion at a position (in the attached object's frame when
// one is given) of a location.
void fireCreateExplosion(Object3D* root, Object3D* attached, const Point3D* position,
                         const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                         float scale, int light, int type, int soundSet);
