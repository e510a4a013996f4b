/*
 * Gives plans small one-step decisions about a ship: goals that slow, hold or turn it, tests on
 * another ship, and a tractor action. The goal routines read the 3D objects directly, while the
 * distance tests take the other ship's position from the agent's tracker, so the two can work from
 * different positions. Apart from the ring of samples in RCantGetAwayFrom, no routine here keeps
 * fields between steps. The tractor action works through the ship's current target, so its order
 * of calls matters.
 */
#include "ai/manoeuvres/stopping.h"

#include <algorithm>

#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tracker.h"
#include "ai/flight/tractor.h"
#include "ai/manoeuvres/behind.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/bridge/target.h"
#include "ship/combat/tractorbeam.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// Positions are stored narrower than the vectors used here, so they are widened before any
// arithmetic.
Vector3d positionOf(const Object3D* object) { return Widen(object->position); }
Vector3d forwardOf(const Object3D* object) { return Matrix3d(object->orientation.m).Column(2); }

// Faces the other 3D object from where the ship stands; at the same
// position, the way the other one faces.
void turnTo(RRSVarList* output, const ShipRecord* ship, const Object3D* other) {
    const Vector3d p = positionOf(ship->object);
    Vector3d direction = positionOf(other) - p;
    direction.Normalize();
    if (direction.EqualsScalar(0.0)) direction = forwardOf(other);
    WriteGoalPair(output, p, direction);
}

// The script's manual tractor-on, from the ship model's calls: the other
// ship becomes the target for the toggle, then the target the ship had
// before it (here already the other ship) is put back.
void manualTractorOn(ShipRecord* ship, ShipRecord* other) {
    if (ship == other) return;
    const TargetRecord* current = shipGetCurrentTarget(ship);
    // Pointer and type are copied out before the target is changed, because current may point at
    // the very record that the call rewrites.
    void* saved = current ? current->pointer : nullptr;
    const u32 savedType = current ? current->type : 0;
    shipSetCurrentTarget(ship, other, kTargetShip);
    shipToggleTractor(ship);
    // With no earlier target the type goes back as 0 along with the null pointer.
    shipSetCurrentTarget(ship, saved, saved ? savedType : 0);
}

}  // namespace

i16 RSlowToStop::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    const ShipRecord* ship = LeafShip(input, 0);
    if (!ManoeuvreShip(ship)) return kRunning;
    // Nothing moved in the last update: the previous goal stands.
    if (Widen(ship->historyPosition[2]) == Widen(ship->historyPosition[1]) &&
        Matrix3d(ship->historyOrientation[2].m) == Matrix3d(ship->historyOrientation[1].m))
        return kRunning;
    const Object3D* object = ship->object;
    const double dt = GetAITimeStep();
    const double deceleration = input->GetDouble(1);
    Vector3d velocity = Matrix3d(object->orientation.m) * Widen(object->localVelocity);
    const double speed = velocity.Length();
    const double lost = deceleration * dt;
    // The test for speed 0 matters when the deceleration is 0 too: lost is then not above speed,
    // and the scaling would divide 0 by 0. Otherwise, at speed 10 with deceleration 4 and a step
    // of 0.5 s, lost is 2, the velocity shrinks to 8 and the goal lies 4 units ahead.
    if (lost > speed || speed == 0.0)
        velocity = Vector3d();
    else
        velocity *= (speed - lost) / speed;
    WriteGoalPair(output, positionOf(object) + velocity * dt, forwardOf(object));
    return kRunning;
}

i16 RStopX::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    const ShipRecord* ship = LeafShip(input, 0);
    // The pose is read anew each step, so a ship that is pushed gets its new place as the goal and
    // is not drawn back to the old one.
    if (ManoeuvreShip(ship))
        WriteGoalPair(output, positionOf(ship->object), forwardOf(ship->object));
    return kRunning;
}

i16 RTurnToShip::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    const ShipRecord* ship = LeafShip(input, 0);
    const ShipRecord* other = LeafShip(input, 1);
    if (ManoeuvreShip(ship) && ManoeuvreShip(other)) turnTo(output, ship, other->object);
    return kRunning;
}

i16 RTurnToObject::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    const ShipRecord* ship = LeafShip(input, 0);
    const SpaceObject* object = LeafObject(input, 1);
    // Null both without a space object and when it has no 3D object; turnTo reads the body, so it
    // must be tested first.
    const Object3D* body = object ? objmgrGetObject3D(object) : nullptr;
    if (ManoeuvreShip(ship) && body) turnTo(output, ship, body);
    return kRunning;
}

i16 RWithinRange::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* other = LeafShip(input, 1);
    if (!ManoeuvreShip(ship) || !ManoeuvreShip(other)) return kRunning;
    const double range = input->GetDouble(2);
    const Vector3d t = GetShipAI(ship)->GetTracker(other)->GetPosition();
    // Comparing squares saves a root. The test is strict: at range 100 a distance of exactly 100
    // keeps running, and a range of 0 never succeeds.
    return range * range > (positionOf(ship->object) - t).LengthSquared() ? kSucceeded : kRunning;
}

i16 RCantGetAwayFrom::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* self) {
    RCantGetAwayFrom* me = Fields(self);
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* other = LeafShip(input, 1);
    if (!me || !ManoeuvreShip(ship) || !ManoeuvreShip(other)) return kRunning;
    const Vector3d p = positionOf(ship->object);
    Vector3d towards = GetShipAI(ship)->GetTracker(other)->GetPosition() - p;
    const double distance = towards.Normalize();
    const Vector3d nose = forwardOf(ship->object);

    // The sample is stored before the speed test can return, so the ring also fills while the ship
    // is turning or still gaining speed.
    me->distances[me->nextSlot] = distance;
    me->timeSteps[me->nextSlot] = GetAITimeStep();
    me->nextSlot = (me->nextSlot + 1) % kCapacity;

    // Straight ahead at full speed: the stored forward speed against the
    // top speed as the motion model stores it when it caps (a float).
    const double top = AIShipTopSpeed(ship);
    // The top speed is narrowed to float first, since an exact match against the double would miss
    // whenever the value has no exact float form.
    if (ship->object->localVelocity.z != static_cast<float>(top)) return kRunning;
    // Slots not yet written count as distance 0, so until the ring is full the spread is the
    // largest distance itself. The spread has no sign: closing in and drawing away count alike.
    const auto [least, most] = std::minmax_element(me->distances.begin(), me->distances.end());
    // The time the samples span: the steps of slots 1 to 9, whichever slot
    // holds the oldest sample.
    double span = 0.0;
    for (int i = 1; i < kCapacity; ++i) span += me->timeSteps[i];
    // On the first step only slot 0 is filled, so the span is 0 and the division below must not be
    // reached.
    if (!(span > 0.0)) return kRunning;
    // At top speed 200 and a span of 0.9 s, a spread above 18 units counts as getting away or
    // closing in, and the process runs on.
    if ((*most - *least) / span >= 0.1 * top) return kRunning;
    return nose.Dot(towards) < -0.5 ? kFailed : kRunning;
}

i16 RCanSee::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* other = LeafShip(input, 1);
    // No 3D object is asked for, because no pose is read here.
    if (!ship) return kRunning;
    return GetShipAI(ship)->IsVisible(other) ? kSucceeded : kRunning;
}

i16 RTractorShip::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* other = LeafShip(input, 1);
    debug_printf("shipSetTractor called by AI.\n");
    int code = 0;
    if (CanTractor(other, ship, &code)) {
        // Set before the helper runs, so the target it saves and puts back is already the other
        // ship, which stays the target afterwards.
        shipSetCurrentTarget(ship, other, kTargetShip);
        manualTractorOn(ship, other);
        return kSucceeded;
    }
    switch (code) {
        case kTractorTooMassive:
            debug_printf("%s TOO MASSIVE for %s to tractor.\n", other->name, ship->name);
            break;
        case kTractorTooFar:
            debug_printf("%s TOO FAR for %s to tractor.\n", other->name, ship->name);
            break;
        case kTractorTooFast:
            debug_printf("%s TOO FAST for %s to tractor.\n", other->name, ship->name);
            break;
        default:
            debug_printf("UNRECOGNISED tractor result message\n");
            break;
    }
    // A refusal also ends the leaf with success, so a plan cannot tell from the result whether the
    // beam was toggled.
    return kSucceeded;
}
