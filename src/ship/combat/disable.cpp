/*
 * Takes a ship out of action by draining its disabling resources, brings it back by repairing
 * them, and sets the mode bits in its two weapon flag words. g_disable remembers which ship is
 * being disabled or restored, so that calls coming back in from the resource code stop early, and
 * holds the script handler told of disabling-mode changes. The toggles read the current bit and go
 * through the setters, so they are reported the same way.
 */
#include "ship/combat/disable.h"

#include "krx/core/debug.h"
#include "script/intrpret.h"
#include "ship/core/repair.h"
#include "ship/core/report.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"

namespace {

struct DisableState {
    // The ship being disabled or restored: switching its resources calls
    // shipDisable or shipEnable again, which then does nothing.
    const ShipRecord* disabling = nullptr;
    const ShipRecord* restoring = nullptr;
    ScriptHandler handler{nullptr, 0};
};

DisableState g_disable;

bool disablesShip(const ShipResource* r) {
    return (r->flags & (kResDisableShip | kResDisableWithShip)) != 0;
}

// Adjusting by the negated health takes off exactly what is left: at 40 the change is -40.
// Resources without a disabling flag are left alone.
void knockOut(ShipRecord* ship, ShipResource* r) {
    if (!disablesShip(r)) return;
    resourceAdjustHealth(r, -r->health);
    shipDisableResource(r);
    resourceQueueRepair(ship, r);
}

template <typename Fn>
void forEveryResource(ShipRecord* ship, Fn fn) {
    for (int i = 0; i < ship->resourceCount; ++i) {
        ShipResource* r = ship->resources[i];
        fn(r);
        for (int j = 0; j < r->subCount; ++j) fn(r->subResources[j]);
    }
}

// The cast is needed because ~ works on an int: for bit 0x04 it gives 0xFFFFFFFB, cut back to
// 0xFB, which keeps the other seven bits.
void setBit(u8& flags, u8 bit, int on) {
    if (on)
        flags |= bit;
    else
        flags &= static_cast<u8>(~bit);
}

}  // namespace

void shipDisable(ShipRecord* ship) {
    if (!ship || g_disable.disabling == ship) return;
    // Kept and put back at the end, so disabling another ship from inside this call leaves the
    // first ship's guard in place afterwards.
    const ShipRecord* outer = g_disable.disabling;
    g_disable.disabling = ship;
    ship->flags |= kShipDisabled;
    crewReportSayLine(ship->disabledMessage, kMsgShipDisabled);
    forEveryResource(ship, [ship](ShipResource* r) { knockOut(ship, r); });
    ship->repairRate = kDisabledRepairRate;
    shipCallDisableCallbacks(ship, 1);
    debug_printf("Ship %s is disabled, global repair %f\n", ship->name,
                 static_cast<double>(ship->repairRate));
    g_disable.disabling = outer;
}

void shipEnable(ShipRecord* ship) {
    if (!ship || g_disable.restoring == ship) return;
    debug_printf("Ship %s no longer disabled\n", ship->name);
    ship->flags &= ~kShipDisabled;
    ship->repairRate = ship->repairRateNominal;
    shipCallDisableCallbacks(ship, 0);
}

void shipRestore(ShipRecord* ship) {
    if (!ship) return;
    const ShipRecord* outer = g_disable.restoring;
    g_disable.restoring = ship;
    forEveryResource(ship, [](ShipResource* r) { shipRepairResourceBy(r, kRestoreRepair); });
    // Must come before shipEnable, which returns at once while this ship is the one in restoring.
    g_disable.restoring = outer;
    shipEnable(ship);
}

// An unchanged mode is not filtered out: setting 1 twice tells the network and the handler twice.
void shipSetDisabling(ShipRecord* ship, int on) {
    if (!ship) return;
    setBit(ship->primaryFlags, kWeaponDisabling, on);
    shipNetHooks().disabling(ship, on ? 1 : 0);
    if (const ScriptHandler h = g_disable.handler; h.program) {
        const ScriptArg arg = ScriptArg::integer(on ? 1 : 0);
        interpretCallProc(h.program, static_cast<u32>(h.procedure), &arg, 1);
    }
}

void shipToggleDisabling(ShipRecord* ship) {
    if (ship) shipSetDisabling(ship, (ship->primaryFlags & kWeaponDisabling) ? 0 : 1);
}

void shipSetBeamTargeting(ShipRecord* ship, int on) {
    if (!ship) return;
    setBit(ship->primaryFlags, kWeaponTargeting, on);
    shipNetHooks().targeting(ship, kTargetingBeam, on ? 1 : 0);
}

void shipToggleBeamTargeting(ShipRecord* ship) {
    if (ship) shipSetBeamTargeting(ship, (ship->primaryFlags & kWeaponTargeting) ? 0 : 1);
}

void shipSetTorpedoTargeting(ShipRecord* ship, int on) {
    if (!ship) return;
    setBit(ship->secondaryFlags, kWeaponTargeting, on);
    shipNetHooks().targeting(ship, kTargetingTorpedo, on ? 1 : 0);
}

void shipToggleTorpedoTargeting(ShipRecord* ship) {
    if (ship) shipSetTorpedoTargeting(ship, (ship->secondaryFlags & kWeaponTargeting) ? 0 : 1);
}

void shipSetDisablingHandler(ScriptProgram* program, u32 procedure) {
    if (!program || procedure == 0)
        g_disable.handler = ScriptHandler{nullptr, 0};
    else
        g_disable.handler = ScriptHandler{program, static_cast<i32>(procedure)};
}

// Without this the next mode change would call into a program that has ended. The exit of another
// program leaves the handler alone.
void shipDisablingProgramExited(const ScriptProgram* program) {
    if (g_disable.handler.program == program) g_disable.handler = ScriptHandler{nullptr, 0};
}

void shipDisableReset() { g_disable = DisableState{}; }
