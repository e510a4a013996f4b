/*
 * Works out speed, braking, location and firepower figures from a ship's record, keeping nothing
 * between calls. The least acceleration feeds both the controller's commands and the motion model,
 * so a change to it shifts what is asked for and what is flown together. Firepower walks the beams
 * and then the tubes, passing each mount through the facing filter and the readiness share above.
 * Null handling differs: the radius, location and firepower queries accept a null ship, while
 * AIShipPosition and AIShipLeastAcceleration read through it at once.
 */
#include "ai/flight/limits.h"

#include <algorithm>
#include <cmath>

#include "ai/shipinfo/mounts.h"
#include "ai/shipinfo/readiness.h"
#include "engine3d/object.h"
#include "ship/control/control.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// Braking along the forward axis has half the forward thrust.
constexpr double kReverseThrust = 0.5;

bool sameWords(const GalaxyLocation& a, const GalaxyLocation& b) {
    for (int i = 0; i < 3; ++i)
        if (a.quadrant[i] != b.quadrant[i] || a.sector[i] != b.sector[i] ||
            a.system[i] != b.system[i])
            return false;
    return true;
}

// Whether the mode passes over a mount of that facing.
bool skipped(int mode, bool isForward, bool isAft) {
    return (mode == kFireForward && !isForward) || (mode == kFireAft && !isAft);
}

// A usable mount's share: 10 when ready, less the longer it still waits.
double share(int msLeft) { return std::max(0.0, 10.0 - static_cast<double>(msLeft)); }

}  // namespace

double AIShipTopSpeed(const ShipRecord* ship) { return static_cast<double>(shipGetMaxSpeed(ship)); }

double AIMaxSpeedForRadius(const ShipRecord* ship, double r) {
    if (!ship) return 0.0;
    double v = AIShipTopSpeed(ship);
    for (int axis = 0; axis < 2; ++axis) {
        // For r = 100 and a turn rate of 0.5 this gives 200 * sin(0.5), about 95.9, so a top speed
        // of 120 drops to 95.9. The tighter of the two axes wins.
        const double limit =
            2.0 * r * std::sin(static_cast<double>(ship->maxAngularVelocity[axis]));
        if (limit < v) v = limit;
    }
    return v;
}

Vector3d AIShipPosition(const ShipRecord* ship) { return Widen(ship->object->position); }

bool AIShipHasObject(const ShipRecord* ship) { return ship && ship->object; }

Vector3d AIShipLeastAcceleration(const ShipRecord* ship) {
    const Vector3d most(ship->maxAcceleration);
    return Vector3d(-most.x, -most.y, -kReverseThrust * most.z);
}

int SameLocation(const ShipRecord* a, const ShipRecord* b) {
    return a && b && sameWords(a->location, b->location) ? 1 : 0;
}

int SameLocationAsObject(const ShipRecord* ship, const SpaceObject* object) {
    return ship && object && sameWords(ship->location, object->location) ? 1 : 0;
}

double ShipFirepower(const ShipRecord* ship, int mode) {
    if (!ship) return 0.0;
    double beams = 0.0;
    for (int i = 0; i < ship->beamCount; ++i) {
        if (skipped(mode, IsForwardZeltorBank(ship, i), IsAftZeltorBank(ship, i))) continue;
        // Starting at -1 means a mount whose wait the query leaves unset adds nothing. The wait
        // decides, not the query's result, so a mount still waiting 4 adds 6.
        int msLeft = -1;
        ZeltorBankReady(ship, i, msLeft);
        if (msLeft >= 0) beams += share(msLeft);
    }
    double torpedoes = 0.0;
    int counted = 0;
    for (int i = 0; i < ship->tubeCount; ++i) {
        if (skipped(mode, IsForwardPhotonTube(ship, i), IsAftPhotonTube(ship, i))) continue;
        int msLeft = -1;
        PhotonTubeReady(ship, i, msLeft);
        if (msLeft < 0) continue;
        torpedoes += share(msLeft);
        ++counted;
        // Tubes are taken in index order, not by readiness, and one that adds 0 still counts. With
        // torpedoes = 2 and waits of 12, 5 and 0, the sum is 0 + 5 and the third tube is not
        // reached.
        if (ship->torpedoes <= counted) break;
    }
    // The 0.1 scales a share of 10 back to one full mount: two ready beams with primaryDamage 30
    // give 30 * 20 * 0.1 = 60.
    return static_cast<double>(ship->secondaryDamage) * torpedoes * 0.1 +
           static_cast<double>(ship->primaryDamage) * beams * 0.1;
}
