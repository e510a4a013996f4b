/*
 * Flies a ship through two timed stages: a turn towards an unobstructed direction, and an
 * accelerating run along its nose. Each stage is a process that reads its settings and completion
 * callback from the input list, keeps its progress in its own fields and writes a goal point and
 * direction for the ship. Headings are tested as rays against enlarged spheres around ships and
 * large bodies. The callback runs from the routine when the stage ends, or from the destructor
 * when a started stage is deleted early; `ended` keeps it from running in both.
 */
#include "ai/flight/warpstages.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ai/flight/avoidance.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/math/geometry.h"
#include "ai/math/profile.h"
#include "ai/math/rotation.h"
#include "ai/planner/shipai.h"
#include "engine3d/object.h"
#include "host/clock.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

constexpr const char* kCameraName = "external camera";
// Ships with any of these bits never block the way.
constexpr u32 kNotInTheWay = kShipCloaked | kShipHidden | kShipOutOfPlay;
// Space object types that block the way: planet, asteroid, moon, sun.
constexpr u32 kFirstBodyType = 1, kLastBodyType = 4;
// Applied before the enlargement in RayBlockedBySphere: a body of radius 400 and a ship of 10 give
// 1010 here, and 2010 there.
constexpr double kBodyGrowth = 2.5;
constexpr double kMaxGrowth = 1000.0;
constexpr double kConeStep = std::numbers::pi / 16.0;
constexpr u32 kTurnGiveUpFactor = 10;

RRSVar* functionVar(void* fn) {
    RRSVar* var = RRSVar::New();
    var->SetPointer(fn);
    return var;
}

// Milliseconds of a time in seconds, truncated; a negative time counts as
// none (it would never be up in the unsigned comparison).
u32 milliseconds(double seconds) {
    return seconds > 0.0 ? static_cast<u32>(static_cast<i64>(seconds * 1000.0)) : 0;
}

// The agent's ship when a stage may still touch it: not while the ship's
// agent is being deleted because the ship itself goes.
ShipRecord* stageShip(RProcess* self) {
    RShipIA* agent = LeafAgent(self->Input(), 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    return ship && !ShipAIBeingFreed(ship) ? ship : nullptr;
}

void writeGoal(RRSVarList* output, const Vector3d& point, const Vector3d& direction) {
    if (!output) return;
    if (output->Count() > 0) output->SetPoint(0, point);
    if (output->Count() > 1) output->SetPoint(1, direction);
}

}  // namespace

// The function pointer is stored untyped, so the reader must cast it back to this same signature.
RRSVar* WarpTurnDoneVar(WarpTurnDone fn) { return functionVar(reinterpret_cast<void*>(fn)); }
RRSVar* WarpStageDoneVar(WarpStageDone fn) { return functionVar(reinterpret_cast<void*>(fn)); }

// f must have unit length, since t is the distance along it to the point nearest the centre. A
// sphere whose centre is abreast or behind does not block, even when o lies inside it, which lets
// a ship fly out.
bool RayBlockedBySphere(const Vector3d& o, const Vector3d& f, const Vector3d& p, double r) {
    const Vector3d d = p - o;
    const double t = f.Dot(d);
    if (t <= 0.0) return false;
    // Doubles small radii but adds at most 1000: 100 becomes 200, 3000 becomes 4000.
    const double grown = std::min(2.0 * r, r + kMaxGrowth);
    // Compares squared distances from the centre to the ray, which spares a square root.
    return d.Dot(d) - t * t < grown * grown;
}

// The ray has no far end, so an obstacle at any distance in the same location counts. Without a
// ship everything is clear.
bool IsDirectionClear(const ShipRecord* ship, const Vector3d& o, const Vector3d& f) {
    if (!ship) return true;
    const double ownRadius = ship->radius;
    for (ShipRecord* other = shipGetNext(nullptr); other; other = shipGetNext(other)) {
        if (other == ship || (other->flags & kNotInTheWay)) continue;
        if (host::equalNoCase(other->name, kCameraName)) continue;
        // A ship held in this ship's own tractor beam is carried along with it and so cannot block
        // it.
        if (!SameLocation(ship, other) || other == ship->tractorTarget) continue;
        if (!other->object) continue;
        if (RayBlockedBySphere(o, f, Widen(other->object->position), other->radius + ownRadius))
            return false;
    }
    for (SpaceObject* body = objmgrGetNext(nullptr); body; body = objmgrGetNext(body)) {
        if (body->type < kFirstBodyType || body->type > kLastBodyType) continue;
        if (!SameLocationAsObject(ship, body) || !body->object) continue;
        const double r = kBodyGrowth * body->object->radius + ownRadius;
        if (RayBlockedBySphere(o, f, Widen(body->object->position), r)) return false;
    }
    return true;
}

// f is both the wanted direction and the answer. It is tried first, then rings around it from
// 11.25 to 168.75 degrees off, so the first hit lies on the nearest clear ring. When nothing is
// clear the result is 0 and f holds the last direction tried.
int FindClearDirection(const ShipRecord* ship, const Vector3d& o, Vector3d& f) {
    Matrix3d m = ship && ship->object ? Matrix3d(ship->object->orientation.m) : Matrix3d();
    RotateToFace(m, f);
    if (IsDirectionClear(ship, o, f)) return 1;
    for (int cone = 1; cone < 16; ++cone) {
        const double theta = cone * kConeStep;
        // Widens the step on small rings to keep the samples about evenly spaced: 7 on the first
        // ring, about 32 at 90 degrees. The sine cannot be 0, as cone runs from 1 to 15.
        const double delta = kConeStep / std::sin(theta);
        for (double phi = 0.0; phi < 2.0 * std::numbers::pi; phi += delta) {
            f = DirectionFromOffAxisAngles(m, theta, phi);
            if (IsDirectionClear(ship, o, f)) return 1;
        }
    }
    return 0;
}

i16 RTurnToClearDirection::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RTurnToClearDirection* me = Fields(self);
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    const double minSpeed = input ? input->GetDouble(1) : 0.0;
    const u32 turnMs = milliseconds(input ? input->GetDouble(2) : 0.0);
    auto done = reinterpret_cast<WarpTurnDone>(input ? input->GetPointer(3) : nullptr);
    const double dt = GetAITimeStep();
    if (!me || !ship || !ship->object) return kRunning;

    const Matrix3d orientation(ship->object->orientation.m);
    Vector3d forward = orientation.Column(2);
    const Vector3d position = Widen(ship->object->position);
    // Tested along the nose as it points now, not along the goal, so the stage cannot succeed in
    // time before the ship has really turned.
    const bool clear = IsDirectionClear(ship, position, forward);

    const u32 now = host::ticks();
    bool timeUp = false;
    if (IsFirstStep(self))
        me->started = now;
    else
        timeUp = now - me->started > turnMs;

    // Once ended, later steps repeat the stored result but still write a goal.
    i16 status = me->ended ? me->result : kRunning;
    // With a turn time of 3000 ms, a ship still blocked gives up waiting after 30 s. The unsigned
    // difference stays right when the tick counter wraps.
    const bool overdue = now - me->started > kTurnGiveUpFactor * turnMs;
    if (me->ended) {
        // Its completion has run: the result stands.
    } else if (timeUp && (clear || (ship->flags & kShipDisabled) || overdue)) {
        me->ended = 1;  // before the call: it may give the ship a new order
        // A callback that returns 0 clears the AI flags and leaves the stage running; any other
        // value, or no callback, makes it succeed.
        if (done && done(ship) == 0)
            ship->aiFlags = 0;
        else
            status = kSucceeded;
        me->result = status;
    } else if (!clear) {
        FindClearDirection(ship, position, forward);
    }

    // A ship that is slow or moving backwards still gets a goal ahead at the minimum speed: at 50
    // units a second and a 0.1 s step, 5 units.
    const double speed = std::max(minSpeed, static_cast<double>(ship->object->localVelocity.z));
    writeGoal(output, position + forward * (speed * dt), forward);
    return status;
}

// Runs the callback for a stage cut short, so its completion is not lost. Here its return value is
// ignored and the AI flags are cleared either way.
RTurnToClearDirection::~RTurnToClearDirection() {
    if (ended) return;
    ShipRecord* ship = stageShip(this);
    if (!ship) return;
    if (auto done = reinterpret_cast<WarpTurnDone>(Input()->GetPointer(3))) done(ship);
    ship->aiFlags = 0;
    debug_printf("Callback for RTurnToClearDirection called for %s\n", ship->name);
}

// Stays running even after its time is up, so the ship goes on being steered until the process is
// removed.
i16 RWarpOut::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RWarpOut* me = Fields(self);
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    const double rate = input ? input->GetDouble(1) : 0.0;
    const double topSpeed = input ? input->GetDouble(2) : 0.0;
    const u32 runMs = milliseconds(input ? input->GetDouble(3) : 0.0);
    auto done = reinterpret_cast<WarpStageDone>(input ? input->GetPointer(4) : nullptr);
    const double dt = GetAITimeStep();
    if (!me || !ship || !ship->object) return kRunning;

    const Vector3d position = Widen(ship->object->position);
    const u32 now = host::ticks();
    bool timeUp = false;
    if (IsFirstStep(self)) {
        agent->StoreTarget(static_cast<ShipRecord*>(nullptr));
        me->started = now;
        // Speed and origin are fixed at the first step, because the speed profile is worked out
        // from the distance flown since then.
        me->initialSpeed = ship->object->localVelocity.z;
        me->origin = position;
    } else {
        timeUp = now - me->started > runMs;
    }

    const double flown = (position - me->origin).Length();
    double ahead = flown;
    PositionDtFromNowForStepUp(ahead, flown, dt, me->initialSpeed, topSpeed, rate);
    const Vector3d forward = Matrix3d(ship->object->orientation.m).Column(2);
    // Only the profile's gain over this step is added, along the present nose, so sideways drift
    // from the origin is not corrected.
    Vector3d goalPoint = position + forward * (ahead - flown);
    Vector3d goalDirection = forward;
    WarpSteer(ship, goalPoint, goalDirection);
    writeGoal(output, goalPoint, goalDirection);

    if (timeUp && !me->ended) {
        // Flags and `ended` are settled before the callback, so flags it sets survive and a
        // deletion it causes does not call it again.
        ship->aiFlags = 0;
        me->ended = 1;
        if (done) done(ship);
    }
    agent->mode |= kAIModeWarpDrive;
    return kRunning;
}

RWarpOut::~RWarpOut() {
    // A stage still idle has not begun its run, so its callback is not owed.
    if (ended || Status() == kIdle) return;
    ShipRecord* ship = stageShip(this);
    if (!ship) return;
    if (auto done = reinterpret_cast<WarpStageDone>(Input()->GetPointer(4))) done(ship);
    ship->aiFlags = 0;
}
