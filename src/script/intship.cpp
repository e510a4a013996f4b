/*
 * Keeps the table that lets scripts name ships and space objects by number, and runs script
 * procedures when something happens to a ship. A handle is a tag plus the entry's position counted
 * from 1, so position 4 holding a ship gives kTagShip | 5. Game code enters and frees records;
 * lookups turn records into handles and back, reaching the records' details through hooks. The
 * callbacks find a ship's handle, pick its own handler or the default for the event, and call that
 * procedure. All of it shares g_ship, so the hooks must be set before names, positions or flags
 * can be had.
 */
#include "script/intship.h"

#include <array>
#include <cmath>
#include <vector>

#include "engine3d/object.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "script/intargs.h"
#include "script/intlib.h"

namespace {

// The values index Entry::handlers, IntshipState::defaults and kCallbackNames alike, so a new
// event goes before kEventCount and needs its name at the same place in kCallbackNames.
enum Event { kDeath, kDamage, kDelete, kDisable, kEventCount };

// The program is kept as a handle, not a pointer: each use resolves it again with
// interpretProgramFromHandle and tests the result for null before calling into it.
struct Handler {
    u32 program = 0;  // program handle; 0: unset
    u32 procedure = 0;
};

// The kind decides what the untyped object pointer may be cast to: ShipRecord for kKindShip,
// SpaceObject for kKindObject. Freeing an entry only forgets the pointer; the record itself is not
// deleted by that.
struct Entry {
    void* object = nullptr;
    u32 kind = kKindFree;
    std::array<Handler, kEventCount> handlers{};
};

// The two vectors have the same length, and records[i] equals entries[i].object, so both must
// change together. Handles carry positions, so an entry may be blanked and reused but not erased
// from the middle: that would shift every later entry under a different handle.
struct IntshipState {
    std::vector<Entry> entries;
    // The entries' record pointers side by side (null when free): the
    // record-to-handle walks read 8 bytes an entry instead of a whole one.
    std::vector<const void*> records;
    std::array<Handler, kEventCount> defaults{};
    Handler alert;
    // Each function in the two hook sets may be null and is tested before it is called.
    ScriptShipHooks ships;
    ScriptObjectHooks objects;
};
IntshipState g_ship;

constexpr const char* kCallbackNames[kEventCount] = {"ShipDeathCallBack", "ShipDamageCallBack",
                                                     "ShipDeleteCallBack", "ShipDisableCallBack"};

// The position a handle names; beyond the table when the handle has none.
u32 positionOf(u32 handle) { return (handle & kHandlePositionMask) - 1; }
// This also turns away a handle whose position bits are zero: positionOf then computes 0 - 1,
// which wraps to 0xFFFFFFFF and lies past the end of the table.
bool inTable(u32 position) { return position < g_ship.entries.size(); }
// Every handle carries bit 30 (TAG_OBJECT, also part of TAG_SHIP): a plain
// integer names no entry, even one whose value lies inside the table.
bool tagged(u32 handle) { return (handle & kTagObject) != 0; }
// The whole pattern is compared because kTagShip contains the kTagObject bit: a mere nonzero test
// would take object handles for ships.
bool isShipHandle(u32 handle) { return (handle & kTagShip) == kTagShip; }

// A missing hook or a null name becomes an empty text, so the result can go straight to a %s or a
// comparison.
const char* shipName(const void* ship) {
    const char* n =
        g_ship.ships.name ? g_ship.ships.name(static_cast<const ShipRecord*>(ship)) : nullptr;
    return n ? n : "";
}

const char* objectName(const void* object) {
    const char* n = g_ship.objects.name
                        ? g_ship.objects.name(static_cast<const SpaceObject*>(object))
                        : nullptr;
    return n ? n : "";
}

const char* entryName(const Entry& e) {
    return e.kind == kKindShip ? shipName(e.object) : objectName(e.object);
}

// Walks the compact records vector and looks at the entry only on a pointer match, to compare its
// kind. Null is refused first because it marks an empty slot there. The result is never 0 for a
// record found, since the position is counted from 1: index 0 gives tag | 1.
u32 findHandle(const void* record, u32 kind) {
    if (!record) return 0;
    const u32 tag = kind == kKindShip ? kTagShip : kTagObject;
    const std::vector<const void*>& records = g_ship.records;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i] == record && g_ship.entries[i].kind == kind)
            return tag | static_cast<u32>(i + 1);
    return 0;
}

// The entry a handle names for setting a handler: the kind is not
// compared.
Entry* slotEntry(u32 handle) {
    const u32 position = positionOf(handle);
    return tagged(handle) && inTable(position) ? &g_ship.entries[position] : nullptr;
}

// A handle without the tag or beyond the table is ignored silently. An existing handler for the
// event is replaced, so an entry has at most one per event.
void setHandler(u32 handle, Event event, ScriptProgram* program, u32 procedure) {
    if (Entry* e = slotEntry(handle))
        e->handlers[event] = Handler{interpretProgramHandle(program), procedure};
}

// Reports a handler only while its program still resolves; otherwise both outputs become null and
// 0. Either output pointer may be null. A non-null p implies a non-null e, which is why the
// procedure can be read through e below.
int getHandler(u32 handle, Event event, ScriptProgram** program, u32* procedure) {
    const Entry* e = slotEntry(handle);
    ScriptProgram* p = e ? interpretProgramFromHandle(e->handlers[event].program) : nullptr;
    if (program) *program = p;
    if (procedure) *procedure = p ? e->handlers[event].procedure : 0;
    return p ? 1 : 0;
}

void setDefault(Event event, ScriptProgram* program, u32 procedure) {
    g_ship.defaults[event] = Handler{interpretProgramHandle(program), procedure};
}

// Runs the ship's own handler for the event, else the default; args[0]
// is filled with the ship's handle.
void dispatch(ShipRecord* ship, Event event, ScriptArg* args, int count) {
    // The caller's array needs room for at least one argument, as slot 0 is overwritten below. A
    // ship without a handle ends in an error message and no call, even when a default handler is
    // set.
    const u32 handle = interpretGetShipHandle(ship);
    if (!handle) {
        interpretError("%s: error getting Ship handle.", kCallbackNames[event]);
        return;
    }
    args[0] = ScriptArg::integer(static_cast<i32>(handle));
    // The handler is copied out of the table, so nothing here refers to an entry while the script
    // runs and perhaps adds entries, which can move the vector.
    const Handler own = g_ship.entries[positionOf(handle)].handlers[event];
    // The default steps in both when the ship has no handler of its own and when that handler's
    // program no longer resolves.
    const Handler chosen = interpretProgramFromHandle(own.program) ? own : g_ship.defaults[event];
    if (ScriptProgram* program = interpretProgramFromHandle(chosen.program))
        interpretCallProc(program, chosen.procedure, args, count);
}

// Clears every handler slot and the alert handler of an exiting program.
void programExited(ScriptProgram* program) {
    // Compares handles, not pointers, so it needs the program's handle to be obtainable still when
    // the exit hook runs. The defaults are not touched here; interpretClearDefaultHandlers clears
    // those.
    const u32 handle = interpretProgramHandle(program);
    for (Entry& e : g_ship.entries)
        for (Handler& h : e.handlers)
            if (h.program == handle) h = {};
    if (g_ship.alert.program == handle) g_ship.alert = {};
}

void opSetHandler(ScriptProgram* p, Event event, const char* arg1, const char* arg2) {
    // Arguments come off the stack last first, so the procedure is popped before the handle.
    // Swapping these two lines would exchange the values. A handle of 0 sets the default for the
    // event, which serves ships without a handler of their own.
    const i32 procedure = opPopInt(p, arg2);
    const i32 handle = opPopInt(p, arg1);
    if (handle == 0)
        setDefault(event, p, static_cast<u32>(procedure));
    else
        setHandler(static_cast<u32>(handle), event, p, static_cast<u32>(procedure));
}

void opShipDeathHandler(ScriptProgram* p) {
    opSetHandler(p, kDeath, "Invalid arg 1 to shipdeathhandler",
                 "Invalid arg 2 to shipdeathhandler");
}
void opShipDamageHandler(ScriptProgram* p) {
    opSetHandler(p, kDamage, "Invalid arg 1 to shipdamagehandler",
                 "Invalid arg 2 to shipdamagehandler");
}
void opShipDeleteHandler(ScriptProgram* p) {
    opSetHandler(p, kDelete, "Invalid arg 1 to shipdeletehandler",
                 "Invalid arg 2 to shipdeletehandler");
}
void opShipDisableHandler(ScriptProgram* p) {
    opSetHandler(p, kDisable, "Invalid arg 1 to shipdisablehandler",
                 "Invalid arg 2 to shipdisablehandler");
}

void opShipAlertHandler(ScriptProgram* p) {
    const i32 procedure = opPopInt(p, "Invalid arg 1 given to shipalerthandler");
    // A procedure of 0 passes a null program, which removes the alert handler instead of setting
    // one.
    interpretSetAlertHandler(procedure == 0 ? nullptr : p, static_cast<u32>(procedure));
}

}  // namespace

void intshipSetShipHooks(const ScriptShipHooks& hooks) { g_ship.ships = hooks; }
void intshipSetObjectHooks(const ScriptObjectHooks& hooks) { g_ship.objects = hooks; }

// ---- Table maintenance -------------------------------------------------------

i32 interpretNewHandle(void* object, u32 kind) {
    // Takes the first free position and grows the table only when there is none, so a freed
    // position, and with it the old handle number, is soon used again. The result is the position
    // from 0, not a handle: the first entry returns 0, while its ship handle is kTagShip | 1.
    size_t position = 0;
    while (position < g_ship.entries.size() && g_ship.entries[position].kind != kKindFree)
        ++position;
    if (position == g_ship.entries.size()) {
        g_ship.entries.emplace_back();
        g_ship.records.push_back(nullptr);
    }
    // The reference is taken after the possible growth, since emplace_back can move the entries.
    Entry& e = g_ship.entries[position];
    // Starting from a blank entry drops handlers left in the slot: slotEntry does not look at the
    // kind, so one can be set even on a free position.
    e = Entry{};
    e.kind = kind;
    // Other kinds occupy a position but keep a null object, whatever pointer was passed.
    if (kind == kKindShip || kind == kKindObject) e.object = object;
    g_ship.records[position] = e.object;
    return static_cast<i32>(position);
}

// Both kind and pointer must match. Blanking the entry also drops its handlers; a record that is
// not in the table changes nothing.
void interpretFreeHandle(void* object, u32 kind) {
    if (kind != kKindShip && kind != kKindObject) return;
    for (size_t i = 0; i < g_ship.entries.size(); ++i)
        if (g_ship.entries[i].kind == kind && g_ship.entries[i].object == object) {
            g_ship.entries[i] = Entry{};
            g_ship.records[i] = nullptr;
            return;
        }
}

void intshipInit() { intlibAddExitHook(programExited); }

void intshipFreeHandles() {
    // Deleting an object may free its entry through the registry's own
    // notification: walk by index and read each entry afresh.
    for (size_t i = 0; i < g_ship.entries.size(); ++i) {
        // A copy, because the remove hook may blank this entry or change the table while its
        // fields are still needed.
        Entry e = g_ship.entries[i];
        if (e.kind == kKindShip) {
            debug_printf("Found objlist ship entry that wasn't free\n");
            if (g_ship.ships.remove) g_ship.ships.remove(static_cast<ShipRecord*>(e.object));
        } else if (e.kind == kKindObject) {
            debug_printf("Found objlist object entry that wasn't free\n");
            if (g_ship.objects.remove) g_ship.objects.remove(static_cast<SpaceObject*>(e.object));
        }
        // The size is tested again since the remove hook may have shortened the table. Blanking
        // the slot here covers a hook that did not free it, or none being set.
        if (i < g_ship.entries.size()) {
            g_ship.entries[i] = Entry{};
            g_ship.records[i] = nullptr;
        }
    }
    // Only the table is emptied: the defaults, the alert handler and the hooks stay as they are.
    g_ship.entries = {};
    g_ship.records = {};
}

void intshipClose() {
    // The exit hook is removed last, so a program that exits while the records are being deleted
    // still has its handlers cleared.
    intshipFreeHandles();
    intlibRemoveExitHook(programExited);
}

void intshipReset() {}

u32 intshipEntryCount() { return static_cast<u32>(g_ship.entries.size()); }

// The entry's kind decides, not the ship bits of the handle: an object-tagged handle on a ship's
// position gives Ship. The record is untyped, so the caller must look at the state before casting
// it. It stays null for NoTag and Beyond.
HandleState intshipClassify(u32 handle, void** record) {
    if (record) *record = nullptr;
    if (!tagged(handle)) return HandleState::NoTag;
    const u32 position = positionOf(handle);
    if (!inTable(position)) return HandleState::Beyond;
    const Entry& e = g_ship.entries[position];
    if (record) *record = e.object;
    if (e.kind == kKindShip) return HandleState::Ship;
    if (e.kind == kKindObject) return HandleState::Object;
    return HandleState::Free;
}

// Does the work of interpretGetShip without printing a message when the handle names no ship.
ShipRecord* intshipShipOf(u32 handle) {
    void* record = nullptr;
    return intshipClassify(handle, &record) == HandleState::Ship ? static_cast<ShipRecord*>(record)
                                                                 : nullptr;
}

// ---- Records to handles ---------------------------------------------------------

u32 interpretFindShipHandle(const ShipRecord* ship) { return findHandle(ship, kKindShip); }

// Differs from interpretFindShipHandle only in reporting a ship that has no handle; a null ship
// gives 0 without a message.
u32 interpretGetShipHandle(const ShipRecord* ship) {
    if (!ship) return 0;
    const u32 handle = findHandle(ship, kKindShip);
    if (!handle)
        debug_printf("interpretGetShipHandle: no script handle found for %s.\n", shipName(ship));
    return handle;
}

u32 interpretFindObjectHandle(const SpaceObject* object) { return findHandle(object, kKindObject); }

u32 interpretGetObjectHandle(const SpaceObject* object) {
    if (!object) return 0;
    const u32 handle = findHandle(object, kKindObject);
    if (!handle)
        debug_printf("interpretGetObjectHandle: no script handle found for %s.\n",
                     objectName(object));
    return handle;
}

// For callers that do not know the record's type: ships are tried before objects, and the tag of
// the result tells which one matched.
u32 interpretGetHandle(const void* record) {
    u32 handle = findHandle(record, kKindShip);
    if (!handle) handle = findHandle(record, kKindObject);
    if (!handle) debug_printf("interpretGetHandle: couldn't find ship or object handle\n");
    return handle;
}

u32 interpretFindObjHandle(const char* name) {
    const char* wanted = name ? name : "";
    for (size_t i = 0; i < g_ship.entries.size(); ++i) {
        const Entry& e = g_ship.entries[i];
        // Names are compared without regard to case, and the first match in table order wins, so
        // among equal names the lowest position is returned.
        if (e.kind == kKindFree || !host::equalNoCase(entryName(e), wanted)) continue;
        return (e.kind == kKindShip ? kTagShip : kTagObject) | static_cast<u32>(i + 1);
    }
    debug_printf("interpretFindObjHandle -> no valid handle found: %s\n", wanted);
    return 0;
}

// ---- Handles to records ------------------------------------------------------------

ShipRecord* interpretGetShip(u32 handle) {
    // Only the object bit is asked for, and the entry's kind settles the rest, so an object-tagged
    // handle on a ship's position is accepted here, unlike in interpretGetObject3D.
    if (!tagged(handle)) {
        debug_printf("interpretGetShip: ship not of TAG_SHIP.\n");
        return nullptr;
    }
    const u32 position = positionOf(handle);
    if (!inTable(position)) {
        debug_printf("interpretGetShip: more ships than objects :(\n");
        return nullptr;
    }
    const Entry& e = g_ship.entries[position];
    if (e.kind != kKindShip) {
        debug_printf("interpretGetShip: ship not of TAG_SHIP.\n");
        return nullptr;
    }
    return static_cast<ShipRecord*>(e.object);
}

SpaceObject* interpretFindObj(u32 handle) {
    // Ship handles must be refused first, since they carry the object bit too and would pass the
    // tag test below.
    if (isShipHandle(handle)) {
        debug_printf("interpretFindObj:  arg given is a ship, not an ObjectList\n");
        return nullptr;
    }
    const u32 position = positionOf(handle);
    if (!inTable(position)) {
        debug_printf("interpretFindObj: more objects found than exist :(\n");
        return nullptr;
    }
    const Entry& e = g_ship.entries[position];
    if (!(handle & kTagObject) || e.kind != kKindObject) {
        debug_printf("interpretFindObj: obj not of TAG_OBJECT.\n");
        return nullptr;
    }
    return static_cast<SpaceObject*>(e.object);
}

Object3D* interpretGetObject3D(u32 handle) {
    const u32 position = positionOf(handle);
    // Handle tag and entry kind must agree in both branches: a ship handle needs a ship entry, any
    // other handle needs the object bit and an object entry. Without the matching hook the result
    // is null.
    if (isShipHandle(handle)) {
        if (!inTable(position)) {
            debug_printf("interpretFindObj: more ships than objects :(\n");
            return nullptr;
        }
        const Entry& e = g_ship.entries[position];
        if (e.kind != kKindShip) {
            debug_printf("interpretFindObj:  arg isn't a valid ship.\n");
            return nullptr;
        }
        return g_ship.ships.object3d ? g_ship.ships.object3d(static_cast<ShipRecord*>(e.object))
                                     : nullptr;
    }
    if (!inTable(position)) {
        debug_printf("interpretFindObj: more objects found than exist :(\n");
        return nullptr;
    }
    const Entry& e = g_ship.entries[position];
    if (!(handle & kTagObject) || e.kind != kKindObject) {
        debug_printf("interpretFindObj: obj not of TAG_OBJECT.\n");
        return nullptr;
    }
    return g_ship.objects.object3d ? g_ship.objects.object3d(static_cast<SpaceObject*>(e.object))
                                   : nullptr;
}

// Returns 0 and leaves the outputs alone when there is no 3D object. Each output may be null if
// the caller does not want it.
int interpretGetPosition(u32 handle, float* x, float* y, float* z) {
    const Object3D* o = interpretGetObject3D(handle);
    if (!o) return 0;
    if (x) *x = o->position.x;
    if (y) *y = o->position.y;
    if (z) *z = o->position.z;
    return 1;
}

float interpretGetDistance(u32 a, u32 b) {
    float ax, ay, az, bx, by, bz;
    // -99 stands for no distance: a real one is never negative, so the two cannot be confused.
    // Points (0,0,0) and (3,4,0) give the square root of 9 + 16, which is 5.
    if (!interpretGetPosition(a, &ax, &ay, &az) || !interpretGetPosition(b, &bx, &by, &bz))
        return -99.0f;
    const float dx = ax - bx, dy = ay - by, dz = az - bz;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Valid means tagged and on an occupied position. The tag is not compared with the kind, so the
// answer does not promise that interpretFindObj or interpretGetObject3D will accept the handle.
int interpretHandleValid(u32 handle) {
    if (!tagged(handle)) return 0;
    const u32 position = positionOf(handle);
    return inTable(position) && g_ship.entries[position].kind != kKindFree ? 1 : 0;
}

int interpretIsShipActive(u32 handle) {
    const u32 position = positionOf(handle);
    if (!tagged(handle) || !inTable(position) || g_ship.entries[position].kind != kKindShip)
        return 0;
    const auto* ship = static_cast<const ShipRecord*>(g_ship.entries[position].object);
    // Without a flags hook the ship counts as active. With one, a single bit of kShipInactiveFlags
    // is enough to make it inactive.
    const u32 flags = g_ship.ships.flags ? g_ship.ships.flags(ship) : 0;
    return (flags & kShipInactiveFlags) ? 0 : 1;
}

// Fills the arrays only on success, and each may be null. Besides a bad handle, a missing location
// hook or one that returns false also gives 0.
int getQSS(u32 handle, int quadrant[3], int sector[3], int system[3]) {
    const u32 position = positionOf(handle);
    GalaxyLocation where{};
    bool found = false;
    if (isShipHandle(handle)) {
        if (!inTable(position)) {
            debug_printf("getQSS: more ships than objects :(\n");
            return 0;
        }
        const Entry& e = g_ship.entries[position];
        if (e.kind != kKindShip) {
            debug_printf("getQSS:  arg isn't a valid ship.\n");
            return 0;
        }
        found = g_ship.ships.location &&
                g_ship.ships.location(static_cast<ShipRecord*>(e.object), &where);
    } else {
        if (!inTable(position)) {
            debug_printf("getQSS: more objects found than exist :(\n");
            return 0;
        }
        const Entry& e = g_ship.entries[position];
        if (!(handle & kTagObject) || e.kind != kKindObject) return 0;
        found = g_ship.objects.location &&
                g_ship.objects.location(static_cast<SpaceObject*>(e.object), &where);
    }
    if (!found) return 0;
    for (int i = 0; i < 3; ++i) {
        if (quadrant) quadrant[i] = 0;
        // Keeps the low four bits, so the result lies in 0 to 15: 18 becomes 2, and -1 becomes 15.
        if (sector) sector[i] = where.sector[i] & 15;
        if (system) system[i] = where.system[i] & 15;
    }
    return 1;
}

// getQSS reports quadrant 0 and four-bit indices, so this compares sector and
// system by their low four bits.
int interpretSameLocation(u32 a, u32 b) {
    GalaxyLocation la, lb;
    // The comparison below runs only after getQSS has filled all three arrays of both locations;
    // either one failing counts as not the same place.
    if (!getQSS(a, la.quadrant, la.sector, la.system) ||
        !getQSS(b, lb.quadrant, lb.sector, lb.system))
        return 0;
    return sameGalaxyLocation(la, lb) ? 1 : 0;
}

// ---- Script event handlers ---------------------------------------------------------

void interpretSetDeathHandler(u32 h, ScriptProgram* p, u32 proc) { setHandler(h, kDeath, p, proc); }
void interpretSetDamageHandler(u32 h, ScriptProgram* p, u32 proc) {
    setHandler(h, kDamage, p, proc);
}
void interpretSetDeleteHandler(u32 h, ScriptProgram* p, u32 proc) {
    setHandler(h, kDelete, p, proc);
}
void interpretSetDisableHandler(u32 h, ScriptProgram* p, u32 proc) {
    setHandler(h, kDisable, p, proc);
}
int interpretGetDeathHandler(u32 h, ScriptProgram** p, u32* proc) {
    return getHandler(h, kDeath, p, proc);
}
int interpretGetDamageHandler(u32 h, ScriptProgram** p, u32* proc) {
    return getHandler(h, kDamage, p, proc);
}
int interpretGetDeleteHandler(u32 h, ScriptProgram** p, u32* proc) {
    return getHandler(h, kDelete, p, proc);
}
int interpretGetDisableHandler(u32 h, ScriptProgram** p, u32* proc) {
    return getHandler(h, kDisable, p, proc);
}

void interpretSetDefaultDisableHandler(ScriptProgram* p, u32 proc) {
    setDefault(kDisable, p, proc);
}

void interpretSetAlertHandler(ScriptProgram* program, u32 procedure) {
    g_ship.alert = program ? Handler{interpretProgramHandle(program), procedure} : Handler{};
}

int interpretShipAlertStatus(ShipRecord* ship, u32 alertFlag) {
    ScriptProgram* program = interpretProgramFromHandle(g_ship.alert.program);
    // With no alert handler the answer is 1, so an alert change goes ahead unless a script has a
    // say. Once a handler is set, a ship without a handle gets 0.
    if (!program) return 1;
    const u32 handle = interpretFindShipHandle(ship);
    if (!handle) {
        debug_printf("Couldn't find interpreter handle for ship %s\n", ship ? shipName(ship) : "");
        return 0;
    }
    // Scripts receive 1 for red, 2 for yellow and 3 for green. An unknown flag is reported, but
    // the procedure is still called, with level 0.
    i32 level = 0;
    switch (alertFlag) {
        case kAlertFlagRed:
            level = 1;
            break;
        case kAlertFlagYellow:
            level = 2;
            break;
        case kAlertFlagGreen:
            level = 3;
            break;
        default:
            debug_printf("Unknown flag %x passed to interpretShipAlertStatus\n", alertFlag);
    }
    const ScriptArg args[2] = {ScriptArg::integer(static_cast<i32>(handle)),
                               ScriptArg::integer(level)};
    ScriptArg result;
    result.kind = 0;  // no result unless the procedure returns one
    interpretCallProcWithResult(program, g_ship.alert.procedure, &result, args, 2);
    // Only a nonzero integer counts as yes; no result, or one of another kind, gives 0.
    return result.kind == kArgInt && result.value != 0 ? 1 : 0;
}

// Clears the program's defaults for all events; handlers set on single entries are left to
// programExited.
void interpretClearDefaultHandlers(ScriptProgram* program) {
    const u32 handle = interpretProgramHandle(program);
    for (Handler& h : g_ship.defaults)
        if (h.program == handle) h = {};
}

void ShipDeathCallBack(ShipRecord* ship) {
    ScriptArg args[1];
    dispatch(ship, kDeath, args, 1);
}

void ShipDamageCallBack(ShipRecord* ship, int a, int b, ShipRecord* attacker) {
    // The empty first argument is a place for the handle that dispatch writes. The last argument
    // is 0 when the other ship is null or has no handle, and this is not reported.
    ScriptArg args[4] = {{},
                         ScriptArg::integer(a),
                         ScriptArg::integer(b),
                         ScriptArg::integer(static_cast<i32>(interpretFindShipHandle(attacker)))};
    dispatch(ship, kDamage, args, 4);
}

void ShipDeleteCallBack(ShipRecord* ship) {
    ScriptArg args[1];
    dispatch(ship, kDelete, args, 1);
}

void ShipDisableCallBack(ShipRecord* ship, int state) {
    // The state passes through unchanged as the script's second argument, after the ship handle.
    ScriptArg args[2] = {{}, ScriptArg::integer(state)};
    dispatch(ship, kDisable, args, 2);
}

// Four of these operations pop a handle and a procedure through opSetHandler; shipalerthandler
// pops only a procedure, as there is a single alert handler for all ships.
void intshipRegisterOperations() {
    interpretRegisterOperation(0x80CD, "shipdeathhandler", opShipDeathHandler);
    interpretRegisterOperation(0x80CE, "shipdamagehandler", opShipDamageHandler);
    interpretRegisterOperation(0x80FB, "shipdisablehandler", opShipDisableHandler);
    interpretRegisterOperation(0x811D, "shipalerthandler", opShipAlertHandler);
    interpretRegisterOperation(0x813C, "shipdeletehandler", opShipDeleteHandler);
}

// Drops everything, the hooks included, without calling the remove hooks for entries still in use.
// The hooks must be set again afterwards, and the program exit hook is not unregistered here;
// intshipClose does that.
void intshipModuleReset() { g_ship = IntshipState{}; }
