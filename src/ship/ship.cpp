#include "ship/ship.h"

void shipInitData() {}
void shipExitData() {}
void shipInit() {}
ShipRecord* shipGetPlayer() { return nullptr; }
ShipRecord* shipGetNext(ShipRecord* /*ship*/) { return nullptr; }
void shipUpdateAll() {}
void shipDrawAll() {}
void shipPreDraw() {}
void shipDrawOverlays() {}
void shipDrawBridgeDisplay() {}
void shipCheckWeaponHits(ShipRecord* /*ship*/) {}
void shipCollideShips(ShipRecord* /*a*/, ShipRecord* /*b*/) {}
void shipCollideObject(ShipRecord* /*ship*/, SpaceObject* /*object*/) {}
void shipSetAngularVelocity(ShipRecord* /*ship*/, int /*axis*/, float /*rate*/) {}
int shipShieldsBlocked() { return 0; }
int shipDrawInterference(ShipRecord* /*ship*/, u8* /*buffer*/, int /*width*/, int /*height*/,
                         int /*pitch*/, void* /*state*/, int /*bands*/, float /*strength*/,
                         int /*flags*/) {
    return 0;
}
void shipPauseSounds(int /*pause*/) {}
u32 shipGetFlags(const ShipRecord* /*ship*/) { return 0; }
const GalaxyLocation* shipGetLocation(const ShipRecord* /*ship*/) { return nullptr; }
float shipGetMaxAngularVelocity(const ShipRecord* /*ship*/, int /*axis*/) { return 0.0f; }
Object3D* shipGetObject3D(const ShipRecord* /*ship*/) { return nullptr; }
void* shipGetInterference(const ShipRecord* /*ship*/) { return nullptr; }
TargetRecord* shipGetCurrentTarget(const ShipRecord* /*ship*/) { return nullptr; }
void shipAddBlip(const Point3D* /*position*/, int /*highlight*/, int /*colour1*/, int /*colour2*/,
                 int /*colour3*/, float /*radius1*/, float /*radius2*/, float /*radius3*/) {}
void shipBlockShieldsAll(int /*on*/) {}
void shipDeleteCallback(void (*/*fn*/)(ShipRecord* ship)) {}
void shipRemoveDeleteCallback(void (*/*fn*/)(ShipRecord* ship)) {}
float shipGetSpeed(const ShipRecord* /*ship*/) { return 0.0f; }
