#include "ship/ship.h"

#include "space/effects/tractor.h"

void shipDrawAll() { tractorDrawAll(); }
void shipPreDraw() {}
void shipDrawOverlays() {}
void shipDrawBridgeDisplay() {}
void shipCollideShips(ShipRecord* /*a*/, ShipRecord* /*b*/) {}
void shipCollideObject(ShipRecord* /*ship*/, SpaceObject* /*object*/) {}
void shipAddBlip(const Point3D* /*position*/, int /*highlight*/, int /*colour1*/, int /*colour2*/,
                 int /*colour3*/, float /*radius1*/, float /*radius2*/, float /*radius3*/) {}
