#include "ai/flight/velocities.h"

#include "ai/flight/shipagent.h"
#include "ai/math/rotation.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"

namespace {

// The ship that takes `ship`'s place in the update order: nothing for a
// ship held by another (its holder updates it), the held ship for a holder.
const ShipRecord* updateKey(const ShipRecord* ship) {
    const ShipRecord* key = ship;
    if (ship->tractoredBy && ship->tractoredBy != ship) key = nullptr;
    if (ship->tractorTarget) key = ship->tractorTarget;
    return key;
}

}  // namespace

void ComputeObjectVelocities(const ShipRecord* ship, Vector3d& velocity, Vector3d& acceleration,
                             Vector3d& angularVelocity) {
    velocity = acceleration = angularVelocity = Vector3d();
    const Object3D* object = ship ? ship->object : nullptr;
    if (!object) return;
    const double newer = static_cast<double>(ship->historyDelta[1]) / 1000.0;
    const double older = static_cast<double>(ship->historyDelta[0]) / 1000.0;
    if (newer <= 0.0) {
        velocity = Widen(object->localVelocity);
        return;
    }
    const Matrix3d now(object->orientation.m);
    const Matrix3d middle(ship->historyOrientation[1].m);
    const Vector3d position = Widen(object->position);
    const Vector3d middlePosition = Widen(ship->historyPosition[1]);
    const Vector3d oldestPosition = Widen(ship->historyPosition[0]);
    velocity = now.TransposeTimes(position - middlePosition) / newer;
    if (older <= 0.0) return;
    const Vector3d before = middle.TransposeTimes(middlePosition - oldestPosition) / older;
    acceleration = (velocity - before) / newer;
    angularVelocity = AxisAngleFromRotation(middle.TransposeTimes(now)) / newer;
}

int ShipUpdatedBefore(const ShipRecord* a, const ShipRecord* b) {
    bool metA = false, metB = false;
    // The list's ships in order from the one array.
    for (const ShipPathBox& entry : ShipPathBoxes()) {
        const ShipRecord* key = updateKey(entry.ship);
        if (!key) continue;
        if (key == a) {
            if (metB) return 0;
            metA = true;
        }
        if (key == b) {
            if (metA) return 1;
            metB = true;
        }
    }
    return 0;
}
