#include "ai/flight/motion.h"

#include <algorithm>
#include <cmath>

#include "ai/flight/limits.h"
#include "ai/flight/netmotion.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/stationhooks.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tractor.h"
#include "aimath/rotation.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "ship/control/control.h"
#include "ship/core/ship.h"

namespace {

// A rate found beyond its limit is let down by this much a step.
constexpr double kRateLetDown = 0.05 * 3.14159265358979323846;
// A disabled ship's drift decays by e^(-0.02 dt).
constexpr double kDriftDecay = 0.02;
// The push's drain: 2% a step, at least 0.2; a velocity below 0.25 (or the
// step) cannot carry it.
constexpr double kPushDrainShare = 0.02;
constexpr double kPushDrainLeast = 0.2;
constexpr double kPushCarryLeast = 0.25;

// The new rate of one axis: towards the command by at most amax dt, within
// plus or minus wmax; a rate beyond wmax may come down by the let-down even
// while the command lies beyond wmax too.
double limitedRate(double w, double command, double wmax, double amax, double dt) {
    const double hi = w > wmax ? std::max(wmax, w - kRateLetDown) : wmax;
    const double lo = w < -wmax ? std::min(-wmax, w + kRateLetDown) : -wmax;
    const double up = std::min(hi, w + amax * dt);
    const double dn = std::max(lo, w - amax * dt);
    if (command > up) return up;
    if (command < dn) return dn;
    return command;
}

}  // namespace

int ShipMotionIsControlled(ShipRecord* ship) {
    if (!ship) return 0;
    const RShipIA* agent = GetShipAI(ship);
    if (ship == shipGetPlayer() || (ship->aiFlags & kShipAISteers)) return 1;
    return agent->netMotion ? 1 : 0;
}

void DrainCollisionPush(double& push, double& command, double& velocity) {
    if (push == 0.0) return;
    const double size =
        std::min(std::abs(push), std::max(kPushDrainLeast, std::abs(push) * kPushDrainShare));
    const double step = push < 0.0 ? -size : size;
    const bool along = velocity == 0.0 || (velocity < 0.0) == (push < 0.0);
    if (along && std::abs(velocity) >= std::max(size, kPushCarryLeast)) {
        push -= step;
        command -= step;
        velocity -= step;
    } else {
        push = 0.0;
        velocity = 0.0;
    }
}

void ComputeAIMotionStep(ShipRecord* ship, Vector3d& positionOut, Vector3d& velocityOut,
                         Vector3d& accelerationOut, Matrix3d& orientationOut,
                         Vector3d& angularOut) {
    RShipIA* agent = GetShipAI(ship);
    const Object3D* object = ship->object;
    const double dt = GetAITimeStep();
    const Vector3d position = Widen(object->position);
    Vector3d velocity = Widen(object->localVelocity);
    const Matrix3d orientation(object->orientation.m);
    const bool disabled = (ship->flags & kShipDisabled) != 0;

    // 1. Controlled ships head for their commands; the others coast.
    Vector3d target =
        ShipMotionIsControlled(ship) && !disabled ? Vector3d(ship->velocity) : velocity;

    // 2. The rates. A disabled ship keeps turning as it turned.
    Vector3d rates(ship->rotationState);
    if (!disabled) {
        for (int i = 0; i < 3; ++i)
            rates[i] = limitedRate(rates[i], ship->angularVelocity[i], ship->maxAngularVelocity[i],
                                   ship->maxAngularAcceleration[i], dt);
    }

    // 3. Pitch and yaw, then roll, in the ship's own frame.
    const Matrix3d turned =
        orientation * RotationFromAxisAngle(Vector3d(rates.x * dt, rates.y * dt, 0.0));
    Matrix3d next = turned * RotationFromAxisAngle(Vector3d(0.0, 0.0, rates.z * dt));
    next.Orthonormalize();
    orientationOut = next;
    angularOut = rates;

    // 4. An immovable ship only turns.
    if (agent->mode & kAIModeImmovable) {
        positionOut = position;
        velocityOut = Vector3d();
        accelerationOut = Vector3d();
        return;
    }

    // 5. The collision impulse, once.
    const Vector3d impulse(ship->motionA);
    if (impulse.AnyDiffers(0.0)) {
        velocity.Translate(impulse);
        target.Translate(impulse);
        NarrowInto(ship->velocity, Vector3d(ship->velocity) + impulse);
        ship->motionA[0] = ship->motionA[1] = ship->motionA[2] = 0.0f;
    }

    // 6 and 7. The new velocity.
    const Vector3d push(ship->motionB);
    Vector3d newVelocity;
    if (agent->mode & kAIModeWarpDrive) {
        // The warp manoeuvre: the forward command only, unlimited.
        newVelocity = Vector3d(0.0, 0.0, target.z);
    } else if (disabled) {
        // The same world velocity in the new axes, slowly decaying.
        newVelocity = next.TransposeTimes(orientation * velocity) * std::exp(-kDriftDecay * dt);
    } else {
        const Vector3d most(ship->maxAcceleration);
        const Vector3d least = AIShipLeastAcceleration(ship);
        for (int i = 0; i < 3; ++i) {
            const double high = velocity[i] + most[i] * dt;
            const double low = velocity[i] + least[i] * dt;
            newVelocity[i] = target[i] > high ? high : (target[i] < low ? low : target[i]);
        }
        if (!ship->tractoredBy && !push.AnyDiffers(0.0)) {
            const double speed = newVelocity.Length();
            const double granted = shipSetImpulseSpeed(ship, static_cast<float>(speed));
            if (granted < speed) newVelocity *= granted / speed;
        }
    }

    // 8. The push drains along each axis.
    if (push.AnyDiffers(0.0)) {
        for (int i = 0; i < 3; ++i) {
            double k = ship->motionB[i], c = ship->velocity[i];
            DrainCollisionPush(k, c, newVelocity[i]);
            ship->motionB[i] = static_cast<float>(k);
            ship->velocity[i] = static_cast<float>(c);
        }
    }

    // 9. The move, along the axes after pitch and yaw.
    Vector3d newPosition = position + turned * (newVelocity * dt);

    // 10. A tractor beam holds the ship where it allows.
    if (ship->tractoredBy) {
        newPosition = ApplyTractorHold(ship, newPosition);
        newVelocity = turned.TransposeTimes((newPosition - position) / dt);
    }

    // 11.
    positionOut = newPosition;
    velocityOut = newVelocity;
    accelerationOut = (newVelocity - velocity) / dt;
}

void SetShipStateFromAI(ShipRecord* ship, const Vector3d& position, const Vector3d& velocity,
                        const Vector3d& acceleration, const Matrix3d& orientation,
                        const Vector3d& angularVelocity) {
    Object3D* object = ship->object;
    object->position = Narrow(position);
    object->localVelocity = Narrow(velocity);
    object->acceleration = Narrow(acceleration);
    ship->speed = static_cast<float>(velocity.Length());
    for (int i = 0; i < 9; ++i)
        object->orientation.m[i] = static_cast<float>(orientation.rows[i / 3][i % 3]);
    NarrowInto(ship->rotationState, angularVelocity);
    OrthonormalizeFloatMatrix(object->spinStep.m);
    if (object->firstChild) objectUpdateMotion(object->firstChild);
    if (object->nextSibling) objectUpdateMotion(object->nextSibling);
    if (ship->shield) {
        aiStationHooks().shieldSetPosition(ship->shield, object->position);
        aiStationHooks().shieldSetOrientation(ship->shield, object->orientation);
    }
    UpdateShipPredictedPath(ship);
    GetShipAI(ship)->mode &= ~kAIModeWarpDrive;
}

void RShipIA::UpdateMotion() {
    ShipRecord* ship = Ship();
    if (!ship || !ship->object) return;
    if (netMotion) {
        UpdateNetMotion();
        return;
    }
    Vector3d position, velocity, acceleration, angular;
    Matrix3d orientation;
    ComputeAIMotionStep(ship, position, velocity, acceleration, orientation, angular);
    SetShipStateFromAI(ship, position, velocity, acceleration, orientation, angular);
}

void UpdateShipAIMotion(ShipRecord* ship) {
    if (RShipIA* agent = GetShipAI(ship)) agent->UpdateMotion();
}
