/*
 * Keeps a motion record for a networked ship and draws the ship towards it. A packet overwrites
 * the record and restarts its blend count from the shared start value. Each step then flies the
 * record on, runs the ordinary model on the ship, mixes the two by weight and writes the mix back.
 * RShipIA::UpdateMotion comes here whenever a record exists, so making or freeing one switches how
 * the ship moves.
 */
#include "ai/flight/netmotion.h"

#include <cmath>
#include <memory>

#include "ai/flight/motion.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "aimath/geometry.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/core/ship.h"

namespace {

struct NetMotionState {
    // At 1 or below, the record has full weight from the first step; a larger count spreads the
    // correction over that many steps.
    i32 blendStart = 1;
};

NetMotionState g_netMotion;

bool allFinite(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

}  // namespace

NetMotionRecord::NetMotionRecord(const ShipRecord* ship) : blendCount(g_netMotion.blendStart) {
    const Object3D* object = ship ? ship->object : nullptr;
    if (!object) {
        orientation.SetIdentity();
        return;
    }
    // Starting from the ship's own state keeps a record that has had no packet yet from pulling
    // the ship to an unrelated place.
    position = Widen(object->position);
    velocity = Widen(object->localVelocity);
    acceleration = Widen(object->acceleration);
    orientation = Matrix3d(object->orientation.m);
    angularVelocity = Vector3d(ship->rotationState);
}

void NetMotionRecord::Receive(const float p[3], const float v[3], const float a[3],
                              const float r[3], const float w[3], const float e[3]) {
    position = Vector3d(p);
    velocity = Vector3d(v);
    acceleration = Vector3d(a);
    orientation = RotationFromAxisAngle(Vector3d(r));
    angularVelocity = Vector3d(w);
    extra = Vector3d(e);
    blendCount = g_netMotion.blendStart;
}

void RShipIA::ResetNetMotion() {
    netMotion.reset();
    if (Ship()) netMotion = std::make_unique<NetMotionRecord>(Ship());
}

void RShipIA::ReceiveNetMotion(const float p[3], const float v[3], const float a[3],
                               const float r[3], const float w[3], const float e[3]) {
    ShipRecord* ship = Ship();
    if (!ship) return;
    // All six vectors are checked before any is stored, so a refused packet leaves the record and
    // its blend count untouched. A single NaN would otherwise spread through the weighted sums
    // into the ship's position.
    for (const float* values : {p, v, a, r, w, e}) {
        if (!allFinite(values, 3)) {
            debug_printf("ReceiveShipNetMotion: refused a value that is not finite for %s\n",
                         ship->name);
            return;
        }
    }
    if (!netMotion) ResetNetMotion();
    netMotion->Receive(p, v, a, r, w, e);
}

void RShipIA::UpdateNetMotion() {
    ShipRecord* ship = Ship();
    // UpdateMotion has already checked the ship, its 3D object and the record; any other caller
    // must do the same.
    NetMotionRecord& record = *netMotion;
    const double dt = GetAITimeStep();

    // The record flies on as received: its turn rate held to the ship's
    // limits, its velocity changed by its acceleration.
    record.angularVelocity.ClampComponents(Vector3d(ship->maxAngularVelocity));
    const Vector3d& w = record.angularVelocity;
    record.orientation.MultiplyBy(RotationFromAxisAngle(Vector3d(w.x * dt, w.y * dt, 0.0)));
    record.orientation.MultiplyBy(RotationFromAxisAngle(Vector3d(0.0, 0.0, w.z * dt)));
    // Velocity changes before the move, so the move uses the new value: 10 with acceleration 2 and
    // dt 0.5 becomes 11 and covers 5.5. Both are in the ship's axes, hence the orientation in the
    // next line.
    record.velocity.Translate(record.acceleration * dt);
    record.position.Translate(record.orientation * (record.velocity * dt));

    Vector3d position, velocity, acceleration, angular;
    Matrix3d orientation;
    // The model runs even when the record has full weight, because this call also spends the
    // collision impulse and drains the push.
    ComputeAIMotionStep(ship, position, velocity, acceleration, orientation, angular);

    // The record's weight grows 1/n, 1/(n - 1) ... to 1 after a packet.
    double weight = 1.0;
    // From a count of 4 the weights are 1/4, 1/3, 1/2 and 1, which leave 3/4, 1/2, 1/4 and none of
    // a fixed gap, so it closes in equal parts. The count stops at 1, and the record keeps full
    // weight until the next packet.
    if (record.blendCount > 1) {
        weight = 1.0 / record.blendCount;
        --record.blendCount;
    }
    const double own = 1.0 - weight;
    // Orientations are mixed as rotation vectors because a weighted sum of two rotation matrices
    // is in general not a rotation.
    const Vector3d turn = BlendRotationVectors(AxisAngleFromRotation(record.orientation), weight,
                                               AxisAngleFromRotation(orientation));
    // Only the model's acceleration is carried over, fading to 0 at full weight; the record's has
    // already gone into its velocity.
    SetShipStateFromAI(ship, position * own + record.position * weight,
                       velocity * own + record.velocity * weight, acceleration * own,
                       RotationFromAxisAngle(turn), angular * own + w * weight);
}

void ResetShipNetMotion(ShipRecord* ship) {
    if (RShipIA* agent = GetShipAI(ship)) agent->ResetNetMotion();
}

void ReceiveShipNetMotion(ShipRecord* ship, const float position[3], const float velocity[3],
                          const float acceleration[3], const float rotation[3],
                          const float angularVelocity[3], const float extra[3]) {
    if (RShipIA* agent = GetShipAI(ship))
        agent->ReceiveNetMotion(position, velocity, acceleration, rotation, angularVelocity, extra);
}

void FreeShipNetMotion(ShipRecord* ship) {
    if (RShipIA* agent = GetShipAI(ship)) agent->netMotion.reset();
}

// Blends under way keep their count; the new start applies to records made and packets received
// afterwards.
void SetNetMotionStamp(i32 stamp) { g_netMotion.blendStart = stamp; }
i32 GetNetMotionStamp() { return g_netMotion.blendStart; }

void netMotionReset() { g_netMotion = NetMotionState{}; }
