/*
 * Answers object queries as an empty registry would: iteration ends at once on null, and the type
 * is 0, which is kObjExternal.
 */
#include "space/objmgr.h"

void objmgrInitOnce() {}
void objmgrFreeOnce() {}
void objmgrInit() {}
void objmgrUpdateAll() {}
void objmgrDrawAll() {}
SpaceObject* objmgrGetNext(SpaceObject* /*object*/) { return nullptr; }
int objmgrGetType(const SpaceObject* /*object*/) { return 0; }
const GalaxyLocation* objmgrGetLocation(const SpaceObject* /*object*/) { return nullptr; }
Object3D* objmgrGetObject(const SpaceObject* /*object*/) { return nullptr; }
