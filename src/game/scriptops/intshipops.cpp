/*
 * Lets game scripts create, name, switch, damage, repair and remove ships by passing handles and
 * resource names to the ship model. A typical operation takes its arguments from the script, turns
 * the handle into a ship record, finds a named resource on it, and calls the model or pushes a
 * result. The code relies on opError not returning, so a pointer tested that way is used without a
 * second test. A missing ship or resource ends the script in some operations and is passed over in
 * others. The functions are local here and reach the interpreter through
 * intshipopsRegisterOperations.
 */
#include "game/scriptops/intshipops.h"

#include <strings.h>

#include <string>

#include "krx/core/debug.h"
#include "krx/gfx/color.h"
#include "script/intargs.h"
#include "script/intship.h"
#include "ship/bridge/screen.h"
#include "ship/combat/death.h"
#include "ship/combat/disable.h"
#include "ship/control/control.h"
#include "ship/core/create.h"
#include "ship/core/repair.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// The inverse colour map's entries for pure red, green and blue (5 bits
// each).
constexpr int kPureRed15 = 31 << 10;
// Blue fills bits 0 to 4, green 5 to 9 and red 10 to 14, so pure green is index 992 and pure red
// 31744.
constexpr int kPureGreen15 = 31 << 5;
constexpr int kPureBlue15 = 31;

// A null ship gives a null resource, so a caller that treats both failures alike can test the
// result once, as opGetResState and opDamageShipSys do; there a bad handle is reported as an
// invalid resource.
ShipResource* resourceOf(ShipRecord* ship, const std::string& name) {
    return ship ? shipFindResource(ship, name.c_str()) : nullptr;
}

// ---- creation, identity and removal ----------------------------------------------

// A catalogue name: the tag must be exactly a string constant or a heap
// string.
bool isExactString(ScriptValue v) { return v.tag == kTagString || v.tag == kTagHeapString; }

// Both load operations end here. `name` is the text the script gave, used just for the error, so
// the message shows the script's own word and not the catalogue name derived from it.
void pushNewShip(ScriptProgram* p, ShipRecord* ship, const std::string& name) {
    if (!ship) opError("Couldn't load ship %s\n", name.c_str());
    opPushInt(p, static_cast<i32>(interpretGetShipHandle(ship)));
}

// Pushes the handle of a ship built from a catalogue name. The tag is tested by hand because the
// message carries the offending tag.
void opLoadShip(ScriptProgram* p) {
    const OpArgs a(p, 1);
    if (!isExactString(a[1])) opError("Invalid type given to loadship %d", a[1].tag);
    const std::string& name = a.text(1);
    pushNewShip(p, shipCreate(shipGetCatalogueName(name.c_str()), 0.0f, 0.0f, 0.0f), name);
}

// Works as opLoadShip does, but through loadShipState, with the second argument passed on as an
// unsigned number. That argument is tested before the name, so with both wrong the script sees the
// arg 2 message.
void opLoadShipState(ScriptProgram* p) {
    const OpArgs a(p, 2);
    if (!a.isInt(2)) opError("Invalid type arg 2 given to loadship %x", a[2].tag);
    if (!isExactString(a[1])) opError("Invalid type given to loadship %d", a[1].tag);
    const std::string& name = a.text(1);
    pushNewShip(p,
                loadShipState(shipGetCatalogueName(name.c_str()), static_cast<u32>(a.raw(2)), 0.0f,
                              0.0f, 0.0f),
                name);
}

// Removes either a ship or another space object, since a handle can name both kinds.
// intshipClassify tells which kind the record is, and that decides the cast and the delete
// function.
void opDeleteObject(ScriptProgram* p) {
    const u32 handle = interpretHandleOf(opPopInt(p, "Invalid type given to deleteobject"));
    void* record = nullptr;
    switch (intshipClassify(handle, &record)) {
        case HandleState::Ship:
            shipDelete(static_cast<ShipRecord*>(record));
            return;
        case HandleState::Object:
            objmgrDelete(static_cast<SpaceObject*>(record));
            return;
        // The three failures differ in their debug line alone: they break out of the switch to the
        // one script error below it, while the two successes return before reaching it.
        case HandleState::NoTag:
            opDebug("deleteObjectInterpret: unknown tag %d %x\n", static_cast<i32>(handle), handle);
            break;
        case HandleState::Beyond:
            opDebug("deleteObjectIntepret: invalid tag %x\n", handle);
            break;
        case HandleState::Free:
            opDebug("deleteObjectInterpret: tag %x not a ship or object\n", handle);
            break;
    }
    opError("Error deleting object");
}

// Ships and other objects are named through different functions, so the handle is classified
// first. The record may be cast to ShipRecord or SpaceObject only under the matching state.
void opShipName(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(2, "Invalid name given shipname");
    const u32 handle = interpretHandleOf(a.integer(1, "Invalid ship given to shipname"));
    void* record = nullptr;
    switch (intshipClassify(handle, &record)) {
        case HandleState::Ship:
            shipSetName(static_cast<ShipRecord*>(record), name.c_str());
            return;
        case HandleState::Object:
            objmgrSetName(static_cast<SpaceObject*>(record), name.c_str());
            return;
        // Unlike in opDeleteObject, the failures are not told apart: an untagged, out-of-range or
        // free handle gives the same error.
        default:
            opError("Error setting name on ship");
    }
}

// A handle that names no ship is no error here: the null text makes opPushTextOrZero push 0, which
// a script can test. getPrimaryName and getSecondaryName answer the same way.
void opShipGetName(ScriptProgram* p) {
    const i32 value = opPopInt(p, "Invalid arg to shipGetName.  Must be a string.");
    const ShipRecord* ship = interpretShipOf(value);
    opPushTextOrZero(p, ship ? ship->name : nullptr);
}

void opGetPrimaryName(ScriptProgram* p) {
    const ShipRecord* ship = interpretShipOf(opPopInt(p, "Invalid arg 1 given to getPrimaryName"));
    opPushTextOrZero(p, ship ? ship->primaryName : nullptr);
}

void opGetSecondaryName(ScriptProgram* p) {
    const ShipRecord* ship =
        interpretShipOf(opPopInt(p, "Invalid arg 1 given to getSecondaryName"));
    opPushTextOrZero(p, ship ? ship->secondaryName : nullptr);
}

// Handle 0 is a valid request for no player ship, so it is caught before the lookup. Another value
// that names no ship is a script error, raised before shipMakePlayer is called.
void opShipSetPlayer(ScriptProgram* p) {
    const i32 value = opPopInt(p, "Invalid arg 1 given to shipsetplayer");
    if (value == 0) {
        shipMakePlayer(nullptr);
        return;
    }
    ShipRecord* ship = intshipShipOf(interpretHandleOf(value));
    if (!ship) opError("Error setting player ship");
    shipMakePlayer(ship);
}

// The value is popped without a type test, and a non-integer or 0 answers 0 instead of ending the
// script. interpretIsShipActive decides the rest.
void opValidShipHandle(ScriptProgram* p) {
    const ScriptValue v = opPop(p);
    opPushInt(p, opIsInt(v) && v.payload != 0 ? interpretIsShipActive(v.payload) : 0);
}

// Like opValidShipHandle this takes a value of whatever type, but 0 is not singled out: it goes to
// interpretHandleValid like other integers.
void opValidHandle(ScriptProgram* p) {
    const ScriptValue v = opPop(p);
    opPushInt(p, opIsInt(v) ? interpretHandleValid(v.payload) : 0);
}

// The handle can still lead to a record already flagged kShipDeleted, so the flag is tested after
// the lookup and shipKill is not run on such a ship.
void opBlowShipUp(ScriptProgram* p) {
    const i32 value = opPopInt(p, "Invalid arg 1 to blowShitUp, oops, thats blowShipUp");
    ShipRecord* ship = interpretShipOf(value);
    if (!ship) opError("Invalid ship handle passed to blowShipUp. (%d)", value);
    if (ship->flags & kShipDeleted) opError("blowShipUp:  age of ship invalid.");
    shipKill(ship);
}

// Adds one bit to state2 and leaves the others as they are. A handle without a ship is ignored, so
// a script may call this for a ship that has since gone.
void opShipDisableOnly(ScriptProgram* p) {
    ShipRecord* ship = interpretShipOf(opPopInt(p, "shipdisableonly, expecting int\n"));
    if (ship) ship->state2 |= kShipDisableOnly;
}

// The whole restoration is shipRestore's; a handle without a ship is passed over quietly, as in
// opShipDisableOnly.
void opShipEnable(ScriptProgram* p) {
    ShipRecord* ship = interpretShipOf(opPopInt(p, "shipenable, expecting ship handle\n"));
    if (ship) shipRestore(ship);
}

// ---- torpedoes -------------------------------------------------------------------

void opShipSetNumPhotons(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 count = a.integer(2, "shipsetnumphotons: invalid arg 2");
    ShipRecord* ship =
        intshipShipOf(interpretHandleOf(a.integer(1, "shipsetnumphotons: invalid arg 1")));
    // A missing ship costs a debug line and no more, so the script runs on.
    if (!ship) {
        opDebug("Error unknown ship passed to shipsetnumphotons\n");
        return;
    }
    // The cast keeps the low 16 bits: counts from -32768 to 32767 arrive unchanged.
    ship->torpedoes = static_cast<i16>(count);
}

// An answer of 0 means either no torpedoes left or no such ship; a script that must know which can
// ask validShipHandle as well.
void opShipGetNumPhotons(ScriptProgram* p) {
    const ShipRecord* ship = interpretShipOf(opPopInt(p, "shipgetnumphotons: invalid arg 1"));
    opPushInt(p, ship ? ship->torpedoes : 0);
}

// Reads the ship's maximum the same way, with the same double meaning of 0.
void opShipGetMaxPhotons(ScriptProgram* p) {
    const ShipRecord* ship = interpretShipOf(opPopInt(p, "shipgetnumphotons: invalid arg 1"));
    opPushInt(p, ship ? ship->maxTorpedoes : 0);
}

// The word comes first and the ship second. The word is compared without regard to case and turned
// into a 15-bit colour index, from which color_inverse_map gives the value that the ship model
// takes.
void opShipPhotonColor(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 value = a.integer(2, "invalid arg 1 given to shipphotoncolor");
    const std::string& word = a.string(1, "invalid arg 2 given to shipphotoncolor");
    // -1 marks an unknown word. It cannot clash with a real index, as the smallest one here is 31
    // for blue.
    int colour15 = -1;
    if (strcasecmp(word.c_str(), "red") == 0) colour15 = kPureRed15;
    if (strcasecmp(word.c_str(), "green") == 0) colour15 = kPureGreen15;
    if (strcasecmp(word.c_str(), "blue") == 0) colour15 = kPureBlue15;
    ShipRecord* ship = interpretShipOf(value);
    // Word and ship are tested together before the table is read, since -1 would index in front of
    // it.
    if (colour15 < 0 || !ship) opError("Error setting photon color");
    shipSetPhotonColor(ship, color_inverse_map[colour15]);
}

// ---- resources -------------------------------------------------------------------

// turnon and turnoff: a resource the ship lacks is left alone.
void switchResource(ScriptProgram* p, const char* name, bool on) {
    // turnon and turnoff differ in `on` and in `name`, which serves the messages alone.
    const OpArgs a(p, 2);
    const i32 value = a.integer(1, (std::string("Invalid arg 1 to ") + name).c_str());
    const std::string& resource = a.string(2, (std::string("Invalid arg 2 to ") + name).c_str());
    ShipRecord* ship = interpretShipOf(value);
    // A missing ship ends the script although a missing resource does not, so a script can send
    // the same turnon to ships with different equipment but must hold a valid handle.
    if (!ship) opError("Invalid ship handle passed to %s.", name);
    ShipResource* r = resourceOf(ship, resource);
    if (!r) return;
    if (on)
        shipTurnOnResource(r);
    else
        shipTurnOffResource(r);
}

void opTurnOn(ScriptProgram* p) { switchResource(p, "turnon", true); }
void opTurnOff(ScriptProgram* p) { switchResource(p, "turnoff", false); }

// Does the work of turnon and turnoff with the direction as a third argument, where nonzero means
// on. The difference is in failure: a bad handle writes a debug line and returns, so this form
// does not stop the script over a missing ship.
void opModifyResource(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const i32 on = a.integer(3, "Invalid arg 3 to modifyResource");
    const std::string& name = a.string(2, "Invalid arg 2 to modifyResource");
    const u32 handle = interpretHandleOf(a.integer(1, "Invalid arg 1 to modifyResource"));
    void* record = nullptr;
    const HandleState state = intshipClassify(handle, &record);
    if (state == HandleState::NoTag) {
        opDebug("Error(1) Object not of TAG_SHIP: interpretModifyResource\n");
        return;
    }
    // Reached by a handle beyond the list, a free entry or an object that is not a ship. The cast
    // below is valid for the state Ship alone.
    if (state != HandleState::Ship) {
        opDebug("Error(2) Object not of type I_SHIP: interpretModifyResource\n");
        return;
    }
    ShipResource* r = resourceOf(static_cast<ShipRecord*>(record), name);
    if (!r) {
        opDebug("interpretGetShipStat: nosuch resource %s\n", name.c_str());
        return;
    }
    if (on)
        shipTurnOnResource(r);
    else
        shipTurnOffResource(r);
}

// shipDisableResource and shipEnableResource.
void changeAvailability(ScriptProgram* p, const char* name, int (*change)(ShipResource*)) {
    // `change` is the model function that does the work, and its result is dropped. Both a missing
    // ship and a missing resource end the script, stricter than turnon, so a script that is unsure
    // can ask shipcheckresource first.
    const OpArgs a(p, 2);
    const std::string& resource = a.string(2, (std::string(name) + ": Invalid arg 2").c_str());
    ShipRecord* ship =
        interpretShipOf(a.integer(1, (std::string(name) + ": Invalid arg 1").c_str()));
    if (!ship) opError("%s: couldn't find ship", name);
    ShipResource* r = resourceOf(ship, resource);
    if (!r) opError("%s: Couldn't find resource %s", name, resource.c_str());
    change(r);
}

void opShipDisableResource(ScriptProgram* p) {
    changeAvailability(p, "shipDisableResource", shipDisableResource);
}
void opShipEnableResource(ScriptProgram* p) {
    changeAvailability(p, "shipEnableResource", shipEnableResource);
}

// Answers 1 or 0 from the kResOn bit alone; the other flags do not show.
void opGetResState(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(2, "Invalid arg 2 type given to damage ship");
    ShipRecord* ship = interpretShipOf(a.integer(1, "Invalid arg 1 type given to damage ship"));
    const ShipResource* r = resourceOf(ship, name);
    if (!r) opError("Invalid resource %s passed to GetResState.", name.c_str());
    opPushInt(p, (r->flags & kResOn) ? 1 : 0);
}

// Pushes the whole flag word. 0 also stands for a missing ship or resource, so it does not prove
// that the resource exists; shipcheckresource tells that.
void opShipGetResFlags(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(2, "Invalid arg2 passed to shipgetresflags");
    ShipRecord* ship = interpretShipOf(a.integer(1, "Invalid arg1 passed to shipgetresflags"));
    // The failure paths push a value before they return: the script expects one result, and
    // without it the stack would be one short.
    if (!ship) {
        opDebug("Error invalid ship passed to shipgetresflags.\n");
        opPushInt(p, 0);
        return;
    }
    const ShipResource* r = resourceOf(ship, name);
    if (!r) {
        opDebug("Error unable to find resource %s in shipgetresflags.\n", name.c_str());
        opPushInt(p, 0);
        return;
    }
    opPushInt(p, static_cast<i32>(r->flags));
}

// Tests that the ship has the resource, not that it is on or working.
void opShipCheckResource(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(2, "Invalid arg 2 given to shipcheckresource");
    ShipRecord* ship = interpretShipOf(a.integer(1, "Invalid arg 1 given to shipcheckresource"));
    if (!ship) {
        opDebug("Error unable to get ship: shipcheckresource\n");
        opPushInt(p, 0);
        return;
    }
    opPushInt(p, resourceOf(ship, name) ? 1 : 0);
}

// A missing ship or resource is written to the debug output and the script goes on; the operation
// pushes no result, so the script is not told.
void opShipRepairResource(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const i32 percent = a.integer(3, "Invalid arg3 passed to shipRepairResource.");
    const std::string& name = a.string(2, "Invalid arg2 passed to shipRepairResource.");
    ShipRecord* ship = interpretShipOf(a.integer(1, "Invalid arg1 passed to shipRepairResource."));
    if (!ship) {
        opDebug("Error unable to find ship in shiprepairresource.\n");
        return;
    }
    ShipResource* r = resourceOf(ship, name);
    if (!r) {
        opDebug("Error unable to find resource %s in shipRepairResource\n", name.c_str());
        return;
    }
    shipRepairResourceTo(r, percent);
}

// The damage a script deals to a resource: the amount over the ship's
// armour times the resource's damage factor, truncated (beyond the integer
// range it stays at the limit). A product of 0 deals none.
bool scriptDamage(const ShipRecord* ship, const ShipResource* r, i32 amount, i32* damage) {
    // The two factors act as one divisor, and testing the product covers either being 0. With 1.5
    // and 2.0 the divisor is 3, so an amount of 50 gives 16.67, truncated to 16; a larger factor
    // means less damage.
    const float divisor = ship->damageModifier * r->damageModifier;
    if (divisor == 0.0f) {
        opDebug("damageShipSys: %s of %s has an armour of 0, no damage\n", r->name, ship->name);
        return false;
    }
    *damage = opTruncate(static_cast<double>(static_cast<float>(amount) / divisor));
    return true;
}

void opDamageShipSys(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const i32 amount = a.integer(3, "Invalid arg 3 type given to damage ship");
    const std::string& name = a.string(2, "Invalid arg 2 type given to damage ship");
    ShipRecord* ship = interpretShipOf(a.integer(1, "Invalid arg 1 type given to damage ship"));
    ShipResource* r = resourceOf(ship, name);
    if (!r) opError("Invalid resource %s passed to damageShipSys", name.c_str());
    i32 damage = 0;
    // `damage` is set only when scriptDamage returns true, and a resource may have no damage
    // function, so both are tested, in that order, before the call.
    if (scriptDamage(ship, r, amount, &damage) && r->damage) r->damage(r, damage, 0);
}

// Damages the parts of a resource and not the resource itself. A resource without parts is a
// script error, while a divisor of 0 just returns.
void opDamageShipSubs(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const i32 amount = a.integer(3, "Invalid arg 3 type given to sub ship");
    const std::string& name = a.string(2, "Invalid arg 2 type given to sub ship");
    ShipRecord* ship = interpretShipOf(a.integer(1, "Invalid arg 1 type given to sub ship"));
    ShipResource* r = resourceOf(ship, name);
    if (!r) opError("Invalid resource %s passed to damageShipSys", name.c_str());
    if (r->subCount == 0) opError("No SubResources on %s resource.", name.c_str());
    i32 damage = 0;
    // The amount is worked out once with the parent resource's factor, then dealt in full to each
    // part: 30 over a divisor of 3 is 10, so three parts take 10 apiece.
    if (!scriptDamage(ship, r, amount, &damage)) return;
    for (int i = 0; i < r->subCount; ++i) {
        // A slot may be null and a part may lack a damage function; those are skipped and the rest
        // still take theirs.
        ShipResource* sub = r->subResources[i];
        if (sub && sub->damage) sub->damage(sub, damage, 0);
    }
}

// Sets a script procedure as the ship's failure handler. The program goes along because the number
// alone does not say which program it belongs to. A handle without a ship is dropped without a
// message.
void opShipResourceFail(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 procedure = a.integer(2, "Invalid arg 2 given to shipresourcefail");
    ShipRecord* ship =
        intshipShipOf(interpretHandleOf(a.integer(1, "Invalid arg 1 given to shipresourcefail")));
    if (ship) shipSetFailureHandler(ship, p, procedure);
}

// setusehandler and setactivatehandler.
void setResourceHandler(ScriptProgram* p, const char* operation, const char* routine,
                        int (*set)(ShipRecord*, const char*, ScriptProgram*, i32)) {
    // `operation` is the name shown for bad arguments and `routine` the one shown for a bad ship
    // or resource, so the two callers keep their own wording while sharing the steps.
    const OpArgs a(p, 3);
    const std::string op(operation);
    const i32 value = a.integer(1, ("Invalid arg 1 to " + op).c_str());
    const std::string& name = a.string(2, ("Invalid arg 2 to " + op).c_str());
    const i32 procedure = a.integer(3, ("Invalid arg 3 to " + op).c_str());
    void* record = nullptr;
    switch (intshipClassify(interpretHandleOf(value), &record)) {
        // These cases have no break because opError does not return; if it did, a bad handle would
        // run on through the cases and reach `set` with a record that is no ship.
        case HandleState::NoTag:
            opError("%s:  wrong tag (!ship).", routine);
        case HandleState::Beyond:
            opError("%s: too few objs.", routine);
        case HandleState::Ship:
            break;
        // Objects that are not ships and free entries end here.
        default:
            opError("%s: invalid ship.", routine);
    }
    // A result of 0 from `set` is reported as an invalid resource. The debug line comes first
    // because it carries the resource's name, and nothing after opError would run.
    if (!set(static_cast<ShipRecord*>(record), name.c_str(), p, procedure)) {
        opDebug("%s: resource (%s) not valid.\n", routine, name.c_str());
        opError("%s: resource not valid.", routine);
    }
}

void opSetUseHandler(ScriptProgram* p) {
    setResourceHandler(p, "setusehandler", "setUseHandlerInterpret", shipSetResourceUseHandler);
}
void opSetActivateHandler(ScriptProgram* p) {
    setResourceHandler(p, "setactivatehandler", "setActivateHandlerInterpret",
                       shipSetResourceActivateHandler);
}

// ---- the operations that were never defined -----------------------------------------

template <const char* Name>
void opNotDefined(ScriptProgram*) {
    // One body serves the nine names, and the instances differ in the text they report. The
    // arguments are not taken, as the script ends here anyway.
    opError("%s not defined", Name);
}

// A string literal cannot be a template argument, so the names are arrays with static storage. The
// same array gives the registered name and the one in the error, so the two cannot drift apart.
constexpr char kMainPower[] = "op_shipmainpower";
constexpr char kResource[] = "op_shipresource";
constexpr char kResourceState[] = "op_shipresourcestate";
constexpr char kPrimaryPower[] = "op_shipprimarypower";
constexpr char kSecondaryPower[] = "op_shipsecondarypower";
constexpr char kSystem[] = "op_shipsystem";
constexpr char kSystemResource[] = "op_shipsystemresource";
constexpr char kDamageLocation[] = "op_shipdamagelocation";
constexpr char kShipDamageResource[] = "op_shipdamageresource";

}  // namespace

// The lines are grouped by subject and not by number, so before a new number is chosen the groups
// here and in intshipstat.cpp must be searched. Both draw on the same range: 0x80C6 there lies
// between 0x80BF and 0x80C9 here.
void intshipopsRegisterOperations() {
    interpretRegisterOperation(0x80A6, "loadship", opLoadShip);
    interpretRegisterOperation(0x8133, "loadshipstate", opLoadShipState);
    interpretRegisterOperation(0x80AA, "deleteobject", opDeleteObject);
    interpretRegisterOperation(0x80AC, "shipname", opShipName);
    interpretRegisterOperation(0x80E0, "shipGetName", opShipGetName);
    interpretRegisterOperation(0x8109, "getPrimaryName", opGetPrimaryName);
    interpretRegisterOperation(0x810A, "getSecondaryName", opGetSecondaryName);
    interpretRegisterOperation(0x80AD, "shipsetplayer", opShipSetPlayer);
    interpretRegisterOperation(0x80DB, "validShipHandle", opValidShipHandle);
    interpretRegisterOperation(0x8142, "validhandle", opValidHandle);
    interpretRegisterOperation(0x80E3, "blowShipUp", opBlowShipUp);
    interpretRegisterOperation(0x8191, "shipdisableonly", opShipDisableOnly);
    interpretRegisterOperation(0x8194, "shipenable", opShipEnable);

    interpretRegisterOperation(0x8155, "shipsetnumphotons", opShipSetNumPhotons);
    interpretRegisterOperation(0x8156, "shipgetnumphotons", opShipGetNumPhotons);
    interpretRegisterOperation(0x8160, "shipgetmaxphotons", opShipGetMaxPhotons);
    interpretRegisterOperation(0x80BF, "shipphotoncolor", opShipPhotonColor);

    interpretRegisterOperation(0x80D1, "turnon", opTurnOn);
    interpretRegisterOperation(0x80D2, "turnoff", opTurnOff);
    interpretRegisterOperation(0x8116, "modifyResource", opModifyResource);
    interpretRegisterOperation(0x8137, "shipDisableResource", opShipDisableResource);
    interpretRegisterOperation(0x8138, "shipEnableResource", opShipEnableResource);
    interpretRegisterOperation(0x80EA, "GetResState", opGetResState);
    interpretRegisterOperation(0x817F, "shipgetresflags", opShipGetResFlags);
    interpretRegisterOperation(0x8157, "shipcheckresource", opShipCheckResource);
    interpretRegisterOperation(0x8180, "shipRepairResource", opShipRepairResource);
    interpretRegisterOperation(0x80E7, "damageshipsys", opDamageShipSys);
    interpretRegisterOperation(0x80E8, "damageshipsubs", opDamageShipSubs);
    interpretRegisterOperation(0x8117, "shipresourcefail", opShipResourceFail);
    interpretRegisterOperation(0x80C9, "setusehandler", opSetUseHandler);
    interpretRegisterOperation(0x80CA, "setactivatehandler", opSetActivateHandler);

    // These take 0x80AE to 0x80B6 without a gap, so a script that uses one stops with the
    // operation's name in the error.
    interpretRegisterOperation(0x80AE, kMainPower, opNotDefined<kMainPower>);
    interpretRegisterOperation(0x80AF, kResource, opNotDefined<kResource>);
    interpretRegisterOperation(0x80B0, kResourceState, opNotDefined<kResourceState>);
    interpretRegisterOperation(0x80B1, kPrimaryPower, opNotDefined<kPrimaryPower>);
    interpretRegisterOperation(0x80B2, kSecondaryPower, opNotDefined<kSecondaryPower>);
    interpretRegisterOperation(0x80B3, kSystem, opNotDefined<kSystem>);
    interpretRegisterOperation(0x80B4, kSystemResource, opNotDefined<kSystemResource>);
    interpretRegisterOperation(0x80B5, kDamageLocation, opNotDefined<kDamageLocation>);
    interpretRegisterOperation(0x80B6, kShipDamageResource, opNotDefined<kShipDamageResource>);
}
