// The parts of a ship that the combat code aims at: the target id of each
// kind of part (0-19), the weights an agent gives them (HarmWeights), and
// the sub-target record that names one part of a ship by its indexes, one
// of the part's damage areas, a polygon of that area's part to aim at, and
// the shield covering it.
//
// Sub-targets name parts by index so that they hold for every ship of a
// class; records read from files are checked with SubtargetIsValid when
// they are loaded, and every lookup here also checks its indexes against
// both ends of the ship's lists, so a record that does not fit a ship
// names nothing on it.
#pragma once

#include <vector>

#include "aimath/vector3d.h"
#include "ship/core/catalog.h"

struct PartArea;
struct ShipRecord;
struct ShipResource;
struct ShipSystem;
struct SubtargetRecord;

// Target ids: 0 unknown, 1 shields, 2 secondary weapon, 3 primary weapon,
// 4 warp, 5 impulse, 6 hull, 7 sensors, 8 communications, 9 life support,
// 10 cloak, 11 probe, 12 tractor beam, 13 transporter, 14-18 the
// navigation, helm, science, communications and engineering stations,
// 19 disabler.
constexpr int kTargetIdCount = 20;
constexpr int kTargetIdHull = 6;

// The id of a resource by its name (without regard to case; the weapons by
// the ship's weapon names); 0 with "TargetID unknown for resource <name> on
// <ship>" when no entry matches.
int ResourceTargetId(const ShipRecord* ship, const ShipResource* resource);
// The same for the station systems ("TargetID unknown for system ...").
int SystemTargetId(const ShipRecord* ship, const ShipSystem* system);
// 1-5 for the five named ship types, by the ship's name; 0 for any other
// ship or none.
int ShipTypeIdFromClass(const ShipRecord* ship);

// An agent's weight for harming each kind of part, indexed by target id.
// Every ship type has the same weights.
class HarmWeights {
public:
    HarmWeights();
    // The target's type (ShipTypeIdFromClass), then its weights.
    void SetForTarget(const ShipRecord* target);
    void SetDefaults(int type);

    int count = kTargetIdCount;
    std::vector<double> weights;
    int shipType = 0;
};

// Sub-target kinds (kSubtargetResource, kSubtargetSystem) are the ship
// catalogue's: the codes of the ship's own selected sub-target.

struct Subtarget {
    int kind = 0;
    int partIndex = -1;  // among the ship's resources or systems
    int subIndex = -1;   // among the resource's sub-resources; -1 the resource
    int targetId = 0;
    int areaIndex = -1;  // among the part's damage areas
    int polygon = -1;    // in the area's part
    int shieldIndex = -1;
    Subtarget* next = nullptr;

    // The shield's index in the ship's shield sections, -1 for none.
    void SetShield(const ShipRecord* ship, const ShipResource* shield);
};

// The named resource (the sub-resource when its index is not -1), system,
// either (SubtargetPart: the resource or the system, for comparisons; its
// name with SubtargetPartName), or damage area; none when the kind or an
// index does not fit the ship.
ShipResource* SubtargetResource(const Subtarget& s, const ShipRecord* ship);
ShipSystem* SubtargetSystem(const Subtarget& s, const ShipRecord* ship);
const void* SubtargetPart(const Subtarget& s, const ShipRecord* ship);
const char* SubtargetPartName(const Subtarget& s, const ShipRecord* ship);
const PartArea* SubtargetArea(const Subtarget& s, const ShipRecord* ship);
// 1 when the sub-target names this resource.
int SubtargetHasResource(const Subtarget& s, const ShipRecord* ship, const ShipResource* resource);
// 1 when it names the part that the ship's selected sub-target names.
int SubtargetMatches(const Subtarget& s, const ShipRecord* ship, const SubtargetRecord* selected);
// 1 when every index fits the ship; a part index of -1 is valid once the
// kind, the shield index and the target id are.
int SubtargetIsValid(const Subtarget& s, const ShipRecord* ship);
// 1 with the world point of the named polygon's centre, or 0.
int SubtargetAimPoint(const Subtarget& s, const ShipRecord* ship, Vector3d& point);
// The world point of a polygon's centre of a damage area's part (the
// part's origin when the area has no part, no polygons or not that one).
void AreaPolygonCentre(const ShipRecord* ship, const PartArea* area, int polygon, Vector3d& point);
// The named part's condition, 0..1: a resource's health, a system's
// (strength - damage) / strength; 0 when the part is missing.
double SubtargetHealth(const Subtarget& s, const ShipRecord* ship);
