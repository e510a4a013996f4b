#include "game/scriptops/intextra.h"

#include "krx/files/harray.h"
#include "script/intship.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"
#include "station/library.h"

namespace {

bool copyLocation(const GalaxyLocation& from, ScriptLocation* out) {
    for (int i = 0; i < 3; ++i) {
        out->quadrant[i] = from.quadrant[i];
        out->sector[i] = from.sector[i];
        out->system[i] = from.system[i];
    }
    return true;
}

}  // namespace

void intextraInstallRecordHooks() {
    ScriptShipHooks ships;
    ships.name = [](const ShipRecord* s) { return static_cast<const char*>(s->name); };
    ships.flags = [](const ShipRecord* s) { return s->flags; };
    ships.object3d = [](const ShipRecord* s) { return s->object; };
    ships.location = [](const ShipRecord* s, ScriptLocation* out) {
        return copyLocation(s->location, out);
    };
    ships.remove = shipDelete;
    intshipSetShipHooks(ships);
    ScriptObjectHooks objects;
    objects.name = [](const SpaceObject* o) { return static_cast<const char*>(o->name); };
    objects.object3d = [](const SpaceObject* o) { return o->object; };
    objects.location = [](const SpaceObject* o, ScriptLocation* out) {
        return copyLocation(o->location, out);
    };
    objects.remove = objmgrDelete;
    intshipSetObjectHooks(objects);
}

void intextraInit() {
    // The script-handle operations (shipdeathhandler and its siblings) are
    // the script library's own; no other game operation is built yet.
    libraryInit();
    shipDiedCallback(ShipDeathCallBack);
    shipDamageCallback(ShipDamageCallBack);
    shipDisableCallback(ShipDisableCallBack);
    shipDeleteCallback(ShipDeleteCallBack);
}

void intextraClose() {
    libraryFreeAll();
    arrayFreeAll();
}
