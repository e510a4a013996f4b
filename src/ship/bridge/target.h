// Targets and sub-targets. Every ship has at most one current target (a
// ship or a space object) and at most one sub-target on it (a resource or
// bridge system of a target ship, or a named part of a target space
// object). The player steps through them with keys and stations, scripts
// and the AI set them; the weapons, the tractor beam, the bridge display
// and the crew reports read them. Beside them: the scan handler a script
// sets for a ship, and the identified mark.
#pragma once

#include "host/types.h"

struct ShipRecord;
struct SpaceObject;
struct ScriptProgram;
struct TargetRecord;
struct SubtargetRecord;

// Target types.
constexpr u32 kTargetShip = 1;
constexpr u32 kTargetObject = 2;
// Sub-target types.
constexpr i32 kSubtargetTypeResource = 1;
constexpr i32 kSubtargetTypeSystem = 2;
constexpr i32 kSubtargetTypePart = 3;  // "SUB_OBJECT"

// The flags that keep a ship out of stepping and of the nearest target.
constexpr u32 kStepExcluded = 0x12400005;
constexpr u32 kNearestExcluded = 0x12600005;  // friendly ships too

// Type 1 ship, 2 space object; type 0 or a null target clears.
void shipSetCurrentTarget(ShipRecord* ship, void* target, u32 type);
SubtargetRecord* shipGetSubtarget(const ShipRecord* ship);
// Types 1 (a resource) and 2 (a system) take `pointer` when it belongs to
// the current target; type 3 takes the part `index`; any other type clears.
void shipSetSubtarget(ShipRecord* ship, void* pointer, i32 type, i32 index = 0);
void shipNextSubtarget(ShipRecord* ship);

// Stepping through ships, then space objects (forward and backward), and
// the variants that only take space objects with parts.
void shipTargetNext(ShipRecord* ship);
void shipTargetPrev(ShipRecord* ship);
void shipTargetNextPartOwner(ShipRecord* ship);
void shipTargetPrevPartOwner(ShipRecord* ship);
// The keys' stepping through ships: the next (previous) eligible ship after
// the current ship target (from the head, or the tail, when the target is
// no ship); failing that the first eligible space object; failing that the
// first eligible ship; the target stays when nothing is eligible.
void shipTargetNextShip(ShipRecord* ship);
void shipTargetPrevShip(ShipRecord* ship);
// The eligible ship nearest to the player's ship (none: no target).
void shipTargetNearest(ShipRecord* ship);

// Whether a ship or a space object may be stepped to.
bool shipIsSteppable(const ShipRecord* ship);
bool shipObjectIsSteppable(const SpaceObject* object);

// The scan handler: a script procedure called with the script handle of the
// ship's current target (0 without one).
void shipSetScanHandler(ShipRecord* ship, i32 procedure, ScriptProgram* program);
void shipCallScanHandler(ShipRecord* ship);
// Ship flag 0x100000.
void shipMarkIdentified(ShipRecord* ship, int on);

// Every ship whose target (or saved target) was `gone` retargets: ships to
// the nearest eligible ship, saved targets are dropped.
void shipRetargetFrom(const void* gone);
