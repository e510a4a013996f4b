#include "ship/ship.h"

void shipUpdateAll() {}
void shipDrawAll() {}
void shipPreDraw() {}
void shipDrawOverlays() {}
void shipDrawBridgeDisplay() {}
void shipCheckWeaponHits(ShipRecord* /*ship*/) {}
void shipCollideShips(ShipRecord* /*a*/, ShipRecord* /*b*/) {}
void shipCollideObject(ShipRecord* /*ship*/, SpaceObject* /*object*/) {}
void shipPauseSounds(int /*pause*/) {}
void shipAddBlip(const Point3D* /*position*/, int /*highlight*/, int /*colour1*/, int /*colour2*/,
                 int /*colour3*/, float /*radius1*/, float /*radius2*/, float /*radius3*/) {}
