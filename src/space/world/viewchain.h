// The view chain and positional sound: the root of the current view's
// camera chain, whether an object carries the camera, sounds heard from a
// place in space.
// Stand-in until the module is built: soundPlayAt only stores the position
// and counts the play. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct Object3D;
struct SoundRecord;

// 1 when the object is the current view's camera or one of its ancestors
// (the player looks from it); 0 without a view, camera or object.
int viewContains(const Object3D* object);
// Plays a sound as heard from a world position of a location.
void soundPlayAt(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                 const Point3D* position, SoundRecord* sound);
