#include "ai/flight/tractor.h"

#include <algorithm>
#include <cmath>

#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/velocities.h"
#include "aimath/profile.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/combat/tractorbeam.h"
#include "ship/control/control.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The beam's reach: full within 2000 units, none beyond 3000.
constexpr double kReachFull = 2000.0;
constexpr double kReachNone = 3000.0;
// A radius ratio above 4 (a mass ratio above 64) is too much to hold.
constexpr double kMassRatioLimit = 64.0;
// A target this fast forward is refused as too fast, not too massive.
constexpr double kFastForward = 40.0;
// The path test looks this many samples ahead.
constexpr int kPathSamples = 10;
// The pull: up to 200 units a second towards the anchor.
constexpr double kPullSpeed = 200.0;
// A step longer than this holds the ship rigidly.
constexpr double kRigidStep = 0.5;
// A holder warping out, arriving from warp or in hyperspace holds rigidly.
constexpr u32 kRigidFlags = kShipWarpingOut | kShipWarpingIn | kShipHyperspace;
constexpr double kLeastHold = 0.0001;
constexpr double kImpulseFullPower = 2000.0;

int refuse(int* code, int value, const char* format, const ShipRecord* target,
           const ShipRecord* holder) {
    debug_printf(format, target->name, holder->name);
    if (code) *code = value;
    return 0;
}

}  // namespace

double TractorReachFactor(const Vector3d& point, const Matrix3d& orientation,
                          const Vector3d& position, double radius) {
    const Vector3d local = orientation.TransposeTimes(point - position);
    const double h = std::sqrt(local.x * local.x + local.y * local.y);
    const double d = local.Length();
    const double angle = d > 0.0 ? SafeAcos(local.z / d) : HALF_PI;
    const double fa = FractionAlongRange(angle, kPi / 4.0, kPi / 5.0);
    const double fh = FractionAlongRange(h, 3.0 * radius, 2.0 * radius);
    const double fd = FractionAlongRange(d, kReachNone, kReachFull);
    const double fz = FractionAlongRange(local.z, -radius, 0.1 * radius);
    return std::max(fa, fh) * fd * fz;
}

double PredictTractorHolder(const ShipRecord* held, const ShipRecord* holder, double dt,
                            Matrix3d& orientation, Vector3d& position, Vector3d& velocity) {
    const Object3D* object = holder->object;
    const Object3D* heldObject = held->object;
    if (!object || !heldObject) {
        orientation.SetIdentity();
        position = velocity = Vector3d();
        return 0.0;
    }
    position = Widen(object->position);
    orientation = Matrix3d(object->orientation.m);
    Vector3d local = Widen(object->localVelocity);
    if (ShipUpdatedBefore(held, holder)) {
        // The holder moves after the held ship this frame: one step on.
        const Vector3d w(holder->rotationState);
        orientation.MultiplyBy(RotationFromAxisAngle(Vector3d(w.x * dt, w.y * dt, 0.0)));
        orientation.MultiplyBy(RotationFromAxisAngle(Vector3d(0.0, 0.0, w.z * dt)));
        local.Translate(Widen(object->acceleration) * dt);
        velocity = orientation * local;
        position.Translate(velocity * dt);
    } else {
        velocity = orientation * local;
    }
    return TractorReachFactor(Widen(heldObject->position), orientation, position, holder->radius);
}

int ImpulsePowerForSpeed(const ShipRecord* ship, double speed) {
    const ShipResource* impulse = ship ? ship->impulse : nullptr;
    if (!impulse || impulse->health == 0.0f || !(ship->maxVelocity > 0.0f)) return 0;
    const double top = ship->maxVelocity;
    // Reversing takes the same power as going ahead.
    const double share =
        std::min(std::abs(speed), top) * kImpulseFullPower / (impulse->health * top);
    const i32 available = shipGetResourcePower(ship, impulse);
    return share < available ? static_cast<int>(share) : available;
}

double TractorStrengthRatio(ShipRecord* held, ShipRecord* holder) {
    ShipResource* impulse = held->impulse;
    if (!impulse || !(impulse->flags & kResOn)) return 1.0;
    const i32 power = (held->aiFlags & kShipAISteers)
                          ? shipGetResourcePower(held, impulse)
                          : ImpulsePowerForSpeed(held, held->velocity[2]);
    impulse->currentLevel = impulse->level = power;
    const double rHeld = held->radius, rHolder = holder->radius;
    const double engines = rHeld * rHeld * rHeld * power * impulse->health;
    const ShipResource* beam = holder->tractorBeam;
    const double pull =
        beam ? 2.0 * rHolder * rHolder * rHolder * beam->currentLevel * beam->health : 0.0;
    if (pull <= 0.0) return 0.0;
    return pull / (engines + pull);
}

int CanTractor(ShipRecord* target, ShipRecord* holder, int* code) {
    if (code) *code = 0;
    if (!target || !holder) return 0;
    const double dt = GetAITimeStep();
    if (!holder->tractorBeam) return 0;
    Matrix3d orientation;
    Vector3d position, velocity;
    if (PredictTractorHolder(target, holder, dt, orientation, position, velocity) < 0.5)
        return refuse(code, kTractorTooFar, "%s too far to be tractored by %s\n", target, holder);
    // (rT / rH)^3 > 64, without dividing by the holder's radius.
    const double rTarget = target->radius, rHolder = holder->radius;
    if (rTarget * rTarget * rTarget > kMassRatioLimit * rHolder * rHolder * rHolder)
        return refuse(code, kTractorTooMassive,
                      "%s too massive to be tractored by %s (mass ratio too big)\n", target,
                      holder);
    if (TractorStrengthRatio(target, holder) < 0.5) {
        if (target->object->localVelocity.z >= kFastForward)
            return refuse(code, kTractorTooFast, "(!) %s too fast to be tractored by %s\n", target,
                          holder);
        return refuse(code, kTractorTooMassive,
                      "(!) %s too massive to be tractored by %s (too little power)\n", target,
                      holder);
    }
    // The target's predicted path against a holder flying straight on.
    const Vector3d *path = nullptr, *forwards = nullptr;
    const double* lengths = nullptr;
    int count = 0;
    GetShipAISamplePoints(target, path, forwards, lengths, count);
    for (int i = 0; i < std::min(kPathSamples, count); ++i) {
        const double reach = TractorReachFactor(path[i], orientation, position, holder->radius);
        position.Translate(velocity * dt);
        if (reach < 0.5)
            return refuse(code, kTractorTooFast, "(*) %s too fast to be tractored by %s\n", target,
                          holder);
    }
    return 1;
}

Vector3d ApplyTractorHold(ShipRecord* ship, Vector3d proposed) {
    ShipRecord* holder = ship ? static_cast<ShipRecord*>(ship->tractoredBy) : nullptr;
    if (!holder || !ship->object) return proposed;
    const double dt = GetAITimeStep();
    const Vector3d current = Widen(ship->object->position);
    Matrix3d orientation;
    Vector3d holderAt, holderVelocity;
    const double reach =
        PredictTractorHolder(ship, holder, dt, orientation, holderAt, holderVelocity);
    const Vector3d anchor = holderAt + orientation * Vector3d(holder->tractorHold);
    RShipIA* agent = GetShipAI(holder);
    // A long step or a holder in warp: the ship keeps its place in the
    // holder's frame.
    if (dt > kRigidStep || (holder->flags & kRigidFlags))
        return holderAt + orientation * agent->GetHeldShipOffset();
    if (reach == 0.0) {
        shipReleaseTractor(holder);
        return proposed;
    }
    const double hold = reach * TractorStrengthRatio(ship, holder);
    if (hold <= kLeastHold) {
        shipReleaseTractor(holder);
        return proposed;
    }
    // Drawn towards the anchor (where the holder will have carried it) at
    // up to 200 units a second, braking to rest there the harder the
    // beam's advantage.
    Vector3d towards = (anchor - holderVelocity * dt) - current;
    const double distance = towards.Normalize();
    double along = 0.0;
    PositionDtFromNowForStepDown(along, -distance, dt, 0.0, kPullSpeed, kPullSpeed * hold);
    const Vector3d pulled = anchor + towards * along;
    const Vector3d result = pulled * hold + proposed * (1.0 - hold);
    agent->heldShipOffset = orientation.TransposeTimes(result - holderAt);
    return result;
}
