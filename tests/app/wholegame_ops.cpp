/*
 * Five script opcodes get their handlers here, each reading its arguments through OpArgs and then
 * acting on a ship or object. The two loading handlers push a handle as their result, with 0 for
 * failure, and the other three turn such a handle back into something to fly, move or steer. The
 * table near the end ties each opcode word to its name and handler. Registration walks that table
 * and passes over words that are already built, so it has to run after the interpreter has
 * registered its own operations.
 */
#include "app/wholegame_ops.h"

#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "script/intargs.h"
#include "script/intnames.h"
#include "script/intrpret.h"
#include "script/intship.h"
#include "ship/bridge/screen.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"
#include "space/world/objdef.h"

namespace wholegame {
namespace {

// loadship: a ship from the catalogue by its display name, at no position.
void opLoadShip(ScriptProgram* p) {
    const OpArgs a(p, 1);
    const char* name = shipGetCatalogueName(a.string(1, "Invalid type given to loadship").c_str());
    ShipRecord* ship = name ? shipCreate(name, 0, 0, 0) : nullptr;
    opPushInt(p, ship ? static_cast<i32>(interpretFindShipHandle(ship)) : 0);
}

// loadobject: a space object from the objects catalogue.
void opLoadObject(ScriptProgram* p) {
    const OpArgs a(p, 1);
    SpaceObject* object = objmgrCreate(a.string(1, "Invalid type given to loadobject").c_str(), 0, 0, 0);
    opPushInt(p, object ? static_cast<i32>(interpretFindObjectHandle(object)) : 0);
}

void opShipSetPlayer(ScriptProgram* p) {
    const OpArgs a(p, 1);
    const i32 handle = a.integer(1, "Invalid arg 1 given to shipsetplayer");
    // Handle 0 reaches shipMakePlayer as a null ship without any error; only a nonzero handle that
    // finds no ship is reported.
    ShipRecord* ship = handle ? interpretGetShip(static_cast<u32>(handle)) : nullptr;
    if (handle && !ship) interpretError("Error setting player ship");
    shipMakePlayer(ship);
}

void opMoveObject(ScriptProgram* p) {
    const OpArgs a(p, 4);
    const float x = a.number(2, "moveobject"), y = a.number(3, "moveobject"), z = a.number(4, "moveobject");
    const u32 handle = static_cast<u32>(a.integer(1, "Invalid object type given to moveobject"));
    // The ship lookup comes first, so a handle that finds a ship is moved with shipSetPosition,
    // and the 3D object lookup runs only when there is no ship.
    if (ShipRecord* ship = interpretGetShip(handle)) {
        shipSetPosition(ship, x, y, z);
    } else if (Object3D* object = interpretGetObject3D(handle)) {
        objectSetPosition(object, x, y, z);
    } else {
        interpretError("Error moving object");
    }
}

void opShipSetRelV(ScriptProgram* p) {
    const OpArgs a(p, 5);
    const float ax = a.number(2, "shipsetrelv"), ay = a.number(3, "shipsetrelv"), az = a.number(4, "shipsetrelv");
    const float dv = a.number(5, "shipsetrelv");
    ShipRecord* ship = interpretGetShip(static_cast<u32>(a.integer(1, "Invalid arg 1 to shipsetv")));
    // The return keeps a null ship from being dereferenced below if interpretError comes back.
    if (!ship) {
        interpretError("Bad parameter to interpretGetShip.");
        return;
    }
    objectSetRotation(ship->object, ax, ay, az);
    shipChangeVelocity(ship, 0, 0, dv);
}

struct Operation {
    u16 word;
    const char* name;
    OpcodeHandler handler;
};
constexpr Operation kOperations[] = {
    {0x80A6, "loadship", opLoadShip},      {0x80A8, "loadobject", opLoadObject},
    {0x80AD, "shipsetplayer", opShipSetPlayer}, {0x80A9, "moveobject", opMoveObject},
    {0x80D3, "shipsetrelv", opShipSetRelV},
};

}  // namespace

void registerMissingFlightOperations() {
    for (const Operation& op : kOperations)
        if (!intlibOperationBuilt(op.word)) interpretRegisterOperation(op.word, op.name, op.handler);
}

}  // namespace wholegame
