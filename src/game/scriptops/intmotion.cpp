#include "game/scriptops/intmotion.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/plans/shipai.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "krx/core/location.h"
#include "script/intargs.h"
#include "script/intship.h"
#include "ship/bridge/target.h"
#include "ship/combat/tractorbeam.h"
#include "ship/control/comm.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// Bit 0x1 of a ship's second flag word: the ship is under a script's orders.
constexpr u32 kShipScriptOrders = 0x1;
// A ship with any of these flags is warping and ignores orders.
constexpr u32 kShipWarpFlags = kShipWarpingOut | kShipWarpingIn | kShipHyperspace;
constexpr int kSafeMoveVisits = 1000;
constexpr float kSafeMoveMargin = 1.1f;

// The walk filter of IterateOver and InRangeOf. The moon and asteroid
// masks are the scripts' own: several bits each, shared with other types.
constexpr u32 kWalkShips = 0x1;
constexpr u32 kWalkPlanets = 0x2;
constexpr u32 kWalkSuns = 0x8;
constexpr u32 kWalkMoons = 0x16;
constexpr u32 kWalkAsteroids = 0x32;

// Where shipGetRelativePos finds the second ship, seen from the first.
constexpr int kRelativeAhead = 1;
constexpr int kRelativeBehind = 2;
constexpr int kRelativeLeft = 4;
constexpr int kRelativeRight = 8;
constexpr int kRelativeAbove = 16;
constexpr int kRelativeBelow = 32;

// The axes of the engine's aiming calls, and none.
constexpr int kAxisX = 0;
constexpr int kAxisY = 1;
constexpr int kAxisZ = 2;
constexpr int kNoAxis = -1;

// objsettarget's ray: it starts this many of the model's radii out along
// the direction and meets the polygons, not only the boxes.
constexpr float kMarkRayReach = 3.0f;
constexpr int kMarkRayPolygons = 3;

// ---- handles ----------------------------------------------------------------

Point3D positionOf(const Object3D* o) { return o->position; }

Point3D sub(const Point3D& a, const Point3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// A ship handle names a ship, anything else a space object; null (with the
// lookup's debug line) when the entry is neither.
void* recordOf(u32 handle, u32* type) {
    if ((handle & kTagShip) == kTagShip) {
        *type = kTargetShip;
        return interpretGetShip(handle);
    }
    *type = kTargetObject;
    return interpretFindObj(handle);
}

const char* recordName(const void* record, u32 type) {
    return type == kTargetShip ? static_cast<const ShipRecord*>(record)->name
                               : static_cast<const SpaceObject*>(record)->name;
}

// A living ship moves through the ship model (its motion history starts
// again), anything else as a plain 3D object.
void placeHandle(u32 handle, const Point3D& p, bool safe) {
    if (interpretIsShipActive(handle)) {
        ShipRecord* ship = interpretGetShip(handle);
        const Point3D at = safe ? intmotionSafePoint(ship, p) : p;
        shipSetPosition(ship, at.x, at.y, at.z);
        return;
    }
    objectSetPosition(interpretGetObject3D(handle), p.x, p.y, p.z);
}

// ---- placement and motion ------------------------------------------------

// moveobject and safemoveobject share their texts.
void moveObject(ScriptProgram* p, bool safe) {
    const OpArgs a(p, 4);
    const Point3D at{a.number(2, "moveobject"), a.number(3, "moveobject"),
                     a.number(4, "moveobject")};
    const u32 handle = static_cast<u32>(a.integer(1, "Invalid object type given to moveobject"));
    if ((handle & kTagShip) == kTagShip) {
        ShipRecord* ship = interpretGetShip(handle);
        if (!ship) opError("Error moving object");
        const Point3D to = safe ? intmotionSafePoint(ship, at) : at;
        shipSetPosition(ship, to.x, to.y, to.z);
        return;
    }
    SpaceObject* object = (handle & kTagObject) ? interpretFindObj(handle) : nullptr;
    if (!object || !object->object) opError("Error moving object");
    objectSetPosition(object->object, at.x, at.y, at.z);
}

void opMoveObject(ScriptProgram* p) { moveObject(p, false); }
void opSafeMoveObject(ScriptProgram* p) { moveObject(p, true); }

void moveToOffset(ScriptProgram* p, const char* name, bool safe) {
    const OpArgs a(p, 5);
    const Point3D offset{a.number(3, name), a.number(4, name), a.number(5, name)};
    const std::string refText = std::string("Invalid object type given to ") + name;
    const std::string handleText = std::string("Invalid ship/object type given to ") + name;
    const u32 reference = static_cast<u32>(a.integer(2, refText.c_str()));
    const u32 handle = static_cast<u32>(a.integer(1, handleText.c_str()));
    if (reference == 0) opError("Error moving object in %s", name);
    Point3D at;
    if (!interpretGetPosition(reference, &at.x, &at.y, &at.z)) opError("%s", refText.c_str());
    if (!interpretGetObject3D(handle)) opError("%s", handleText.c_str());
    placeHandle(handle, Point3D{at.x + offset.x, at.y + offset.y, at.z + offset.z}, safe);
}

void opMoveToOffset(ScriptProgram* p) { moveToOffset(p, "moveToOffset", false); }
void opSafeMoveToOffset(ScriptProgram* p) { moveToOffset(p, "safeMoveToOffset", true); }

void opMoveBetween(ScriptProgram* p) {
    const OpArgs a(p, 4);
    const float fraction = a.number(4, "moveBetween");
    const u32 second = static_cast<u32>(a.integer(3, "Invalid obj1 type given to moveBetween"));
    const u32 first = static_cast<u32>(a.integer(2, "Invalid obj1 type given to moveBetween"));
    const u32 handle =
        static_cast<u32>(a.integer(1, "Invalid ship/object type given to moveBetween"));
    if (!handle || !first || !second) opError("Error moving object in moveBetween");
    Point3D from, to;
    if (!interpretGetPosition(first, &from.x, &from.y, &from.z) ||
        !interpretGetPosition(second, &to.x, &to.y, &to.z))
        opError("Invalid obj1 type given to moveBetween");
    Object3D* o = interpretGetObject3D(handle);
    if (!o) opError("Invalid ship/object type given to moveBetween");
    objectSetPosition(o, from.x + fraction * (to.x - from.x), from.y + fraction * (to.y - from.y),
                      from.z + fraction * (to.z - from.z));
}

// A point of `part` carried up through its parents to the frame of `top`
// (exclusive).
Point3D carryUp(Point3D point, const Object3D* part, const Object3D* top) {
    for (const Object3D* o = part; o && o != top; o = o->parent) {
        const Point3D q = sub(point, o->pivot);
        vecMulMatrix(&q, &o->orientation, &point);
        vecAdd(&point, &o->position);
    }
    return point;
}

// The first vertex of a polygon of the object, in the object's frame, when
// it has one.
bool polygonPoint(const Object3D* o, i64 polygon, Point3D* out) {
    if (!o || polygon < 0 || polygon >= o->polygonCount || !o->points || !o->polygons) return false;
    const Polygon3D& poly = o->polygons[polygon];
    if (poly.vertexCount <= 0 || poly.indices[0] >= o->pointCount) return false;
    *out = o->points[poly.indices[0]];
    return true;
}

// The direction point of the named sub-target of a ship target, in the
// ship's model frame; false when it has none (with the debug line).
bool shipSubtargetPoint(const ShipRecord* ship, const std::string& name, Point3D* out) {
    const ShipResource* r = shipFindResource(ship, name.c_str());
    if (!r) opError("moveShipInFrontOf: Couldn't find target %s", name.c_str());
    if (!r->areas || r->areaCount <= 0) {
        opDebug("moveShipInFrontOf: No geometry associated with subtarget %s\n", name.c_str());
        return false;
    }
    for (int i = 0; i < r->areaCount; ++i) {
        const PartArea& area = r->areas[i];
        if (!area.part || area.count <= 0 || !area.polygons) continue;
        Point3D vertex;
        if (!polygonPoint(area.part, area.polygons[0], &vertex)) continue;
        *out = carryUp(vertex, area.part, ship->object);
        return true;
    }
    opDebug("moveShipInFrontOf: couldn't find a target on subtarget %s\n", name.c_str());
    return false;
}

enum class PartPoint { NoPart, NoPoint, Found };

// The direction point of a named part of a space object (name without
// regard to case).
PartPoint objectPartPoint(const SpaceObject* object, const std::string& name, Point3D* out) {
    for (int i = 0; i < object->partCount; ++i) {
        const SpaceObjectPart& part = object->parts[i];
        if (!host::equalNoCase(part.name, name)) continue;
        const LwScene* scene = object->scene;
        if (!scene || part.sceneObject >= static_cast<u32>(scene->objectCount))
            return PartPoint::NoPoint;
        const Object3D* o = scene->objects[part.sceneObject];
        Point3D vertex;
        if (!polygonPoint(o, part.polygon, &vertex)) return PartPoint::NoPoint;
        *out = carryUp(vertex, o, object->object);
        return PartPoint::Found;
    }
    return PartPoint::NoPart;
}

void placeAt(u32 handle, const Point3D& at) {
    if ((handle & kTagShip) == kTagShip) {
        shipSetPosition(interpretGetShip(handle), at.x, at.y, at.z);
        return;
    }
    objectSetPositionV(interpretGetObject3D(handle), &at);
}

void opMoveInFrontOf(ScriptProgram* p) {
    const OpArgs a(p, 4);
    const std::string& name = a.string(3, "Invalid arg 3 given to moveInFrontOf\n");
    const u32 target = static_cast<u32>(a.integer(2, "Invalid arg 2 given to moveInFrontOf\n"));
    const u32 handle = static_cast<u32>(a.integer(1, "Invalid arg 1 given to moveInFrontOf\n"));
    const float distance = a.number(4, "moveInFrontOf");
    const Object3D* centre = interpretGetObject3D(target);
    if (!centre) opError("Invalid arg 2 given to moveInFrontOf\n");
    if (!interpretGetObject3D(handle)) opError("Invalid arg 1 given to moveInFrontOf\n");
    Point3D point;
    if ((target & kTagShip) == kTagShip) {
        if (!shipSubtargetPoint(interpretGetShip(target), name, &point)) return;
    } else {
        const PartPoint found = objectPartPoint(interpretFindObj(target), name, &point);
        if (found == PartPoint::NoPoint) return;
        if (found == PartPoint::NoPart) {
            opDebug("Couldn't find subtarget %s\n", name.c_str());
            placeAt(handle,
                    Point3D{centre->position.x, centre->position.y, centre->position.z + distance});
            return;
        }
    }
    if (!centre->parent) vecMulMatrix(&point, &centre->orientation, &point);
    vecNormalize(&point);  // a zero direction stays zero
    Point3D at;
    vecScale(&point, &at, distance);
    vecAdd(&at, &centre->position);
    placeAt(handle, at);
}

void opShipSetRelV(ScriptProgram* p) {
    const OpArgs a(p, 5);
    const u32 handle = static_cast<u32>(a.integer(1, "Invalid arg 1 to shipsetv"));
    const float dv = a.number(5, "shipsetrelv");
    const float az = a.number(4, "shipsetrelv");
    const float ay = a.number(3, "shipsetrelv");
    const float ax = a.number(2, "shipsetrelv");
    ShipRecord* ship = interpretGetShip(handle);
    if (!ship) opError("Bad parameter to interpretGetShip.");
    if (ship->object) objectSetRotation(ship->object, ax, ay, az);
    shipChangeVelocity(ship, 0.0f, 0.0f, dv);
}

void opShipSetAbsV(ScriptProgram* p) {
    const OpArgs a(p, 4);
    const u32 handle = static_cast<u32>(a.integer(1, "Invalid arg 1 to shipsetabsv"));
    Point3D v{a.number(2, "shipsetabsv"), a.number(3, "shipsetabsv"), a.number(4, "shipsetabsv")};
    ShipRecord* ship = interpretGetShip(handle);
    if (!ship) opError("Bad parameter to shipsetabsv.");
    const float speed = vecNormalize(&v);  // a zero vector stays zero
    const float direction[3] = {v.x, v.y, v.z};
    MakeShipFlyInDirection(ship, direction, speed);
}

void aimShip(ShipRecord* ship, const Object3D* target) {
    if (ship->object) objectAimAtObject(ship->object, target, kAxisZ, kAxisY, kAxisX, kNoAxis);
}

void opShipSetAim(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const u32 handle = static_cast<u32>(a.integer(1, "Invalid arg 1 to shipsetaim"));
    const u32 target = static_cast<u32>(a.integer(2, "Invalid arg 2 to shipsetaim"));
    ShipRecord* ship = interpretGetShip(handle);
    if (!ship) opError("Bad parameter to shipsetaim.");
    const Object3D* aim = interpretGetObject3D(target);
    if (!aim) opError("shipsetaim: target seems neither ship nor object.");
    const float dv = a.number(3, "shipsetaim");
    aimShip(ship, aim);
    shipChangeVelocity(ship, 0.0f, 0.0f, dv);
}

void opShipSetCourse(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const u32 handle = static_cast<u32>(a.integer(1, "Invalid arg 1 to shipsetcourse"));
    const u32 target = static_cast<u32>(a.integer(2, "Invalid arg 2 to shipsetcourse"));
    const float seconds = a.number(3, "shipsetcourse");
    ShipRecord* ship = interpretGetShip(handle);
    if (!ship) {
        opDebug("Bad ship parameter to shipsetcourse.\n");
        return;
    }
    SpaceObject* object = interpretFindObj(target);
    if (!object || !object->object) {
        opDebug("Bad object passed to shipsetcourse.\n");
        return;
    }
    // No time to get there would make the top speed infinite.
    if (seconds == 0.0f) {
        opDebug("shipsetcourse: no time given to reach %s, course not set.\n", object->name);
        return;
    }
    aimShip(ship, object->object);
    const float distance = interpretGetDistance(handle, target);
    ship->maxVelocity = (distance - object->object->radius) / seconds;
    opDebug("Crash into object given velocity of s %f\n", static_cast<double>(ship->maxVelocity));
    SendShipAIMessage(ship, "crashintoobject", AIArgument::object(object, 0));
}

void opShipAction(ScriptProgram* p) {
    const OpArgs a(p, 4);
    const u32 target = static_cast<u32>(a.integer(3, "Invalid arg 3 to shipaction"));
    const std::string& word = a.string(2, "Invalid arg 2 to shipaction");
    const u32 handle = static_cast<u32>(a.integer(1, "Invalid arg 1 to shipaction"));
    if (target == 0 && !a.isString(4))
        opDebug(
            "Warning: Mismatched args 3 and 4 in shipaction arg3 was null and you passed no "
            "string in arg4\n");
    const ShipRecord* ship = interpretGetShip(handle);
    if (!ship) {
        opDebug("Ship doesn't exist : shipAction.\n");
        return;
    }
    if (ship->flags & kShipWarpFlags) {
        opDebug("Ignoring command Ship is in warp! : shipAction.\n");
        return;
    }
    if (const char* refusal = intmotionShipAction(handle, word.c_str(), target, a.textOrNull(4)))
        opDebug("shipAction error: %s\n", refusal);
}

// ---- tractor beams ------------------------------------------------------------

void opTractorOn(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 targetHandle = a.integer(2, "Invalid arg 2 type given to manual tractor on");
    const i32 shipHandle = a.integer(1, "Invalid arg 1 type given to manual tractor on");
    ShipRecord* target = interpretGetShip(static_cast<u32>(targetHandle));
    if (!target)
        opError("Invalid targ handle (%d) passed to manual tractor on. must be a ship!",
                targetHandle);
    ShipRecord* ship = interpretGetShip(static_cast<u32>(shipHandle));
    if (!ship) opError("Invalid ship handle (%d) passed to manual tractor on", shipHandle);
    if (ship == target) return;
    // The beam takes the current ship target; the ship's own target comes
    // back afterwards.
    const TargetRecord* current = shipGetCurrentTarget(ship);
    const u32 savedType = current ? current->type : 0;
    void* savedPointer = current ? current->pointer : nullptr;
    shipSetCurrentTarget(ship, target, kTargetShip);
    shipToggleTractor(ship);
    shipSetCurrentTarget(ship, savedPointer, savedPointer ? savedType : 0);
}

void opTractorOff(ScriptProgram* p) {
    const i32 handle = opPopInt(p, "Invalid arg type given to manual tractor off");
    ShipRecord* ship = interpretGetShip(static_cast<u32>(handle));
    if (!ship) opError("Invalid ship handle (%d) passed to manual tractor off", handle);
    if (shipGetTractoredShip(ship)) shipReleaseTractor(ship);
}

// The handle of the ship at the other end of a beam, 0 for none.
void pushBeamShip(ScriptProgram* p, const ShipRecord* ship, const ShipRecord* other,
                  const char* operation) {
    if (!other) {
        opPushInt(p, 0);
        return;
    }
    const u32 handle = interpretGetShipHandle(other);
    if (!handle)
        opError("target resolves to invalid handle for ship (%s) in %s", ship->name, operation);
    opPushInt(p, static_cast<i32>(handle));
}

void opIsTractoring(ScriptProgram* p) {
    const i32 handle = opPopInt(p, "Invalid arg type given to isTractoring (!int)");
    const ShipRecord* ship = interpretGetShip(static_cast<u32>(handle));
    if (!ship) opError("Invalid ship handle (%d) passed to istractoring", handle);
    pushBeamShip(p, ship, shipGetTractoredShip(ship), "isTractoring");
}

void opIsTractored(ScriptProgram* p) {
    const i32 handle = opPopInt(p, "Invalid arg type given to isTractored (!int)");
    const ShipRecord* ship = interpretGetShip(static_cast<u32>(handle));
    if (!ship) opError("Invalid ship handle (%d) passed to istractored", handle);
    pushBeamShip(p, ship, ship->tractoredBy, "isTractored");
}

// ---- targets, sub-targets and hails ----------------------------------------

void opShipSetTarget(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 targetHandle = a.integer(2, "Error: invalid object  (arg 2) passed to shipsettarget");
    const i32 shipHandle = a.integer(1, "Error: invalid ship    (arg 1) passed to shipsettarget");
    ShipRecord* ship = interpretGetShip(static_cast<u32>(shipHandle));
    if (!ship) opError("Error: invalid ship %d passed to shipSetTarget.", shipHandle);
    u32 type = 0;
    void* target = recordOf(static_cast<u32>(targetHandle), &type);
    if (!target) opError("Error: invalid target %d passed to shipSetTarget.", targetHandle);
    shipSetCurrentTarget(ship, target, type);
}

void opShipGetTarget(ScriptProgram* p) {
    const i32 handle = opPopInt(p, "Error: invalid arg (non-int) passed to shipgettarget");
    const ShipRecord* ship = interpretGetShip(static_cast<u32>(handle));
    if (!ship) opError("Error: invalid ship %d passed to shipGetTarget.", handle);
    const TargetRecord* t = shipGetCurrentTarget(ship);
    if (!t || !t->pointer) {
        opPushInt(p, 0);
        return;
    }
    const u32 target = t->type == kTargetShip
                           ? interpretGetShipHandle(static_cast<const ShipRecord*>(t->pointer))
                           : interpretGetObjectHandle(static_cast<const SpaceObject*>(t->pointer));
    if (!target) opError("Erroneous target type on ship %s!!", ship->name);
    opPushInt(p, static_cast<i32>(target));
}

// The name of the ship's selected sub-target, or null with a debug line.
const char* subtargetName(const ShipRecord* ship) {
    const SubtargetRecord* sub = shipGetSubtarget(ship);
    if (!sub) {
        opDebug("No subTarget Selected: interpretShipGetSubTargetStr\n");
        return nullptr;
    }
    switch (sub->type) {
        case kSubtargetTypeResource:
        case kSubtargetTypeSystem:
            if (!sub->target) break;
            return sub->type == kSubtargetTypeResource
                       ? static_cast<const ShipResource*>(sub->target)->name
                       : static_cast<const ShipSystem*>(sub->target)->name;
        case kSubtargetTypePart: {
            const TargetRecord* t = shipGetCurrentTarget(ship);
            if (!t || !t->pointer) break;
            if (t->type == kTargetShip) {
                opDebug("Case should have been handled earlier: interpretShipGetSubTarget\n");
                return nullptr;
            }
            if (t->type != kTargetObject) {
                opDebug("No valid Type field in Target: interpretShipGetSubTarget\n");
                return nullptr;
            }
            const auto* object = static_cast<const SpaceObject*>(t->pointer);
            if (object->partCount <= 0 || !object->parts) {
                opDebug("No named SubTargets: interpretShipGetSubTarget\n");
                return nullptr;
            }
            if (sub->partIndex < 0 || sub->partIndex >= object->partCount) {
                opDebug(
                    "Error whichTarget is greater than possible sub Targets: "
                    "interpretShipGetSubTarget\n");
                return nullptr;
            }
            return object->parts[sub->partIndex].name;
        }
        default:
            opDebug("No valid type of subTarget: interpretShipGetSUbTargetStr\n");
            return nullptr;
    }
    opDebug("No valid union field in Target: interpretShipGetSubTarget\n");
    return nullptr;
}

void opShipGetSubtargetStr(ScriptProgram* p) {
    const i32 handle = opPopInt(p, "Error: invalid arg1 passed to shipgetsubtargetstr.");
    const ShipRecord* ship = interpretGetShip(static_cast<u32>(handle));
    if (!ship) {
        opDebug("Error: invalid ship passed to shipgetsubtargetstr");
        opPushInt(p, 0);
        return;
    }
    opPushTextOrZero(p, subtargetName(ship));
}

// The part of the object's first detail model that a ray from the
// direction hits becomes a named sub-target.
void markPart(SpaceObject* object, const std::string& name, Point3D direction) {
    LwScene* model =
        object->levelCount > 0 && object->levelScenes ? object->levelScenes[0] : nullptr;
    // A zero direction stays zero: the ray has nowhere to go.
    const bool aimed = vecNormalize(&direction) != 0.0f;
    if (!model || !model->root || !aimed) {
        opDebug("Couldn't find intersection\n");
        return;
    }
    Object3D* root = model->root;
    const float reach = kMarkRayReach * root->radius;
    Point3D origin{object->object->position.x + direction.x * reach,
                   object->object->position.y + direction.y * reach,
                   object->object->position.z + direction.z * reach};
    Point3D back{-direction.x, -direction.y, -direction.z};
    Object3D* const previousParent = root->parent;
    if (previousParent) objectDetach(root);
    objectAttach(object->object, root);
    int polygon = -1;
    Object3D* hit = nullptr;
    const float t =
        objectIntersectRay(&origin, &back, object->object, &polygon, &hit, kMarkRayPolygons);
    objectDetach(root);
    if (previousParent) objectAttach(previousParent, root);
    if (t < 0.0f) {
        opDebug("Couldn't find intersection\n");
        return;
    }
    for (int i = 0; i < model->objectCount; ++i) {
        if (model->objects[i] == hit && hit) {
            objmgrAddPart(object, name.c_str(), static_cast<u32>(i), static_cast<u32>(polygon));
            return;
        }
    }
    opDebug("Couldn't find object");
}

void opObjSetTarget(ScriptProgram* p) {
    const OpArgs a(p, 5);
    const Point3D direction{a.number(3, "objsettarget"), a.number(4, "objsettarget"),
                            a.number(5, "objsettarget")};
    const std::string& name = a.string(2, "Invalid arg 2 given to objsettarget");
    const u32 handle = static_cast<u32>(a.integer(1, "Invalid arg 1 given to objsettarget"));
    SpaceObject* object = interpretFindObj(handle);
    if (!object || !object->object) opError("Couldn't find object\n");
    markPart(object, name, direction);
}

// The ship and the hail target of addhail and removehail.
struct HailPair {
    ShipRecord* ship;
    void* target;
    u32 type;
};

HailPair hailPair(ScriptProgram* p, const char* operation) {
    const OpArgs a(p, 2);
    const std::string first = std::string("Invalid arg 1 to ") + operation;
    const std::string second = std::string("Invalid arg 2 to ") + operation;
    const u32 shipHandle = static_cast<u32>(a.integer(1, first.c_str()));
    const u32 targetHandle = static_cast<u32>(a.integer(2, second.c_str()));
    HailPair pair{interpretGetShip(shipHandle), nullptr, 0};
    if (!pair.ship) opError("Can't find ship pointer in %s.", operation);
    pair.target = recordOf(targetHandle, &pair.type);
    if (!pair.target) opError("Couldn't make out what targ was in %s.", operation);
    return pair;
}

void opAddHail(ScriptProgram* p) {
    const HailPair pair = hailPair(p, "addhail");
    addCommEntry(pair.ship, pair.target, static_cast<i32>(pair.type));
}

void opRemoveHail(ScriptProgram* p) {
    const HailPair pair = hailPair(p, "removehail");
    opDebug("removehail: removing %s\n", recordName(pair.target, pair.type));
    removeCommEntry(pair.ship, pair.target, static_cast<i32>(pair.type));
}

ShipRecord* externalCamera() {
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
        if (host::equalNoCase(s->name, "External Camera")) return s;
    return nullptr;
}

void opAddOsTravelHail(ScriptProgram*) {
    ShipRecord* player = shipGetPlayer();
    if (!player) opError("Can't find player ship pointer in addostravelhail.");
    ShipRecord* camera = externalCamera();
    if (!camera) opError("Couldn't make out what targ was in addostravelhail.");
    addCommEntry(player, camera, kTargetShip);
}

// ---- ranges, walks and positions --------------------------------------------

// objectrange's answers.
constexpr int kRangeInside = -1;
constexpr int kRangeEdge = 0;
constexpr int kRangeOutside = 1;

// Inside the range, on its edge or outside; the box first, then the
// sphere.
int rangeCode(const Point3D& a, const Point3D& b, u32 range) {
    const float r = static_cast<float>(range);
    const float dx = std::fabs(a.x - b.x), dy = std::fabs(a.y - b.y), dz = std::fabs(a.z - b.z);
    if (r < dx || r < dy || r < dz) return kRangeOutside;
    if (r > dx && r > dy && r > dz) return kRangeInside;
    const float square = r * r, sum = dx * dx + dy * dy + dz * dz;
    return square > sum ? kRangeInside : square < sum ? kRangeOutside : kRangeEdge;
}

void opObjectRange(ScriptProgram* p) {
    const OpArgs a(p, 3);
    if (!a.isInt(1)) opError("Invalid object 1 given to objectrange %x", a[1].tag);
    if (!a.isInt(2)) opError("Invalid object 2 given to objectrange %x", a[2].tag);
    if (!a.isInt(3)) opError("Invalid range given to objectrange %x", a[3].tag);
    const u32 first = static_cast<u32>(a.raw(1)), second = static_cast<u32>(a.raw(2));
    const Object3D* oa = interpretGetObject3D(first);
    const Object3D* ob = interpretGetObject3D(second);
    if (!oa || !ob) opError("Error calculating range");
    if (!interpretSameLocation(first, second)) {
        opPushInt(p, kRangeOutside);
        return;
    }
    opPushInt(p, rangeCode(oa->position, ob->position, static_cast<u32>(a.raw(3))));
}

// The distance as the script handles measure it: single-precision
// differences.
float distanceBetween(const Object3D* a, const Object3D* b) {
    const float dx = a->position.x - b->position.x, dy = a->position.y - b->position.y,
                dz = a->position.z - b->position.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The first ship, then space object, other than `self` that the flags
// select within the range. The distance is measured first and the handle
// only of a record within range is looked up (the same result, without a
// table search per record); a record without a 3D object has no distance
// and is passed over.
u32 firstInRange(const Object3D* self, u32 flags, float range) {
    if (flags & kWalkShips) {
        for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
            if (!s->object || s->object == self || !(distanceBetween(self, s->object) <= range))
                continue;
            if (const u32 h = interpretFindShipHandle(s)) return h;
            opDebug("inRangeOf:  no corresponding script handle to ship %s.\n", s->name);
        }
    }
    if (flags == kWalkShips) return 0;
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o)) {
        if (!intmotionFilterSelects(flags, static_cast<int>(o->type))) continue;
        if (!o->object || o->object == self || !(distanceBetween(self, o->object) <= range))
            continue;
        if (const u32 h = interpretFindObjectHandle(o)) return h;
        opDebug("inRangeOf:  no corresponding script handle to obj %s.\n", o->name);
    }
    return 0;
}

void opInRangeOf(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const i32 range = a.integer(3, "Invalid arg 3 to InRangeOf.");
    const u32 flags = static_cast<u32>(a.integer(2, "Invalid arg 2 to InRangeOf."));
    const u32 handle = static_cast<u32>(a.integer(1, "Invalid arg 1 to InRangeOf."));
    const Object3D* self = interpretGetObject3D(handle);
    if (!self) {
        opDebug("inRangeOf:  ERROR in finding obj's corresponding script handle.\n");
        opPushInt(p, 0);
        return;
    }
    const u32 found = firstInRange(self, flags, static_cast<float>(range));
    if (!found) opDebug("inRangeOf: no match, but everything's cool.\n");
    opPushInt(p, static_cast<i32>(found));
}

// Ships are called at once, space objects queued for later time slices;
// false when a record has no handle.
bool iterateOver(ScriptProgram* p, u32 flags, u32 procedure) {
    if (flags & kWalkShips) {
        // The handles are taken first: a procedure may run frames (a modal
        // operation) in which ships are freed, so the list is not walked
        // across the calls.
        std::vector<u32> handles;
        bool whole = true;
        for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
            if (host::equalNoCase(s->name, "external camera")) continue;
            const u32 h = interpretFindShipHandle(s);
            if (!h) {
                opDebug("iterateOver:  no corresponding script handle to ship %s.\n", s->name);
                whole = false;
                break;
            }
            handles.push_back(h);
        }
        for (u32 h : handles) {
            const ScriptArg argument = ScriptArg::integer(static_cast<i32>(h));
            interpretCallProc(p, procedure, &argument, 1);
        }
        if (!whole) return false;
    }
    if (flags == kWalkShips) return true;
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o)) {
        if (!intmotionFilterSelects(flags, static_cast<int>(o->type))) continue;
        const u32 h = interpretFindObjectHandle(o);
        if (!h) {
            opDebug("iterateOver:  no corresponding script handle to obj %s.\n", o->name);
            return false;
        }
        const ScriptArg argument = ScriptArg::integer(static_cast<i32>(h));
        interpretStartProc(p, procedure, &argument, 1);
    }
    return true;
}

void opIterateOver(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const u32 procedure = static_cast<u32>(a.integer(2, "Invalid arg 2 to IterateOver."));
    const u32 flags = static_cast<u32>(a.integer(1, "Invalid arg 1 to IterateOver."));
    if (!iterateOver(p, flags, procedure)) opError("Error parsing IterateOver.");
}

void opGetPos(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 axis = a.integer(2, "invalid arg 1 go getPos");
    const u32 handle = static_cast<u32>(a.integer(1, "invalid arg 2 go getPos"));
    Point3D at;
    if (!interpretGetPosition(handle, &at.x, &at.y, &at.z))
        opError("getPos: couldn't find object/ship");
    if (axis < kAxisX || axis > kAxisZ) opError("getPos: axis %d is not 0, 1 or 2", axis);
    opPushFloat(p, vecComponent(&at, axis));
}

void opShipGetRelativePos(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const u32 first = static_cast<u32>(a.integer(1, "invalid arg 1 given to shipGetRelativePos"));
    const u32 second = static_cast<u32>(a.integer(2, "invalid arg 2 given to shipGetRelativePos"));
    const ShipRecord* one = interpretGetShip(first);
    if (!one || !one->object) opError("shipGetRelativePos: Couldn't find ship 1\n");
    const ShipRecord* two = interpretGetShip(second);
    if (!two || !two->object) opError("shipGetRelativePos: Couldn't find ship 2\n");
    opPushInt(p, intmotionRelativeCode(positionOf(one->object), one->object->orientation,
                                       positionOf(two->object)));
}

void opGetObjRadius(ScriptProgram* p) {
    const u32 handle = static_cast<u32>(opPopInt(p, "Invalid arg 1 given to getObjRadius"));
    const Object3D* o = interpretGetObject3D(handle);
    if (!o) opError("Invalid arg 1 given to getObjRadius");
    opPushInt(p, opTruncate(o->radius));
}

}  // namespace

Point3D intmotionSafePoint(const ShipRecord* ship, Point3D point) {
    int visits = 0;
    bool dirty = true;
    while (dirty) {
        dirty = false;
        for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
            if (s == ship) continue;
            if (++visits > kSafeMoveVisits) {
                opDebug("safeMoveToOffset aborting!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
                return point;
            }
            if (!s->object || !sameSectorAndSystem(s->location, ship->location)) continue;
            Point3D d = sub(point, s->object->position);
            float length = vecNormalize(&d);
            if (length == 0.0f) {
                d = Point3D{1.0f, 0.0f, 0.0f};
                length = 1.0f;
            }
            const float radii = s->radius + ship->radius;
            if (radii > length) {
                const float step = kSafeMoveMargin * radii;
                point = Point3D{point.x + d.x * step, point.y + d.y * step, point.z + d.z * step};
                dirty = true;
            }
        }
    }
    return point;
}

bool intmotionFilterSelects(u32 flags, int type) {
    switch (type) {
        case kObjPlanet:
            return (flags & kWalkPlanets) != 0;
        case kObjSun:
            return (flags & kWalkSuns) != 0;
        case kObjMoon:
            return (flags & kWalkMoons) != 0;
        case kObjAsteroid:
            return (flags & kWalkAsteroids) != 0;
        default:
            return false;
    }
}

int intmotionRelativeCode(const Point3D& from, const Matrix3& orientation, const Point3D& to) {
    const Point3D d = sub(to, from);
    Point3D r;
    vecMulMatrixTransposed(&d, &orientation, &r);
    if (r.z < 0.0f) {
        if (r.z > r.x) return kRelativeLeft;
        return r.z <= r.y ? kRelativeBehind : kRelativeBelow;
    }
    if (r.z < r.x) return kRelativeRight;
    return r.z < r.y ? kRelativeAbove : kRelativeAhead;
}

const char* intmotionShipAction(u32 actor, const char* word, u32 target, const char* text) {
    // A position beyond the table names nothing at all.
    if ((actor & kHandlePositionMask) - 1 >= intshipEntryCount()) return nullptr;
    ShipRecord* ship = interpretGetShip(actor);
    if (!ship) return "Invalid actor given to shipAction\n";
    // Scripts send the target, a ship or a space object, as kind 0, and
    // otherwise the text as kind 6.
    AIArgument argument = AIArgument::text(text);
    if (target != 0) {
        if (!(target & kTagObject)) return "Invalid target given to shipAction 3\n";
        u32 type = 0;
        void* record = recordOf(target, &type);
        if (!record)
            return type == kTargetShip ? "Invalid target given to shipAction 1\n"
                                       : "Invalid target given to shipAction 2\n";
        argument = type == kTargetShip ? AIArgument::ship(static_cast<ShipRecord*>(record), 0)
                                       : AIArgument::object(static_cast<SpaceObject*>(record), 0);
    }
    if (!host::equalNoCase(word, "tailgunner")) ship->state2 |= kShipScriptOrders;
    SendShipAIMessage(ship, word, argument);
    return nullptr;
}

void intmotionRegisterOperations() {
    interpretRegisterOperation(0x80A9, "moveobject", opMoveObject);
    interpretRegisterOperation(0x8193, "safemoveobject", opSafeMoveObject);
    interpretRegisterOperation(0x80E5, "moveToOffset", opMoveToOffset);
    interpretRegisterOperation(0x8192, "safeMoveToOffset", opSafeMoveToOffset);
    interpretRegisterOperation(0x80E6, "moveBetween", opMoveBetween);
    interpretRegisterOperation(0x8164, "moveInFrontOf", opMoveInFrontOf);
    interpretRegisterOperation(0x80D3, "shipsetrelv", opShipSetRelV);
    interpretRegisterOperation(0x80D4, "shipsetabsv", opShipSetAbsV);
    interpretRegisterOperation(0x80D5, "shipsetaim", opShipSetAim);
    interpretRegisterOperation(0x80D6, "shipsetcourse", opShipSetCourse);
    interpretRegisterOperation(0x80A7, "shipaction", opShipAction);
    interpretRegisterOperation(0x80EB, "tractoron", opTractorOn);
    interpretRegisterOperation(0x80EC, "tractoroff", opTractorOff);
    interpretRegisterOperation(0x80ED, "isTractoring", opIsTractoring);
    interpretRegisterOperation(0x80EE, "isTractored", opIsTractored);
    interpretRegisterOperation(0x814E, "shipSetTarget", opShipSetTarget);
    interpretRegisterOperation(0x8150, "shipGetTarget", opShipGetTarget);
    interpretRegisterOperation(0x8146, "shipgetsubtargetstr", opShipGetSubtargetStr);
    interpretRegisterOperation(0x8143, "objsettarget", opObjSetTarget);
    interpretRegisterOperation(0x80D7, "addhail", opAddHail);
    interpretRegisterOperation(0x80EF, "addostravelhail", opAddOsTravelHail);
    interpretRegisterOperation(0x80D8, "removehail", opRemoveHail);
    interpretRegisterOperation(0x80AB, "objectrange", opObjectRange);
    interpretRegisterOperation(0x80D9, "InRangeOf", opInRangeOf);
    interpretRegisterOperation(0x80DA, "IterateOver", opIterateOver);
    interpretRegisterOperation(0x8135, "getPos", opGetPos);
    interpretRegisterOperation(0x8136, "shipGetRelativePos", opShipGetRelativePos);
    interpretRegisterOperation(0x810D, "getObjRadius", opGetObjRadius);
}
