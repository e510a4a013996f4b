#include "ai/manoeuvres/warpstages.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "ai/flight/avoidance.h"
#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "aimath/geometry.h"
#include "aimath/profile.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "host/clock.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// Ships with any of these bits never block the way.
constexpr u32 kNotInTheWay = kShipCloaked | kShipHidden | kShipOutOfPlay;
// Space object types that block the way: planet, asteroid, moon, sun.
constexpr u32 kFirstBodyType = 1, kLastBodyType = 4;
constexpr double kBodyGrowth = 2.5;
constexpr double kMaxGrowth = 1000.0;
constexpr double kConeStep = std::numbers::pi / 16.0;
constexpr u32 kTurnGiveUpFactor = 10;
// The arrival: a point covered by a body or a ship moves 10 units clear of
// it, at most four times for each kind; the stored position follows the
// ship while it is more than 3000 away; the completion runs on the fifth
// step after the arrival step.
constexpr int kMoveOutTries = 4;
constexpr double kMoveOutMargin = 10.0;
constexpr double kFarFromArrival = 3000.0;
constexpr i32 kHoldSteps = 3;
constexpr double kArrivedWithin = -0.001;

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

bool isBody(const SpaceObject* body) {
    return body->object && body->type >= kFirstBodyType && body->type <= kLastBodyType;
}

// Whether another ship is never in the ship's way: the ship itself, a
// cloaked, hidden or out-of-play ship, the external camera, one elsewhere,
// the ship held in its tractor beam.
bool outOfTheWay(const ShipRecord* ship, const ShipRecord* other) {
    return other == ship || (other->flags & kNotInTheWay) || !other->object ||
           host::equalNoCase(other->name, kExternalCameraName) || !SameLocation(ship, other) ||
           other == ship->tractorTarget;
}

// The direction and distance of x from a centre, when x lies in the box
// of half-size r around it: true when it lies in the sphere as well. At the
// centre itself the direction is the one towards `towards` (any direction
// when that is the centre too).
bool pointInSphere(const Vector3d& x, const Vector3d& centre, double r, const Vector3d& towards,
                   Vector3d& direction, double& distance) {
    const Vector3d v = x - centre;
    if (std::fabs(v.x) > r || std::fabs(v.y) > r || std::fabs(v.z) > r) return false;
    direction = v;
    distance = direction.Normalize();
    if (distance == 0.0) {
        direction = towards - x;
        if (direction.Normalize() == 0.0) direction = Vector3d(1.0, 0.0, 0.0);
    }
    return distance <= r;
}

// The unit vector from a centre to a point; at the centre the fallback.
Vector3d unitFrom(const Vector3d& centre, const Vector3d& point, const Vector3d& fallback,
                  double& distance) {
    Vector3d e = point - centre;
    distance = e.Normalize();
    return distance == 0.0 ? fallback : e;
}

}  // namespace

RRSVar* WarpTurnDoneVar(WarpTurnDone fn) { return functionVar(reinterpret_cast<void*>(fn)); }
RRSVar* WarpStageDoneVar(WarpStageDone fn) { return functionVar(reinterpret_cast<void*>(fn)); }

bool RayBlockedBySphere(const Vector3d& o, const Vector3d& f, const Vector3d& p, double r) {
    const Vector3d d = p - o;
    const double t = f.Dot(d);
    if (t <= 0.0) return false;
    const double grown = std::min(2.0 * r, r + kMaxGrowth);
    return d.Dot(d) - t * t < grown * grown;
}

bool IsDirectionClear(const ShipRecord* ship, const Vector3d& o, const Vector3d& f) {
    if (!ship) return true;
    const double ownRadius = ship->radius;
    for (ShipRecord* other = shipGetNext(nullptr); other; other = shipGetNext(other)) {
        if (outOfTheWay(ship, other)) continue;
        if (RayBlockedBySphere(o, f, Widen(other->object->position), other->radius + ownRadius))
            return false;
    }
    for (SpaceObject* body = objmgrGetNext(nullptr); body; body = objmgrGetNext(body)) {
        if (!isBody(body) || !SameLocationAsObject(ship, body)) continue;
        const double r = kBodyGrowth * body->object->radius + ownRadius;
        if (RayBlockedBySphere(o, f, Widen(body->object->position), r)) return false;
    }
    return true;
}

int FindClearDirection(const ShipRecord* ship, const Vector3d& o, Vector3d& f) {
    Matrix3d m = ship && ship->object ? Matrix3d(ship->object->orientation.m) : Matrix3d();
    RotateToFace(m, f);
    if (IsDirectionClear(ship, o, f)) return 1;
    for (int cone = 1; cone < 16; ++cone) {
        const double theta = cone * kConeStep;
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
    const bool clear = IsDirectionClear(ship, position, forward);

    const u32 now = host::ticks();
    bool timeUp = false;
    if (IsFirstStep(self))
        me->started = now;
    else
        timeUp = now - me->started > turnMs;

    i16 status = me->ended ? me->result : kRunning;
    const bool overdue = now - me->started > kTurnGiveUpFactor * turnMs;
    if (me->ended) {
        // Its completion has run: the result stands.
    } else if (timeUp && (clear || (ship->flags & kShipDisabled) || overdue)) {
        me->ended = 1;  // before the call: it may give the ship a new order
        if (done && done(ship) == 0)
            ship->aiFlags = 0;
        else
            status = kSucceeded;
        me->result = status;
    } else if (!clear) {
        FindClearDirection(ship, position, forward);
    }

    const double speed = std::max(minSpeed, static_cast<double>(ship->object->localVelocity.z));
    WriteGoalPair(output, position + forward * (speed * dt), forward);
    return status;
}

RTurnToClearDirection::~RTurnToClearDirection() {
    if (ended) return;
    ShipRecord* ship = stageShip(this);
    if (!ship) return;
    if (auto done = reinterpret_cast<WarpTurnDone>(Input()->GetPointer(3))) done(ship);
    ship->aiFlags = 0;
    debug_printf("Callback for RTurnToClearDirection called for %s\n", ship->name);
}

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
        me->initialSpeed = ship->object->localVelocity.z;
        me->origin = position;
    } else {
        timeUp = now - me->started > runMs;
    }

    const double flown = (position - me->origin).Length();
    double ahead = flown;
    PositionDtFromNowForStepUp(ahead, flown, dt, me->initialSpeed, topSpeed, rate);
    const Vector3d forward = Matrix3d(ship->object->orientation.m).Column(2);
    Vector3d goalPoint = position + forward * (ahead - flown);
    Vector3d goalDirection = forward;
    WarpSteer(ship, goalPoint, goalDirection);
    WriteGoalPair(output, goalPoint, goalDirection);

    if (timeUp && !me->ended) {
        ship->aiFlags = 0;
        me->ended = 1;
        if (done) done(ship);
    }
    agent->mode |= kAIModeWarpDrive;
    return kRunning;
}

RWarpOut::~RWarpOut() {
    if (ended || Status() == kIdle) return;
    ShipRecord* ship = stageShip(this);
    if (!ship) return;
    if (auto done = reinterpret_cast<WarpStageDone>(Input()->GetPointer(4))) done(ship);
    ship->aiFlags = 0;
}

SpaceObject* FindBodyContainingPoint(const RShipIA* agent, const Vector3d& x, Vector3d& direction,
                                     double& distance) {
    const ShipRecord* ship = agent ? agent->Ship() : nullptr;
    if (!ship || !ship->object) return nullptr;
    const Vector3d position = Widen(ship->object->position);
    for (SpaceObject* body = objmgrGetNext(nullptr); body; body = objmgrGetNext(body)) {
        if (!isBody(body)) continue;
        const double r = 2.0 * ship->radius + kBodyGrowth * body->object->radius;
        if (pointInSphere(x, Widen(body->object->position), r, position, direction, distance))
            return body;
    }
    return nullptr;
}

ShipRecord* FindShipContainingPoint(const RShipIA* agent, const Vector3d& x, Vector3d& direction,
                                    double& distance) {
    const ShipRecord* ship = agent ? agent->Ship() : nullptr;
    if (!ship || !ship->object) return nullptr;
    const Vector3d position = Widen(ship->object->position);
    for (ShipRecord* other = shipGetNext(nullptr); other; other = shipGetNext(other)) {
        if (outOfTheWay(ship, other) || other == agent->ignoreCollisions) continue;
        const double r = 2.0 * (other->radius + ship->radius);
        if (pointInSphere(x, Widen(other->object->position), r, position, direction, distance))
            return other;
    }
    return nullptr;
}

int FindPathObstacle(const RShipIA* agent, const Matrix3d& frame, double range, Vector3d& centre,
                     double& radius) {
    centre = Vector3d();
    radius = 0.0;
    const ShipRecord* ship = agent ? agent->Ship() : nullptr;
    if (!ship || !ship->object) return 0;
    const Vector3d position = Widen(ship->object->position);
    // Whether a sphere lies on the way, and how far along it.
    auto onTheWay = [&](const Vector3d& p, double r, double& along) {
        const Vector3d local = frame.TransposeTimes(p - position);
        along = local.z;
        return local.z > 0.0 && local.z <= range && local.x * local.x + local.y * local.y <= r * r;
    };
    bool found = false;
    double nearest = 0.0;
    for (SpaceObject* body = objmgrGetNext(nullptr); body; body = objmgrGetNext(body)) {
        if (!isBody(body)) continue;
        const Vector3d p = Widen(body->object->position);
        const double r = 2.0 * ship->radius + kBodyGrowth * body->object->radius;
        double along = 0.0;
        if (onTheWay(p, r, along) && (!found || along < nearest)) {
            found = true;
            nearest = along;
            centre = p;
            radius = r;
        }
    }
    const ShipRecord* avoid = agent->AvoidShip();
    const double ra = agent->avoidDistance;
    double along = 0.0;
    if (avoid && avoid->object && ra > 0.0 && onTheWay(Widen(avoid->object->position), ra, along)) {
        const Vector3d p = Widen(avoid->object->position);
        if (!found) {
            found = true;
            centre = p;
            radius = ra;
        } else {
            Vector3d towards = p - centre;
            const double d = towards.Normalize();
            if (d + std::min(radius, ra) <= std::max(radius, ra)) {
                // One holds the other: the larger encloses both.
                if (ra > radius) {
                    centre = p;
                    radius = ra;
                }
            } else if (radius + ra > d) {
                const double merged = (radius + ra + d) / 2.0;
                centre = centre + towards * (merged - radius);
                radius = merged;
            } else if (ra < radius) {
                centre = p;
                radius = ra;
            }
        }
    }
    return found ? 1 : 0;
}

namespace {

// The arrival point out of whatever covers it: out of the bodies, then out
// of the ships, at most four moves each; the unit direction u to it from
// the ship's position and its distance dG follow every move.
void moveArrivalClear(const RShipIA* agent, const Vector3d& position, double ownRadius,
                      Vector3d& arrival, Vector3d& u, double& dG) {
    Vector3d e;
    double de = 0.0;
    for (int i = 0; i < kMoveOutTries; ++i) {
        const SpaceObject* body = FindBodyContainingPoint(agent, arrival, e, de);
        if (!body) break;
        arrival = arrival +
                  e * (kBodyGrowth * body->object->radius + 2.0 * ownRadius + kMoveOutMargin - de);
        u = arrival - position;
        dG = u.Normalize();
    }
    for (int i = 0; i < kMoveOutTries; ++i) {
        const ShipRecord* other = FindShipContainingPoint(agent, arrival, e, de);
        if (!other) break;
        arrival = arrival + e * (2.0 * (other->radius + ownRadius) + kMoveOutMargin - de);
        u = arrival - position;
        dG = u.Normalize();
    }
}

// A point to steer to and the direction to face there.
struct WarpGoal {
    Vector3d point;
    Vector3d direction;
};

// The goal of this step on the way around the obstacle sphere (centre oc,
// radius rc) from `position` to `arrival` (unit direction u); `covered`
// gives how far this step reaches along a path of a length. None, with
// `covered` not asked, when no way around fits: the ship goes straight.
template <class Covered>
std::optional<WarpGoal> goalAround(const Vector3d& position, const Vector3d& arrival,
                                   const Vector3d& u, const Vector3d& oc, double rc,
                                   Covered&& covered) {
    double dS = 0.0, dGc = 0.0;
    // A ship at the obstacle's centre leaves across the way; an arrival
    // point there is taken on the ship's side.
    const Vector3d eS = unitFrom(oc, position, Vector3d::AnyPerpendicular(u), dS);
    const Vector3d eG = unitFrom(oc, arrival, eS, dGc);
    const Vector3d c = PerpendicularUnitInPlaneValue(-eS, u);
    const Vector3d n = Vector3d::Cross(-eS, c);
    bool fallback = rc >= dGc;
    Vector3d tg;
    if (!fallback) {
        tg = RotateAboutAxis(eG, n, SafeAcos(rc / dGc));
        const Vector3d fromCentre = position - oc;
        const Vector3d p = PerpendicularUnitInPlaneValue(tg, eG);
        const Vector3d halfway = oc + tg * (rc / 2.0);
        fallback = tg.Dot(fromCentre) >= rc || p.Dot(fromCentre) > 0.0 ||
                   (position - halfway).LengthSquared() <= (rc / 2.0) * (rc / 2.0);
    }
    if (fallback) return std::nullopt;
    WarpGoal goal;
    if (rc < dS) {
        // Along the tangent to the sphere, around it, along the tangent
        // to the arrival point.
        const Vector3d x1 = RotateAboutAxis(eS, n, -SafeAcos(rc / dS));
        const Vector3d x2 = RotateAboutAxis(eG, n, SafeAcos(rc / dGc));
        const Vector3d k1Point = oc + x1 * rc, k2Point = oc + x2 * rc;
        const double arc = SafeAcos(x1.Dot(x2)) * rc;
        Vector3d k1 = k1Point - position;
        const double l1 = k1.Normalize();
        Vector3d k2 = arrival - k2Point;
        const double l2 = k2.Normalize();
        const double t = covered(l1 + arc + l2);
        if (t < l1) {
            goal.point = position + k1 * t;
            goal.direction = k1;
        } else if (t < l1 + arc) {
            const Vector3d d = RotateAboutAxis(x1, n, -(t - l1) / rc);
            goal.point = oc + d * rc;
            goal.direction = RotateAboutAxis(d, n, -HALF_PI);
        } else {
            goal.point = k2Point + k2 * (t - l1 - arc);
            goal.direction = k2;
        }
    } else {
        // Inside the sphere: out along the circle of half its radius
        // through the ship and the centre, around, then to the point.
        const double alpha = SafeAcos(dS / rc);
        const Vector3d edge = RotateAboutAxis(eS, n, -alpha);
        const Vector3d q = oc + edge * (rc / 2.0);
        const double inner = alpha * rc;
        const double outer = SafeAcos(edge.Dot(tg)) * rc;
        const Vector3d tangentPoint = oc + tg * rc;
        Vector3d w = arrival - tangentPoint;
        const double lw = w.Normalize();
        const double t = covered(inner + outer + lw);
        if (t < inner) {
            const Vector3d d = RotateAboutAxis(edge, n, (inner - t) / (rc / 2.0));
            goal.point = q + d * (rc / 2.0);
            goal.direction = RotateAboutAxis(d, n, -HALF_PI);
        } else if (t < inner + outer) {
            const Vector3d d = RotateAboutAxis(edge, n, (inner - t) / rc);
            goal.point = oc + d * rc;
            goal.direction = RotateAboutAxis(d, n, -HALF_PI);
        } else {
            goal.point = tangentPoint + w * (t - inner - outer);
            goal.direction = w;
        }
    }
    return goal;
}

}  // namespace

i16 RWarpIn2::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RWarpIn2* me = Fields(self);
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    const double rate = input ? input->GetDouble(1) : 0.0;
    const double cruise = input ? input->GetDouble(2) : 0.0;
    Vector3d arrival = input ? input->GetVector3(3) : Vector3d();
    auto done = reinterpret_cast<WarpStageDone>(input ? input->GetPointer(4) : nullptr);
    const double dt = GetAITimeStep();
    if (!me || !ship || !ship->object) return kRunning;

    const Vector3d position = Widen(ship->object->position);
    const Matrix3d orientation(ship->object->orientation.m);
    const Vector3d forward = orientation.Column(2);
    const double ownRadius = ship->radius;
    const bool first = IsFirstStep(self);
    if (first) me->lastFar = position;

    Vector3d u = arrival - position;
    double dG = u.Normalize();
    if (dG > kFarFromArrival) me->lastFar = position;

    moveArrivalClear(agent, position, ownRadius, arrival, u, dG);

    Matrix3d frame = orientation;
    RotateToFace(frame, u);
    Vector3d oc;
    double rc = 0.0;
    const int obstacle = FindPathObstacle(agent, frame, dG, oc, rc);

    // The distance the profile stopping at the end of a path of this length
    // allows after this step.
    double s1 = 0.0;
    auto covered = [&](double length) {
        PositionDtFromNowForStepDown(s1, -length, dt, 0.0, cruise, rate);
        return s1 + length;
    };
    Vector3d goalPoint, goalDirection;
    auto straight = [&] {
        const double t = covered(dG);
        goalPoint = position + u * t;
        goalDirection = u;
    };

    if (!obstacle) {
        const double t = covered(dG);
        const double facing = GetYOnRamp(0.6, 0.1, 1.0, 1.0, forward.Dot(u));
        const double cut = GetYOnRamp(2000.0, facing, 5000.0, 1.0, t);
        goalPoint = position + u * (t * cut);
        goalDirection = u;
    } else if (const std::optional<WarpGoal> around =
                   goalAround(position, arrival, u, oc, rc, covered)) {
        goalPoint = around->point;
        goalDirection = around->direction;
    } else {
        straight();
    }

    if (first) {
        me->arrived = 0;
    } else if (me->arrived) {
        if (me->afterArrival > kHoldSteps && !me->ended) {
            // Before the call, which may give the ship a new order.
            me->ended = 1;
            ship->aiFlags = 0;
            if (done) done(ship);
        }
        ++me->afterArrival;
        goalPoint = position;
        goalDirection = me->heading;
    } else if (s1 >= kArrivedWithin || (me->lastFar - arrival).Dot(goalPoint - arrival) < 0.0) {
        me->heading = forward;
        me->arrived = 1;
    }

    WarpSteer(ship, goalPoint, goalDirection);
    agent->mode |= kAIModeWarpDrive;
    WriteGoalPair(output, goalPoint, goalDirection);
    return kRunning;
}

RWarpIn2::~RWarpIn2() {
    if (ended) return;
    ShipRecord* ship = stageShip(this);
    if (!ship) return;
    ship->aiFlags = 0;
    if (auto done = reinterpret_cast<WarpStageDone>(Input()->GetPointer(4))) done(ship);
    debug_printf("Callback for RWarpIn2 called for %s\n", ship->name);
}
