/*
 * Keeps each ship's target and sub-target and moves them through the ship and object lists. The
 * stepping and nearest-ship functions search, and their result goes through shipSetCurrentTarget,
 * which fills the target record and for an object goes on to choose its first part. Sub-targets
 * are stored by shipSetSubtarget, which checks a resource or system against the current target, so
 * the target must be set first. The records hold plain pointers to ships and objects, so
 * shipRetargetFrom has to run for whatever is going away.
 */
#include "ship/bridge/target.h"

#include "engine3d/object.h"
#include "host/files.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "script/intship.h"
#include "ship/bridge/display.h"
#include "ship/bridge/screen.h"
#include "ship/core/catalog.h"
#include "ship/core/range.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipdef.h"
#include "ship/core/shipmem.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"

namespace {

// Compared with squared distances, so a ship 2^23 = 8388608 units away or farther is not picked.
constexpr float kNearestStart = 70368744177664.0f;  // 2^46

bool hasParts(const SpaceObject* object) { return object->partCount > 0; }

void markTargetReadout(ShipRecord* ship) {
    if (ship == shipGetPlayer()) shipMarkInterfaceDirty(ship, kModeTargetDamage);
}

// The damage display of a new target ship draws its colours afresh.
void clearShownColours(ShipRecord* target) {
    RadarDisplay* radar = target ? target->radar : nullptr;
    if (!radar) return;
    for (int i = 0; i < radar->sectionCount; ++i)
        if (radar->sections[i]) radar->sections[i]->colour = 0;
    for (RadarSection* section : radar->shieldSections)
        if (section) section->colour = 0;
}

void clearSubtarget(ShipRecord* ship) { SHIP_FREE(ship->subtarget); }

// Walks of the lists from after `from` (from the head, or the tail going
// backwards, for null), to the first that passes.
template <typename Pass>
ShipRecord* walkShips(const ShipRecord* from, bool forward, Pass pass) {
    // The start itself is not tested, and the walk stops at the list's end; going round is the
    // caller's further walk with null.
    ShipRecord* s = forward ? shipGetNext(const_cast<ShipRecord*>(from))
                            : shipGetPrev(const_cast<ShipRecord*>(from));
    for (; s; s = forward ? shipGetNext(s) : shipGetPrev(s))
        if (pass(s)) return s;
    return nullptr;
}

template <typename Pass>
SpaceObject* walkObjects(const SpaceObject* from, bool forward, Pass pass) {
    SpaceObject* o = forward ? objmgrGetNext(from) : objmgrGetPrev(from);
    for (; o; o = forward ? objmgrGetNext(o) : objmgrGetPrev(o))
        if (pass(o)) return o;
    return nullptr;
}

// From an object, without partOwners, the search goes through the objects after it, then the
// ships, then the objects from the beginning. Otherwise it goes through the ships after the
// present one, then the objects, then the ships from the beginning. The last walk can come back to
// the present target when nothing else passes; if even that fails, the target is cleared. Going
// backwards, a walk from null starts at the tail.
void step(ShipRecord* ship, bool forward, bool partOwners) {
    auto shipPass = [](const ShipRecord* s) { return shipIsSteppable(s); };
    auto objectPass = [partOwners](const SpaceObject* o) {
        return shipObjectIsSteppable(o) && (!partOwners || hasParts(o));
    };
    const TargetRecord* t = ship->target;
    if (t && t->type == kTargetObject && !partOwners) {
        if (SpaceObject* o =
                walkObjects(static_cast<SpaceObject*>(t->pointer), forward, objectPass))
            return shipSetCurrentTarget(ship, o, kTargetObject);
        if (ShipRecord* s = walkShips(nullptr, forward, shipPass))
            return shipSetCurrentTarget(ship, s, kTargetShip);
        if (SpaceObject* o = walkObjects(nullptr, forward, objectPass))
            return shipSetCurrentTarget(ship, o, kTargetObject);
        return shipSetCurrentTarget(ship, nullptr, 0);
    }
    const ShipRecord* from =
        t && t->type == kTargetShip ? static_cast<ShipRecord*>(t->pointer) : nullptr;
    if (ShipRecord* s = walkShips(from, forward, shipPass))
        return shipSetCurrentTarget(ship, s, kTargetShip);
    if (SpaceObject* o = walkObjects(nullptr, forward, objectPass))
        return shipSetCurrentTarget(ship, o, kTargetObject);
    if (ShipRecord* s = walkShips(nullptr, forward, shipPass))
        return shipSetCurrentTarget(ship, s, kTargetShip);
    shipSetCurrentTarget(ship, nullptr, 0);
}

// From an object the ship search starts afresh. An object is taken only when no ship follows the
// present one, and with nothing found at all the target stays.
void stepShips(ShipRecord* ship, bool forward) {
    auto shipPass = [](const ShipRecord* s) { return shipIsSteppable(s); };
    auto objectPass = [](const SpaceObject* o) { return shipObjectIsSteppable(o); };
    const TargetRecord* t = ship->target;
    const ShipRecord* from =
        t && t->type == kTargetShip ? static_cast<ShipRecord*>(t->pointer) : nullptr;
    if (ShipRecord* s = walkShips(from, forward, shipPass))
        return shipSetCurrentTarget(ship, s, kTargetShip);
    if (SpaceObject* o = walkObjects(nullptr, forward, objectPass))
        return shipSetCurrentTarget(ship, o, kTargetObject);
    if (ShipRecord* s = walkShips(nullptr, forward, shipPass))
        shipSetCurrentTarget(ship, s, kTargetShip);
}

// Whether the sub-target is the order entry's resource or system on the
// target ship.
bool entryNames(const ShipRecord* target, const char* name, i32 kind, const SubtargetRecord* sub) {
    // The name is looked up on this target and the records are compared, so a sub-target of
    // another ship does not match.
    if (kind != sub->type) return false;
    if (kind == kSubtargetResource) return shipFindResource(target, name) == sub->target;
    return shipFindSystem(target, name) == sub->target;
}

void* entryOn(const ShipRecord* target, const char* name, i32 kind) {
    if (kind == kSubtargetResource) return shipFindResource(target, name);
    return shipFindSystem(target, name);
}

// Moves to the next entry of the order that the target ship has. With entries A, B, C and the
// sub-target on A, a ship without B gets C; from C the search starts over at A.
void nextShipSubtarget(ShipRecord* ship, const ShipRecord* target) {
    const i32* kinds = nullptr;
    int count = 0;
    const char* const* names = shipGetSubtargetOrder(&kinds, &count);
    int start = 0;
    if (const SubtargetRecord* sub = ship->subtarget) {
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i)
            if (entryNames(target, names[i], kinds[i], sub)) found = i;
        if (found >= 0) {
            for (int i = found + 1; i < count; ++i)
                if (void* p = entryOn(target, names[i], kinds[i]))
                    return shipSetSubtarget(ship, p, kinds[i]);
        }
        // Reached when nothing follows or the sub-target is not in the order. Clearing first
        // leaves it empty when no entry fits the target.
        clearSubtarget(ship);
        start = 0;
    }
    for (int i = start; i < count; ++i)
        if (void* p = entryOn(target, names[i], kinds[i]))
            return shipSetSubtarget(ship, p, kinds[i]);
}

}  // namespace

bool shipIsSteppable(const ShipRecord* s) {
    if (!s || host::equalNoCase(s->name, "external camera") || s == shipGetPlayer()) return false;
    return spaceInCurrentSystem(s->location) && !(s->flags & kStepExcluded);
}

bool shipObjectIsSteppable(const SpaceObject* o) {
    if (!o || o->type == kObjExternal || o->type == kObjBackground) return false;
    return spaceInCurrentSystem(o->location) && !(o->flags & (kObjHidden | kObjNoBlip));
}

// An existing target record is reused for the new target. A saved target is dropped on each call
// for a ship, even one that changes nothing else.
void shipSetCurrentTarget(ShipRecord* ship, void* target, u32 type) {
    if (!ship) return;
    SHIP_FREE(ship->savedTarget);
    if (!target || type == 0) {
        if (!ship->target) return;
        SHIP_FREE(ship->target);
        clearSubtarget(ship);
        markTargetReadout(ship);
        return;
    }
    // An unknown type leaves the present target as it is.
    if (type != kTargetShip && type != kTargetObject) return;
    if (!ship->target) {
        ship->target = static_cast<TargetRecord*>(TRACKED_MALLOC(sizeof(TargetRecord)));
        *ship->target = TargetRecord{};
    } else if (ship->target->pointer != target || ship->target->type != type) {
        clearSubtarget(ship);
    }
    TargetRecord* t = ship->target;
    t->type = type;
    t->pointer = target;
    float distance = 0.0f;
    // Filled in at once, since a reused record still holds the band of the previous target, and
    // the markers' colour depends on it.
    t->rangeBand = static_cast<u32>(
        shipGetRange(ship, target, type == kTargetShip ? kScanShip : kScanPlanet, &distance));
    t->distanceSquared = distance;
    // Choosing the same target again also drops the sub-target.
    clearSubtarget(ship);
    if (type == kTargetShip) {
        clearShownColours(static_cast<ShipRecord*>(target));
        markTargetReadout(ship);
    } else {
        // With the sub-target just cleared this selects part 0, if the object has parts. It reads
        // the target record, so it comes after that is filled.
        shipNextSubtarget(ship);
        shipObjectPictureNeeded(static_cast<SpaceObject*>(target));
    }
}

SubtargetRecord* shipGetSubtarget(const ShipRecord* ship) {
    return ship ? ship->subtarget : nullptr;
}

void shipSetSubtarget(ShipRecord* ship, void* pointer, i32 type, i32 index) {
    if (!ship) return;
    if (ship == shipGetPlayer()) shipRefreshTargetName();
    SHIP_FREE(ship->savedSubtarget);
    SubtargetRecord* sub = ship->subtarget;
    // The same choice again changes nothing. Parts are compared by index, since their pointer is
    // stored as null; the others by pointer.
    if (sub && sub->type == type &&
        ((type == kSubtargetTypePart && sub->partIndex == index) ||
         (type != kSubtargetTypePart && sub->target == pointer)))
        return;
    const TargetRecord* t = ship->target;
    if (!t) {
        clearSubtarget(ship);
        return;
    }
    auto store = [&](void* p, i32 i) {
        if (!ship->subtarget)
            ship->subtarget =
                static_cast<SubtargetRecord*>(TRACKED_MALLOC(sizeof(SubtargetRecord)));
        *ship->subtarget = SubtargetRecord{type, p, i};
    };
    switch (type) {
        case kSubtargetTypeResource:
            // A resource of a ship other than the target is ignored, and the earlier sub-target
            // stays.
            if (pointer && static_cast<ShipResource*>(pointer)->ship == t->pointer)
                store(pointer, 0);
            return;
        case kSubtargetTypeSystem: {
            // A system knows its ship; an unknown system is not stored.
            if (pointer && static_cast<ShipSystem*>(pointer)->ship == t->pointer) store(pointer, 0);
            return;
        }
        case kSubtargetTypePart:
            // The index is not compared with the part count here; readers have to do that, as
            // shipDrawTargetMarkers does.
            store(nullptr, index);
            return;
        default:
            clearSubtarget(ship);
    }
}

void shipNextSubtarget(ShipRecord* ship) {
    const TargetRecord* t = ship ? ship->target : nullptr;
    if (!t) return;
    if (t->type == kTargetShip)
        return nextShipSubtarget(ship, static_cast<ShipRecord*>(t->pointer));
    const auto* object = static_cast<SpaceObject*>(t->pointer);
    if (!hasParts(object)) return;
    const SubtargetRecord* sub = ship->subtarget;
    // With 3 parts the index runs 0, 1, 2 and back to 0; a sub-target that is not a part starts at
    // 0.
    const i32 next =
        sub && sub->type == kSubtargetTypePart ? (sub->partIndex + 1) % object->partCount : 0;
    shipSetSubtarget(ship, nullptr, kSubtargetTypePart, next);
}

void shipTargetNext(ShipRecord* ship) {
    if (ship) step(ship, true, false);
}
void shipTargetPrev(ShipRecord* ship) {
    if (ship) step(ship, false, false);
}
void shipTargetNextShip(ShipRecord* ship) {
    if (ship) stepShips(ship, true);
}
void shipTargetPrevShip(ShipRecord* ship) {
    if (ship) stepShips(ship, false);
}
void shipTargetNextPartOwner(ShipRecord* ship) {
    if (ship) step(ship, true, true);
}
void shipTargetPrevPartOwner(ShipRecord* ship) {
    if (ship) step(ship, false, true);
}

void shipTargetNearest(ShipRecord* ship) {
    if (!ship) return;
    // Distances are measured from the player's ship, whichever ship is asking. Without a player or
    // its object nothing is found, and the target is cleared.
    const ShipRecord* player = shipGetPlayer();
    ShipRecord* best = nullptr;
    if (player && player->object) {
        float bestSquared = kNearestStart;
        for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
            if (s == player || host::equalNoCase(s->name, "external camera") || !s->object)
                continue;
            if (!spaceInCurrentSystem(s->location) || (s->flags & kNearestExcluded)) continue;
            const Point3D& a = s->object->position;
            const Point3D& b = player->object->position;
            const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
            const float squared = dx * dx + dy * dy + dz * dz;
            // Strictly less, so of two ships equally far the earlier in the list wins.
            if (squared < bestSquared) {
                bestSquared = squared;
                best = s;
            }
        }
    }
    shipSetCurrentTarget(ship, best, best ? kTargetShip : 0);
}

void shipSetScanHandler(ShipRecord* ship, i32 procedure, ScriptProgram* program) {
    // Procedure 0 removes the handler by storing no program, which is what shipCallScanHandler
    // tests.
    if (ship) ship->scanHandler = ScriptHandler{procedure != 0 ? program : nullptr, procedure};
}

void shipCallScanHandler(ShipRecord* ship) {
    if (!ship || !ship->scanHandler.program) return;
    // Without a target the handler gets the null handle.
    u32 handle = 0;
    if (const TargetRecord* t = ship->target) {
        handle = t->type == kTargetShip
                     ? interpretGetShipHandle(static_cast<const ShipRecord*>(t->pointer))
                     : interpretGetObjectHandle(static_cast<const SpaceObject*>(t->pointer));
    }
    const ScriptArg arg = ScriptArg::integer(static_cast<i32>(handle));
    interpretCallProc(ship->scanHandler.program, static_cast<u32>(ship->scanHandler.procedure),
                      &arg, 1);
}

void shipMarkIdentified(ShipRecord* ship, int on) {
    if (!ship) return;
    const ShipRecord* player = shipGetPlayer();
    const TargetRecord* t = player ? player->target : nullptr;
    if (t && t->type == kTargetShip && t->pointer == ship) shipRefreshTargetName();
    if (on)
        ship->flags |= kShipIdentified;
    else
        ship->flags &= ~kShipIdentified;
}

// Drops `gone` from the targets and saved targets of the ships in the list. The pointer is just
// compared here, so ships and objects are handled alike. The replacement is the nearest ship, even
// when an object was lost.
void shipRetargetFrom(const void* gone) {
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
        if (s->savedTarget && s->savedTarget->pointer == gone) {
            SHIP_FREE(s->savedTarget);
            SHIP_FREE(s->savedSubtarget);
        }
        // The ship that is going away gets no new target itself.
        if (s == gone || !s->target || s->target->pointer != gone) continue;
        // The record goes first: the nearest ship is chosen without it.
        SHIP_FREE(s->target);
        clearSubtarget(s);
        shipTargetNearest(s);
        // `gone` may still be in the ship list and be picked as the nearest; then the target is
        // cleared instead.
        if (s->target && s->target->pointer == gone) shipSetCurrentTarget(s, nullptr, 0);
        // With no ship left to take, the readout still drops the one gone.
        markTargetReadout(s);
    }
}
