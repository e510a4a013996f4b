#include "ai/flight/velocities.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "ai/flight/shipagent.h"
#include "aimath/rotation.h"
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

// The places of the update order, kept while neither the list nor any
// tractor link changes (shipListVersion, shipTractorVersion): for every
// ship that takes a place in the walk of the list, the first place it
// takes. The first of two ships met in the walk is the one of the lower
// place.
class UpdateOrder {
public:
    // The ship's first place, or -1 when it takes none.
    int PlaceOf(const ShipRecord* ship) {
        const std::vector<ShipPathBox>& entries = ShipPathBoxes();
        if (ships_ != shipListVersion() || links_ != shipTractorVersion() ||
            count_ != entries.size())
            renew(entries);
        const auto at = std::lower_bound(
            places_.begin(), places_.end(), ship,
            [](const Place& p, const ShipRecord* s) { return std::less<>()(p.ship, s); });
        return at != places_.end() && at->ship == ship ? at->place : -1;
    }

private:
    struct Place {
        const ShipRecord* ship;
        int place;
    };

    void renew(const std::vector<ShipPathBox>& entries) {
        ships_ = shipListVersion();
        links_ = shipTractorVersion();
        count_ = entries.size();
        places_.clear();
        for (size_t i = 0; i < entries.size(); ++i)
            if (const ShipRecord* key = updateKey(entries[i].ship))
                places_.push_back({key, static_cast<int>(i)});
        // By ship, each ship's places in walk order; only its first is kept.
        std::stable_sort(places_.begin(), places_.end(), [](const Place& x, const Place& y) {
            return std::less<>()(x.ship, y.ship);
        });
        places_.erase(std::unique(places_.begin(), places_.end(),
                                  [](const Place& x, const Place& y) { return x.ship == y.ship; }),
                      places_.end());
    }

    std::vector<Place> places_;
    u64 ships_ = ~u64{0}, links_ = ~u64{0};
    size_t count_ = 0;
};

UpdateOrder g_updateOrder;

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
    // The walk of the list meets a first when a's first place is the lower
    // (a ship met first and again is "before" itself); either never met
    // gives 0.
    const int first = g_updateOrder.PlaceOf(a);
    if (first < 0) return 0;
    const int second = g_updateOrder.PlaceOf(b);
    if (second < 0) return 0;
    return a == b || first < second ? 1 : 0;
}
