// The view chain and positional sound: the root of the current view's
// camera chain, whether an object carries the camera, sounds heard from a
// place in space.
// Stand-in until the module is built: viewContains gives 0; soundPlayAt
// stores the position and counts the play; viewAttachToShip makes the
// ship's own 3D object the view's camera (none for a null ship). Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct Object3D;
struct SoundRecord;
struct ShipRecord;
struct View3D;

int viewContains(const Object3D* object);
// Plays a sound as heard from a world position of a location.
void soundPlayAt(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                 const Point3D* position, SoundRecord* sound);
// Makes the view's camera follow the ship's 3D object; none for a null
// ship.
void viewAttachToShip(View3D* view, ShipRecord* ship);
