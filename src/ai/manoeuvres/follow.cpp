/*
 * Plans one step of a formation flight from the follower's position and its tracker's view of the
 * leader. The routine checks the leader, then hands plain positions to FollowPatternStep, which
 * keeps nothing between calls: it picks an approach, asks a speed profile how far along the path
 * the ship gets in dt, and turns that distance back into a point and a heading. The heading is
 * blended last, whichever approach was taken.
 */
#include "ai/manoeuvres/follow.h"

#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tracker.h"
#include "aimath/profile.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/core/ship.h"

namespace {

constexpr double kNearHeading = 0.05;  // times the follower's radius
constexpr double kFarHeading = 0.2;

// Compares addresses only, so a pointer to something other than a ship is never read through.
bool inShipList(const void* pointer) {
    for (ShipRecord* ship = shipGetNext(nullptr); ship; ship = shipGetNext(ship))
        if (ship == pointer) return true;
    return false;
}

}  // namespace

FollowStep FollowPatternStep(const ShipRecord* ship, const Vector3d& s,
                             const Vector3d& leaderPosition, const Matrix3d& leader,
                             const Vector3d& offset, double dt) {
    const Vector3d& lp = leaderPosition;
    const double v = AIShipTopSpeed(ship);
    const double a = ship->maxAcceleration[2];
    const double radius = ship->radius;

    const Vector3d t = lp + leader * offset;
    Vector3d u = t - lp;
    const double r = u.Normalize();
    Vector3d w = s - t;
    const double dT = w.Normalize();
    Vector3d e = lp - s;
    const double dL = e.Normalize();
    const Vector3d z = (t + lp) * 0.5;

    FollowStep out{};
    // A zero offset gives r = 0 and a zero u, so it lands here and never reaches the divisions by
    // r below.
    if (u.Dot(w) >= 0.0 || (s - z).LengthSquared() <= (r / 2) * (r / 2)) {
        out.approach = FollowApproach::Direct;
        const Vector3d dir = -w;
        double s1 = 0.0;
        // Path coordinates are negative before T and 0 at T: with dT = 500 and s1 = -480 the goal
        // lies 20 ahead.
        PositionDtFromNowForStepDown(s1, -dT, dt, 0.0, v, a / 2);
        out.goalPoint = s + dir * (s1 + dT);
        out.goalDirection = dir;
    } else {
        const Vector3d a1 = -e;
        const Vector3d b1 = -w;
        const Vector3d c1 = PerpendicularUnitInPlaneValue(a1, b1);
        // A positive turn about n goes from the follower's side round towards T; the rotations
        // about n below rely on that sign.
        const Vector3d n = Vector3d::Cross(a1, c1);
        if (dL > r) {
            out.approach = FollowApproach::Tangent;
            // The leader, the follower and the tangent point form a right triangle: r = 300 and dL
            // = 600 put the tangent point 60 degrees round from the follower.
            const Vector3d x1 = RotateTowardsByAngle(a1, c1, SafeAcos(r / dL));
            const Vector3d kp = lp + x1 * r;
            Vector3d k = kp - s;
            const double l = k.Normalize();
            const double arc = SafeAcos(u.Dot(x1)) * r;
            const double varc = AIMaxSpeedForRadius(ship, r);
            double s1 = 0.0;
            PositionDtFromNowForRampProfile2(s1, -(arc + l), dt, -arc, 0.0, varc, v, a / 2);
            if (s1 <= -arc) {
                out.goalPoint = s + k * (s1 + arc + l);
                out.goalDirection = k;
            } else {
                const double theta = s1 < 0.0 ? (s1 + arc) / r : arc / r;
                const Vector3d wp = RotateAboutAxis(x1, n, theta);
                out.goalPoint = lp + wp * r;
                out.goalDirection = RotateAboutAxis(wp, n, HALF_PI);
            }
        } else {
            out.approach = FollowApproach::InnerCircle;
            const double alpha = SafeAcos(dL / r);
            const double beta = SafeAcos(a1.Dot(u));
            const Vector3d f = RotateAboutAxis(a1, n, alpha);
            const Vector3d q = lp + f * (r / 2);
            // Positive because the follower is outside the sphere on the leader-T diameter, where
            // dL > r cos(beta) and so alpha < beta.
            const double outer = (beta - alpha) * r;
            const double vin = AIMaxSpeedForRadius(ship, r / 2);
            const double vout = AIMaxSpeedForRadius(ship, r);
            double s1 = 0.0;
            // The inner leg turns 2 * alpha about q at radius r / 2, so its length is alpha * r;
            // with dL = r / 2 that is 120 degrees, about 1.05 r. The two arcs join at 0.
            PositionDtFromNowForRampProfile(s1, -alpha * r, dt, outer, vin, vout, 0.0, a / 2, a);
            if (s1 < 0.0) {
                const double phi = (s1 + alpha * r) / (r / 2);
                Vector3d qs = s - q;
                qs.Normalize();
                const Vector3d d = RotateAboutAxis(qs, n, phi);
                out.goalPoint = q + d * (r / 2);
                out.goalDirection = RotateAboutAxis(d, n, HALF_PI);
            } else if (s1 < outer) {
                const Vector3d d = RotateAboutAxis(f, n, s1 / r);
                out.goalPoint = lp + d * r;
                out.goalDirection = RotateAboutAxis(d, n, HALF_PI);
            } else {
                const Vector3d tangent = RotateAboutAxis(u, n, HALF_PI);
                out.goalPoint = t + tangent * (s1 - outer);
                out.goalDirection = tangent;
            }
        }
    }

    const double nearDistance = kNearHeading * radius;
    const double farDistance = kFarHeading * radius;
    const Vector3d forward = leader.Column(2);
    // Close to T the path direction hangs on a tiny difference of positions, so the leader's axis
    // takes over: with radius 100, dT = 12.5 gives (12.5 - 5) / (20 - 5) = 0.5, halfway.
    if (dT < nearDistance) {
        out.goalDirection = forward;
    } else if (dT < farDistance) {
        out.goalDirection = RotateTowardsByFraction(
            forward, out.goalDirection, (dT - nearDistance) / (farDistance - nearDistance));
    }
    return out;
}

i16 RFollowPattern::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    ShipRecord* ship = LeafShip(input, 0);
    if (!ship || !ship->object) return kRunning;
    // The tracker reads fields only a ship has: a space object (or nothing)
    // as the leader cannot be followed.
    ShipRecord* leader = LeafShip(input, 1);
    // The list test must stay ahead of the read of leader->object, which is a ship's field.
    if (!leader || !inShipList(leader) || !leader->object) {
        debug_printf("RFollowPattern: the leader is not a ship\n");
        return kFailed;
    }
    RTargetTracker* tracker = GetShipAI(ship)->GetTracker(leader);
    const Point3D& p = ship->object->position;
    const FollowStep step =
        FollowPatternStep(ship, Vector3d(p.x, p.y, p.z), tracker->GetPosition(),
                          tracker->GetOrientation(), input->GetVector3(2), GetAITimeStep());
    WriteGoalPair(output, step.goalPoint, step.goalDirection);
    return kRunning;
}
