/*
 * Handles the AI's choice of a part to aim at, stored as a kind plus indexes instead of pointers.
 * The lookups resolve those indexes against the ship passed in and give null when they do not fit,
 * and the name, area, match, aim point and health functions build on them. SubtargetIsValid
 * applies stricter checks to the stored fields as a whole. Separate tables map resource, system
 * and ship names to ids, and those target ids index the weights held by HarmWeights.
 */
#include "ai/shipinfo/subtarget.h"

#include <algorithm>

#include "ai/shipinfo/lookup.h"
#include "ai/shipinfo/mounts.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

// The default weight of each target id.
constexpr double kDefaultWeights[kTargetIdCount] = {
    0.0, 1.0, 2.0, 2.0, 0.3, 2.0, 2.1, 1.2, 0.5, 1.5,
    3.0, 0.5, 1.0, 0.1, 0.1, 0.3, 0.2, 0.2, 1.0, 0.0,
};

struct NamedId {
    const char* name;
    int id;
};

// The resources' names after the two weapons, in the order they are
// compared; the weapons (ids 2 and 3) come from the ship's own names.
constexpr NamedId kResourceIdsBefore[] = {{"Shields", 1}};
// Two spellings of the tractor share id 12.
constexpr NamedId kResourceIdsAfter[] = {
    {"Warp", 4},          {"Impulse", 5},      {"Hull", 6},         {"Sensors", 7},
    {"Comm", 8},          {"Life support", 9}, {"Cloak", 10},       {"Probe", 11},
    {"Tractor beam", 12}, {"Tractor", 12},     {"Transporter", 13}, {"Disabler", 19},
};
constexpr NamedId kSystemIds[] = {
    {"Navigation", 14}, {"Helm", 15}, {"Science", 16}, {"Communications", 17}, {"Engineering", 18},
};
constexpr NamedId kShipTypes[] = {
    {"KVS Vestrane", 1}, {"Tzenkar", 2}, {"Orbec Cruiser", 3}, {"Skei", 4}, {"Skarnet", 5},
};

// The first matching entry wins and 0 means no match, so no table may use 0 as a real id.
template <size_t N>
int findId(const NamedId (&table)[N], const char* name) {
    for (const NamedId& entry : table)
        if (host::equalNoCase(entry.name, name)) return entry.id;
    return 0;
}

// A system so flagged is never aimed at.
constexpr u32 kSysNotAimed = 0x20;

bool inRange(int index, int count) { return index >= 0 && index < count; }

ShipResource* resourceAt(const ShipRecord* ship, int index) {
    if (!ship || !ship->resources || !inRange(index, ship->resourceCount)) return nullptr;
    return ship->resources[index];
}

// Accepts the null that resourceAt returns for a bad index, so the two lookups can be chained
// without a test between them.
ShipResource* subResourceAt(const ShipResource* resource, int index) {
    if (!resource || !resource->subResources || !inRange(index, resource->subCount)) return nullptr;
    return resource->subResources[index];
}

ShipSystem* systemAt(const ShipRecord* ship, int index) {
    if (!ship || !ship->systems || !inRange(index, ship->systemCount)) return nullptr;
    return ship->systems[index];
}

// The area and polygon checks shared by both kinds: the area exists with a
// part, and the polygon is one of that part's.
bool areaPolygonFits(const PartArea* areas, int areaCount, int area, int polygon) {
    if (!areas || !inRange(area, areaCount)) return false;
    const Object3D* part = areas[area].part;
    return part && inRange(polygon, part->polygonCount);
}

// Reads the ship without a null test, so the caller must have made one. A shieldIndex of -1,
// meaning no shield, is allowed.
bool commonFieldsFit(const Subtarget& s, const ShipRecord* ship) {
    return s.shieldIndex >= -1 && s.shieldIndex < ship->shieldSectionCount && s.targetId >= 0 &&
           s.targetId < kTargetIdCount;
}

}  // namespace

// The order of the tests decides when names clash: shields first, then the ship's secondary
// weapon, its primary weapon and the fixed names. If both weapons bear the same name the result is
// 2, and a weapon named like a fixed entry keeps its weapon id.
int ResourceTargetId(const ShipRecord* ship, const ShipResource* resource) {
    if (!resource) return 0;
    const char* name = resource->name;
    int id = findId(kResourceIdsBefore, name);
    if (!id && ship && host::equalNoCase(name, ship->secondaryName)) id = 2;
    if (!id && ship && host::equalNoCase(name, ship->primaryName)) id = 3;
    if (!id) id = findId(kResourceIdsAfter, name);
    if (!id) debug_printf("TargetID unknown for resource %s on %s\n", name, ship ? ship->name : "");
    return id;
}

int SystemTargetId(const ShipRecord* ship, const ShipSystem* system) {
    if (!system) return 0;
    const int id = findId(kSystemIds, system->name);
    if (!id)
        debug_printf("TargetID unknown for system %s on %s\n", system->name,
                     ship ? ship->name : "");
    return id;
}

int ShipTypeIdFromClass(const ShipRecord* ship) {
    return ship ? findId(kShipTypes, ship->name) : 0;
}

HarmWeights::HarmWeights() : weights(kTargetIdCount, 0.0) { SetDefaults(0); }

void HarmWeights::SetForTarget(const ShipRecord* target) {
    SetDefaults(ShipTypeIdFromClass(target));
}

void HarmWeights::SetDefaults(int type) {
    shipType = type;
    // Replaces the whole table, so changes made to single weights are lost whenever a target is
    // set.
    weights.assign(kDefaultWeights, kDefaultWeights + kTargetIdCount);
    count = kTargetIdCount;
}

void Subtarget::SetShield(const ShipRecord* ship, const ShipResource* shield) {
    // A shield that the ship does not hold is also stored as -1 and so reads as no shield
    // afterwards.
    shieldIndex = shield ? FindShieldIndex(ship, shield) : -1;
}

// A negative subIndex selects the top-level resource. With partIndex 2 and subIndex 1 the result
// is resources[2]->subResources[1], or null if either step is out of range; it does not fall back
// to the owner.
ShipResource* SubtargetResource(const Subtarget& s, const ShipRecord* ship) {
    if (s.kind != kSubtargetResource) return nullptr;
    ShipResource* resource = resourceAt(ship, s.partIndex);
    return s.subIndex >= 0 ? subResourceAt(resource, s.subIndex) : resource;
}

ShipSystem* SubtargetSystem(const Subtarget& s, const ShipRecord* ship) {
    return s.kind == kSubtargetSystem ? systemAt(ship, s.partIndex) : nullptr;
}

const void* SubtargetPart(const Subtarget& s, const ShipRecord* ship) {
    if (s.kind == kSubtargetSystem) return SubtargetSystem(s, ship);
    if (s.kind == kSubtargetResource) return SubtargetResource(s, ship);
    return nullptr;
}

const char* SubtargetPartName(const Subtarget& s, const ShipRecord* ship) {
    // The order of the two lookups does not matter, since each gives null for the other's kind.
    if (const ShipSystem* system = SubtargetSystem(s, ship)) return system->name;
    if (const ShipResource* resource = SubtargetResource(s, ship)) return resource->name;
    return nullptr;
}

const PartArea* SubtargetArea(const Subtarget& s, const ShipRecord* ship) {
    // Covers negative indexes for both kinds, so the branches below test only the upper end.
    if (s.areaIndex < 0) return nullptr;
    if (const ShipResource* r = SubtargetResource(s, ship))
        return r->areas && s.areaIndex < r->areaCount ? &r->areas[s.areaIndex] : nullptr;
    if (const ShipSystem* system = SubtargetSystem(s, ship))
        return system->areas && s.areaIndex < system->areaCount ? &system->areas[s.areaIndex]
                                                                : nullptr;
    return nullptr;
}

int SubtargetHasResource(const Subtarget& s, const ShipRecord* ship, const ShipResource* resource) {
    // The null test matters: an index that no longer resolves also gives null, and the two would
    // compare as equal.
    if (s.kind != kSubtargetResource || s.partIndex < 0 || !resource) return 0;
    // Only the exact part counts. When a sub-resource is stored, its owner does not match.
    return SubtargetResource(s, ship) == resource ? 1 : 0;
}

int SubtargetMatches(const Subtarget& s, const ShipRecord* ship, const SubtargetRecord* selected) {
    if (!ship || !selected || selected->type != s.kind) return 0;
    if (s.kind == kSubtargetResource)
        return SubtargetHasResource(s, ship, static_cast<const ShipResource*>(selected->target));
    if (s.kind == kSubtargetSystem) {
        const ShipSystem* system = SubtargetSystem(s, ship);
        // As for resources, a failed lookup must not match a null target, hence the test of system
        // first.
        return system && system == selected->target ? 1 : 0;
    }
    return 0;
}

// Checks the kind's indexes first, then the shield and target id, then the area and polygon. A
// partIndex of -1 names no part and is accepted after the second step, with area and polygon left
// unread.
int SubtargetIsValid(const Subtarget& s, const ShipRecord* ship) {
    if (!ship) return 0;
    if (s.kind == kSubtargetResource) {
        if (s.partIndex < -1 || s.partIndex >= ship->resourceCount) return 0;
        const ShipResource* resource = resourceAt(ship, s.partIndex);
        // For a resource without sub-resources subCount is 0, which leaves -1 as the one valid
        // subIndex. With partIndex -1 there is no resource to check against, so subIndex is
        // ignored.
        if (s.partIndex >= 0 && (!resource || s.subIndex < -1 || s.subIndex >= resource->subCount))
            return 0;
        if (!commonFieldsFit(s, ship)) return 0;
        if (s.partIndex == -1) return 1;
        const ShipResource* part = s.subIndex >= 0 ? subResourceAt(resource, s.subIndex) : resource;
        return part && areaPolygonFits(part->areas, part->areaCount, s.areaIndex, s.polygon) ? 1
                                                                                             : 0;
    }
    if (s.kind == kSubtargetSystem) {
        if (s.partIndex < -1 || s.partIndex >= ship->systemCount) return 0;
        // A system's subIndex has no upper limit here, because SubtargetSystem finds the system by
        // partIndex alone. Unlike for resources, it is checked even when partIndex is -1.
        if (s.subIndex < -1) {
            debug_printf("Bad system SubIndex (%d)!\n", s.subIndex);
            return 0;
        }
        if (!commonFieldsFit(s, ship)) return 0;
        if (s.partIndex == -1) return 1;
        const ShipSystem* system = systemAt(ship, s.partIndex);
        return system &&
                       areaPolygonFits(system->areas, system->areaCount, s.areaIndex, s.polygon) &&
                       !(system->flags & kSysNotAimed)
                   ? 1
                   : 0;
    }
    return 0;
}

// Fails only when no area can be found. The polygon is not part of the result: a bad polygon index
// still returns 1, with the fallback point from AreaPolygonCentre.
int SubtargetAimPoint(const Subtarget& s, const ShipRecord* ship, Vector3d& point) {
    const PartArea* area = ship ? SubtargetArea(s, ship) : nullptr;
    if (!area) return 0;
    AreaPolygonCentre(ship, area, s.polygon, point);
    return 1;
}

void AreaPolygonCentre(const ShipRecord* ship, const PartArea* area, int polygon, Vector3d& point) {
    const Object3D* part = area ? area->part : nullptr;
    Vector3d local;
    // If the polygon cannot be read, local keeps its default value and is still carried into the
    // world. Without a part, ObjectPointToWorld applies the ship's own transform alone.
    if (part && part->polygons && inRange(polygon, part->polygonCount)) {
        const Point3D& c = part->polygons[polygon].centre;
        local = Vector3d(c.x, c.y, c.z);
    }
    ObjectPointToWorld(local, part, ship, point);
}

// A resource's health is returned as stored, while a system's is worked out as the share of its
// capacity left. A subtarget that resolves to nothing gives 0, the same as a destroyed part.
double SubtargetHealth(const Subtarget& s, const ShipRecord* ship) {
    if (const ShipResource* resource = SubtargetResource(s, ship))
        return static_cast<double>(resource->health);
    if (const ShipSystem* system = SubtargetSystem(s, ship)) {
        // A system without strength counts as destroyed.
        if (system->capacity <= 0) return 0.0;
        const double strength = static_cast<double>(system->capacity);
        const double left = (strength - static_cast<double>(system->damage)) / strength;
        // Capacity 200 with damage 50 gives 0.75. Damage 300 would give -0.5, which the clamp
        // raises to 0.
        return std::clamp(left, 0.0, 1.0);
    }
    return 0.0;
}
