/*
 * Joins the script library to the game's records and events. One routine fills the hook tables
 * through which script handles read and delete ships and space objects; another registers the
 * operation groups, sets up the station library and points dialog and ship events at their
 * handlers. The closing routine frees the reference libraries and script arrays.
 */
#include "game/scriptops/intextra.h"

#include "frontend/dialog.h"
#include "game/scriptops/intcaptlog.h"
#include "game/scriptops/intdata.h"
#include "game/scriptops/intflow.h"
#include "game/scriptops/intiface.h"
#include "game/scriptops/intmotion.h"
#include "game/scriptops/intnet.h"
#include "game/scriptops/intshipops.h"
#include "game/scriptops/intshipstat.h"
#include "game/scriptops/intspaceops.h"
#include "krx/files/harray.h"
#include "script/intship.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"
#include "station/library.h"

namespace {

// The dialog score: the chosen option's score adds to it.
void addOptionScore(const char* /*reply*/, int /*option*/, int score) {
    // The reply and option number are ignored; only the score counts, added with the same wrapping
    // sum as incrementScore.
    intflowAddOptionScore(score);
}

}  // namespace

void intextraInstallRecordHooks() {
    ScriptShipHooks ships;
    // Hands out the record's own text, not a copy, so the pointer must not be kept beyond the
    // record's life.
    ships.name = [](const ShipRecord* s) { return static_cast<const char*>(s->name); };
    ships.flags = [](const ShipRecord* s) { return s->flags; };
    ships.object3d = [](const ShipRecord* s) { return s->object; };
    // The location is copied into the caller's variable, so later changes to the record do not
    // show there. It reports success for whatever record it is given.
    ships.location = [](const ShipRecord* s, GalaxyLocation* out) {
        *out = s->location;
        return true;
    };
    ships.remove = shipDelete;
    intshipSetShipHooks(ships);
    ScriptObjectHooks objects;
    objects.name = [](const SpaceObject* o) { return static_cast<const char*>(o->name); };
    objects.object3d = [](const SpaceObject* o) { return o->object; };
    objects.location = [](const SpaceObject* o, GalaxyLocation* out) {
        *out = o->location;
        return true;
    };
    objects.remove = objmgrDelete;
    intshipSetObjectHooks(objects);
}

void intextraInit() {
    // The game operations over the library's stand-ins (the script-handle
    // operations, shipdeathhandler and its siblings, are the library's own).
    intflowRegisterOperations();
    intifaceRegisterOperations();
    intdataRegisterOperations();
    intcaptlogRegisterOperations();
    intmotionRegisterOperations();
    intnetRegisterOperations();
    intshipopsRegisterOperations();
    intshipstatRegisterOperations();
    intspaceopsRegisterOperations();
    libraryInit();
    // Every dialog option the player chooses adds its score.
    saySetOptionCallback(addOptionScore);
    // Running the start-up again therefore also clears a score already gathered.
    intflowSetScore(0);
    shipDiedCallback(ShipDeathCallBack);
    shipDamageCallback(ShipDamageCallBack);
    shipDisableCallback(ShipDisableCallBack);
    shipDeleteCallback(ShipDeleteCallBack);
}

void intextraClose() {
    libraryFreeAll();
    arrayFreeAll();
}
