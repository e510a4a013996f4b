/*
 * Hides and restores the player's target while the shields are blocked, and refreshes the range
 * band of a ship's current and saved targets. shipSensorFlicker runs first the flicker, which
 * moves target records between the two pairs of slots, then the band update on both slots, which
 * may drop a target. The single g_sensors state serves the player's ship alone.
 */
#include "ship/control/sensors.h"

#include "host/clock.h"
#include "krx/core/random.h"
#include "ship/bridge/screen.h"
#include "ship/control/control.h"
#include "ship/core/range.h"
#include "ship/core/resource.h"
#include "ship/core/shipmem.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"

namespace {

constexpr int kFlickerExtraHide = 500;  // ms
constexpr u32 kBandNearLast = 7;

// The deadline has a meaning only while hidden is true.
struct SensorsState {
    bool hidden = false;
    u32 deadline = 0;  // ms of the system tick
};

SensorsState g_sensors;

// Ownership moves with the pointers, so whatever the saved slots still hold is freed first.
void moveTargetToSaved(ShipRecord* ship) {
    SHIP_FREE(ship->savedTarget);
    SHIP_FREE(ship->savedSubtarget);
    ship->savedTarget = ship->target;
    ship->savedSubtarget = ship->subtarget;
    ship->target = nullptr;
    ship->subtarget = nullptr;
}

void restoreSavedTarget(ShipRecord* ship) {
    ship->target = ship->savedTarget;
    ship->subtarget = ship->savedSubtarget;
    ship->savedTarget = nullptr;
    ship->savedSubtarget = nullptr;
    // The saved target may have been dropped while hidden; a subtarget must not stay without its
    // target.
    if (!ship->target) SHIP_FREE(ship->subtarget);
}

void flicker(ShipRecord* ship) {
    const u32 now = host::ticks();
    if (!g_sensors.hidden) {
        if (!ship->target) return;
        // Sensors at 0 show no target to lose.
        const float efficiency = shipResourceEfficiency(ship->sensors);
        if (efficiency <= 0.0f) return;
        // At efficiency 1 a draw below about 1638 hides the target, at 0.5 one below about 3277,
        // so weaker sensors lose it more often.
        if (static_cast<float>(randomNext()) * efficiency / 32767.0f >= kFlickerChance) return;
        moveTargetToSaved(ship);
        // At tick 10000 a draw of 1234 gives 1234 % 501 = 232, so the deadline is 10732.
        g_sensors.deadline =
            now + kFlickerMinHide + static_cast<u32>(randomNext() % (kFlickerExtraHide + 1));
        g_sensors.hidden = true;
    } else if (ship->target) {
        // A target chosen while hidden is hidden too.
        moveTargetToSaved(ship);
    } else if (static_cast<i32>(now - g_sensors.deadline) >= 0) {
        g_sensors.hidden = false;
        restoreSavedTarget(ship);
    }
}

const GalaxyLocation* targetLocation(const TargetRecord* target) {
    if (target->type == 1) return &static_cast<const ShipRecord*>(target->pointer)->location;
    return &static_cast<const SpaceObject*>(target->pointer)->location;
}

// The slot's address tells which subtarget goes with the target.
void dropTarget(ShipRecord* ship, TargetRecord** slot) {
    SHIP_FREE(*slot);
    if (slot != &ship->target) {
        SHIP_FREE(ship->savedSubtarget);
        return;
    }
    SHIP_FREE(ship->subtarget);
    // As any cleared target: the player's target readout is drawn empty.
    if (ship == shipGetPlayer()) shipMarkInterfaceDirty(ship, kModeTargetDamage);
}

}  // namespace

void shipSensorFlicker(ShipRecord* ship) {
    if (!ship) return;
    if (shipShieldsBlocked() && ship == shipGetPlayer() && ship->sensors) flicker(ship);
    shipUpdateTargetBand(ship, &ship->target);
    shipUpdateTargetBand(ship, &ship->savedTarget);
}

void shipUpdateTargetBand(ShipRecord* ship, TargetRecord** slot) {
    TargetRecord* target = *slot;
    if (!target) return;
    if (!target->pointer) {
        dropTarget(ship, slot);
        return;
    }
    const GalaxyLocation* where = targetLocation(target);
    const bool lost = target->type == 1 &&
                      (static_cast<const ShipRecord*>(target->pointer)->flags & kShipTargetLost);
    if (lost || !spaceIsCurrentLocation(where->quadrant, where->sector, where->system)) {
        dropTarget(ship, slot);
        return;
    }
    float distance = 0.0f;
    const int range =
        shipGetRange(ship, target->pointer, target->type == 1 ? kScanShip : kScanPlanet, &distance);
    // Efficiency 0.5 adds 1.5, so range 4 becomes 5.5 and is cut to band 5. A ship without a
    // sensors resource gets no blur.
    const float blur = ship->sensors ? (1.0f - shipResourceEfficiency(ship->sensors)) * 3.0f : 0.0f;
    const u32 before = target->rangeBand;
    target->distanceSquared = distance;
    target->rangeBand = static_cast<u32>(blur + static_cast<float>(range));
    // Bands 8 and 9 hide the target's damage display.
    if ((before <= kBandNearLast) != (target->rangeBand <= kBandNearLast) &&
        ship == shipGetPlayer())
        shipMarkInterfaceDirty(ship, kModeTargetDamage);
}

void shipSensorsReset() { g_sensors = SensorsState{}; }
