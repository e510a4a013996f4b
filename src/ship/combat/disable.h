// Disabling a whole ship and bringing it back, and the weapons' disabling
// and targeting modes.
//
// A disabled ship (flag 0x400) has lost its disabling resources (flags
// 0x2000 or 0x80000): their health is drained, they are made unavailable
// and queued for repair, and the ship repairs at a tenth of its rate until
// the last of them is available again. The beam weapon can fire to disable
// rather than destroy (kWeaponDisabling of primaryFlags); each weapon has a
// targeting flag (kWeaponTargeting of its flag word, ship/core/ship.h). Both are
// mirrored to the network; the disabling mode also goes to one global
// script procedure, the disabling handler.
#pragma once

#include "host/types.h"

struct ShipRecord;
struct ScriptProgram;

constexpr float kDisabledRepairRate = 0.1f;
constexpr float kRestoreRepair = 1000.0f;
constexpr int kTargetingBeam = 0;
constexpr int kTargetingTorpedo = 1;

// Sets the disabled flag, says the ship's "disabled" crew message, knocks
// out every disabling resource and sub-resource, and runs the disable
// callbacks with 1. Disabling the ship's resources here does not run it a
// second time for the same ship.
void shipDisable(ShipRecord* ship);
// Clears the disabled flag, gives the ship its nominal repair rate back and
// runs the disable callbacks with 0 (called when the last disabling
// resource is available again).
void shipEnable(ShipRecord* ship);
// Repairs every resource and sub-resource by 1000, then shipEnable; the
// callbacks with 0 run once.
void shipRestore(ShipRecord* ship);

void shipSetDisabling(ShipRecord* ship, int on);
void shipToggleDisabling(ShipRecord* ship);
void shipSetBeamTargeting(ShipRecord* ship, int on);
void shipToggleBeamTargeting(ShipRecord* ship);
void shipSetTorpedoTargeting(ShipRecord* ship, int on);
void shipToggleTorpedoTargeting(ShipRecord* ship);

// The disabling handler: called with 1 or 0 whenever a ship's disabling
// mode is set. A null program or procedure 0 clears it; a program that
// ends takes it with it (shipDisablingProgramExited).
void shipSetDisablingHandler(ScriptProgram* program, u32 procedure);
void shipDisablingProgramExited(const ScriptProgram* program);

void shipDisableReset();
