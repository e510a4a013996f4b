// The registry of objects in space.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "space/space.h"

struct SpaceObject;

// Kinds returned by objmgrGetType.
constexpr int kObjExternal = 0;
constexpr int kObjPlanet = 1;
constexpr int kObjAsteroid = 2;
constexpr int kObjMoon = 3;
constexpr int kObjSun = 4;

void objmgrInitOnce();
void objmgrFreeOnce();
void objmgrInit();
void objmgrUpdateAll();
void objmgrDrawAll();
SpaceObject* objmgrGetNext(SpaceObject* object);
int objmgrGetType(const SpaceObject* object);
const GalaxyLocation* objmgrGetLocation(const SpaceObject* object);
// The object's 3D object (null in the stand-in).
Object3D* objmgrGetObject(const SpaceObject* object);
