/*
 * Flies a ship to a fixed point by a speed profile that stops there; the heading is held in the
 * process, so it lasts from step to step.
 */
#include "ai/manoeuvres/goto.h"

#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/timestep.h"
#include "aimath/profile.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"

i16 RGoTo::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RGoTo* me = Fields(self);
    ShipRecord* ship = LeafShip(input, 0);
    if (!me || !ship || !ship->object) return kRunning;
    const Object3D* body = ship->object;
    const double dt = GetAITimeStep();
    const Vector3d position(body->position.x, body->position.y, body->position.z);
    Vector3d line = input->GetVector3(1) - position;
    const double distance = line.Normalize();

    double s1 = 0.0;
    PositionDtFromNowForStepDown(s1, -distance, dt, 0.0, AIShipTopSpeed(ship),
                                 0.5 * ship->maxAcceleration[2]);
    // The profile counts from -distance up to 0 at the destination, so adding distance leaves the
    // length to move now.
    const double step = s1 + distance;

    // A zero storedHeading means none was taken yet; at exactly 10 units the old heading already
    // holds.
    if (distance > kGoToHeadingLock) {
        me->storedHeading = line;
    } else if (me->storedHeading.EqualsScalar(0.0)) {
        me->storedHeading = Matrix3d(body->orientation.m).Column(2);
    }
    WriteGoalPair(output, position + line * step, me->storedHeading);

    const Point3D& v = body->localVelocity;
    if (step < kGoToArrivalStep && v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) ship->aiFlags = 0;
    return kRunning;
}
