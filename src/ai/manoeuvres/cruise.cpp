/*
 * Finds the nearest large body around a ship and flies a ship straight ahead. The search walks the
 * whole object registry, and its process settles in one step, passing the body on through output
 * 0. The cruise keeps no state: it derives its goal pair afresh from the ship's current pose each
 * step.
 */
#include "ai/manoeuvres/cruise.h"

#include <cmath>

#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/timestep.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

bool isHidingBody(int type) { return type == kObjPlanet || type == kObjMoon || type == kObjSun; }

}  // namespace

SpaceObject* FindClosestNearbyPlanet(const ShipRecord* ship, double radius, double& distance) {
    distance = 0.0;
    if (!ship || !ship->object) return nullptr;
    const Vector3d position = Widen(ship->object->position);
    // Distances are compared squared, which leaves a single square root for the end.
    const double limit = radius * radius;
    SpaceObject* found = nullptr;
    double best = 0.0;
    for (SpaceObject* object = objmgrGetNext(nullptr); object; object = objmgrGetNext(object)) {
        if (!isHidingBody(objmgrGetType(object))) continue;
        const Object3D* body = objmgrGetObject3D(object);
        if (!body) continue;
        const double d2 = (Widen(body->position) - position).LengthSquared();
        // The radius only admits the first body; after that a body must be strictly nearer. With
        // radius 100 and bodies at 80, 60 and 60, 6400 passes 10000, 3600 beats 6400, and the
        // second 3600 changes nothing.
        if (found ? d2 < best : d2 <= limit) {
            found = object;
            best = d2;
        }
    }
    // Still 0 when nothing was found, so callers must test the pointer, not the distance.
    distance = std::sqrt(best);
    return found;
}

i16 RFindClosestNearbyPlanet::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    // The plan reads the body from the output: without one the search is
    // of no use, and writing it would throw out of the tick.
    if (!output || output->Count() < 1) {
        debug_printf("RFindClosestNearbyPlanet: no output\n");
        return kFailed;
    }
    const ShipRecord* ship = LeafShip(input, 0);
    const double radius = input ? input->GetDouble(1) : 0.0;
    double distance = 0.0;
    SpaceObject* found = FindClosestNearbyPlanet(ship, radius, distance);
    // Written on failure too, so null replaces a body left by an earlier search.
    output->SetPointer(0, found);
    return found ? kSucceeded : kFailed;
}

i16 RCruise::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    const ShipRecord* ship = LeafShip(input, 0);
    const double dt = GetAITimeStep();
    if (ship && ship->object) {
        const Vector3d position = Widen(ship->object->position);
        const Vector3d forward = Matrix3d(ship->object->orientation.m).Column(2);
        const double step = dt * AIShipTopSpeed(ship);
        WriteGoalPair(output, position + forward * step, forward);
    }
    debug_printf("RCruise RUNNING\n");
    return kRunning;
}
