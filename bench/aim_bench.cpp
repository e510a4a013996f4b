// Fire control: a round of FireAtCurrentTarget for 32 ships of the class
// "box" (tools/ship/box_class.h), each firing its forward beams and
// torpedoes (mask 7) at the "Hull Body" of its own target, a box ship 1000
// to 3000 units ahead that turns, speeds up and drifts sideways (its pose
// history says so, and the trackers lead it); AI step 0.02 s. The fire
// requests are cleared after each round, as the ships' update does.
// Goal: a round of the 32 ships under 0.6 ms. Release preset,
// single-threaded.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ship_world.h"

#include "ai/combat/fire.h"
#include "ai/hooks.h"
#include "aimath/rotation.h"
#include "aimath/vector3d.h"
#include "engine3d/object.h"
#include "host/headless/headless.h"
#include "shell/frameclock.h"
#include "ship/box_class.h"
#include "ship/bridge/target.h"
#include "ship/core/create.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

constexpr int kShips = 32;
constexpr u32 kStepMs = 20;
constexpr double kStep = 0.02;

void store(const Matrix3d& m, Matrix3& out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[3 * i + j] = static_cast<float>(m[i][j]);
}

// The pose history of a ship moving at `velocity` (its own frame),
// speeding up by `acceleration` and turning at `turn`, over two steps.
void manoeuvre(ShipRecord* ship, const Vector3d& velocity, const Vector3d& acceleration,
               const Vector3d& turn) {
    const Matrix3d now(ship->object->orientation.m);
    const Matrix3d middle = now * RotationFromAxisAngle(turn * -kStep);
    const Point3D& p = ship->object->position;
    const Vector3d position(p.x, p.y, p.z);
    const Vector3d previous = position - now * velocity * kStep;
    const Vector3d oldest = previous - middle * (velocity - acceleration * kStep) * kStep;
    ship->historyPosition[2] = p;
    ship->historyPosition[1] = Narrow(previous);
    ship->historyPosition[0] = Narrow(oldest);
    ship->historyOrientation[2] = ship->object->orientation;
    store(middle, ship->historyOrientation[1]);
    store(middle * RotationFromAxisAngle(turn * -kStep), ship->historyOrientation[0]);
    ship->historyDelta[0] = ship->historyDelta[1] = static_cast<i32>(kStepMs);
}

ShipResource* hullBody(ShipRecord* ship) {
    for (int i = 0; i < ship->resourceCount; ++i)
        for (int j = 0; j < ship->resources[i]->subCount; ++j)
            if (std::strcmp(ship->resources[i]->subResources[j]->name, "Hull Body") == 0)
                return ship->resources[i]->subResources[j];
    return nullptr;
}

void clearRequests(ShipRecord* ship) {
    for (int i = 0; i < ship->beamCount; ++i)
        ship->beamMounts[i].flags &= ~(kMountFireAlongAim | kMountFireAtPoint);
    for (int i = 0; i < ship->tubeCount; ++i)
        ship->tubes[i].flags &= ~(kMountFireAlongAim | kMountFireAtPoint);
    ship->flags &= ~(kShipFirePrimary | kShipFireSecondary);
}

void BM_FireAtManoeuvringTargets(benchmark::State& state) {
    ShipBenchWorld world("aim", shipwriter::boxClassDescription());
    aiInstallHooks();
    ShipBenchWorld::startClock();
    ShipBenchWorld::nextStep(kStepMs);

    std::vector<ShipRecord*> shooters;
    for (int k = 0; k < kShips; ++k) {
        const float x = 20000.0f * static_cast<float>(k);
        ShipRecord* shooter = shipCreate("box", x, 0.0f, 0.0f);
        const float ahead = 1000.0f + 2000.0f * static_cast<float>(k) / kShips;
        const float side = 300.0f * static_cast<float>(k % 5 - 2) / 2.0f;
        ShipRecord* target = shipCreate("box", x + side, 50.0f, ahead);
        if (!shooter || !target || !hullBody(target)) {
            state.SkipWithError("the box ships could not be made");
            return;
        }
        // The target faces across the shooter's line and turns.
        store(RotationFromAxisAngle(Vector3d(0, 1.2 + 0.05 * k, 0)), target->object->orientation);
        manoeuvre(target, Vector3d(10, 0, 120), Vector3d(0, 0, 40), Vector3d(0.1, 0.4, 0));
        shipSetCurrentTarget(shooter, target, kTargetShip);
        shipSetSubtarget(shooter, hullBody(target), kSubtargetTypeResource);
        shooters.push_back(shooter);
    }
    // Aimed shots: beams fired at a point, torpedoes with a flight time of
    // their own; straight ones fire along the mount or for the lifetime.
    int aimed = 0, straight = 0;
    for (auto _ : state) {
        for (ShipRecord* ship : shooters)
            FireAtCurrentTarget(ship, nullptr, kFirePrimary | kFireSecondary | kFireForward);
        state.PauseTiming();
        aimed = straight = 0;
        for (ShipRecord* ship : shooters) {
            for (int i = 0; i < ship->beamCount; ++i) {
                const u32 f = ship->beamMounts[i].flags;
                aimed += (f & kMountFireAtPoint) ? 1 : 0;
                straight += (f & kMountFireAlongAim) ? 1 : 0;
            }
            for (int i = 0; i < ship->tubeCount; ++i) {
                if (!(ship->tubes[i].flags & kMountFireAtPoint)) continue;
                const bool own = ship->tubes[i].flightTime == ship->secondaryLifetime;
                (own ? straight : aimed) += 1;
            }
            clearRequests(ship);
        }
        state.ResumeTiming();
    }
    state.counters["aimed"] = aimed;
    state.counters["straight"] = straight;
}
BENCHMARK(BM_FireAtManoeuvringTargets)->Unit(benchmark::kMicrosecond);

}  // namespace
