#include "ai/manoeuvres/camerafollow.h"

#include <algorithm>
#include <cmath>

#include "ai/flight/controller.h"
#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tracker.h"
#include "aimath/profile.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"

namespace {

// RCameraFollow2's opening steps on the exact point, and its caps.
constexpr u32 kExactSteps = 3;
constexpr double kLeastSpeedCap = 800.0;
constexpr double kCapShare = 1.2;
constexpr double kTurnCapShare = 1.1;
constexpr double kLeastCloseSpeed = 1.0;
// LimitCameraMotion lets the turn rate reach 1.5 times its cap.
constexpr double kTurnHeadroom = 1.5;
// The circle through the followed ship, the goal and a camera whose offset
// from the segment between the two is beta bulges at most beta from that
// segment: below this share of the distance the camera flies straight
// (at 0 the circle's centre would be a division by zero).
constexpr double kFlatCircle = 1e-6;

double stepDown(double x0, double dt, double vhigh, double rate) {
    double x = 0.0;
    PositionDtFromNowForStepDown(x, x0, dt, 0.0, vhigh, rate);
    return x;
}

// v limited to lo..hi; when the band is empty (the previous value is
// beyond its cap by more than one step's change) the end that is the
// previous value brought one step's change towards the cap.
double limitStep(double v, double previous, double lo, double hi) {
    if (hi > lo) return std::clamp(v, lo, hi);
    return previous > 0.0 ? lo : hi;
}

// The new point of RCameraFollow: where the camera at p flies this step
// towards g, at distance d from the followed ship at t, the angle off its
// tail b; n is the axis of the plane of the manoeuvre.
Vector3d followPoint(const ShipRecord* camera, const Vector3d& p, const Vector3d& t,
                     const Vector3d& b, double d, double angle, double dt) {
    const double a = camera->maxAcceleration[2];
    const double halfRate = 0.5 * a;
    const double top = AIShipTopSpeed(camera);
    Vector3d u = p - t;
    const double r = u.Normalize();
    const Vector3d side = PerpendicularUnitInPlaneValue(b, u);
    const Vector3d n = Vector3d::Cross(side, b);
    auto rot = [&n](const Vector3d& v, double by) { return RotateAboutAxis(v, n, by); };
    const double c = std::cos(angle);
    const Vector3d w = b * c + side * std::sin(angle);
    const Vector3d g = t + w * d;

    auto direct = [&] {
        Vector3d e = g - p;
        const double length = e.Normalize();
        return g + e * stepDown(-length, dt, top, halfRate);
    };
    if (u.Dot(b) > c || r * u.Dot(w) >= d) return direct();

    if (r >= d) {
        // Along the tangent to the sphere of radius d, then on the sphere.
        const Vector3d tangent = rot(u, SafeAcos(d / r));
        Vector3d e1 = t + tangent * d - p;
        const double l = e1.Normalize();
        const double arc = (SafeAcos(tangent.Dot(b)) - angle) * d;
        const double x0 = -(arc + l);
        double x = 0.0;
        PositionDtFromNowForRampProfile2(x, x0, dt, -arc, 0.0, AIMaxSpeedForRadius(camera, d), top,
                                         halfRate);
        const double s = x - x0;
        return s > l ? t + rot(w, x / d) * d : p + e1 * s;
    }

    const double half = d / 2.0;
    const Vector3d h = t + w * half;
    if ((p - h).Length() >= half) {
        // Out along the circle of radius d/2 through the followed ship and
        // the camera, joining the sphere at its far point.
        const double th = std::acos(r / d);
        const Vector3d q = rot(u, th);
        const Vector3d centre = t + q * half;
        const double psi = SafeAcos(q.Dot(b));
        double x = 0.0;
        PositionDtFromNowForRampProfile(x, -th * d, dt, (psi - angle) * d,
                                        AIMaxSpeedForRadius(camera, half),
                                        AIMaxSpeedForRadius(camera, d), 0.0, halfRate, a);
        return x >= 0.0 ? t + rot(q, x / d) * d : centre + rot(q, x / half) * half;
    }

    // Along the circle through the followed ship, the goal and the camera.
    const Vector3d wp = rot(w, -HALF_PI);
    const Vector3d mid = (t + g) * 0.5;
    const double alpha = (p - mid).Dot(w);
    const double beta = (p - mid).Dot(wp);
    if (std::fabs(beta) <= kFlatCircle * d) return direct();
    const double k = (half * half - (alpha * alpha + beta * beta)) / (2.0 * beta);
    const Vector3d centre = mid - wp * k;
    const double radius = std::sqrt(k * k + half * half);
    const Vector3d rc = Normalized(p - centre);
    const Vector3d gc = Normalized(g - centre);
    const double length = SafeAcos(rc.Dot(gc)) * radius;
    const double x = stepDown(-length, dt, AIMaxSpeedForRadius(camera, radius), halfRate);
    const double s = x + length;
    return s < length ? centre + rot(rc, s / radius) * radius : g + rot(gc, HALF_PI) * x;
}

}  // namespace

double Max3(double a, double b, double c) {
    double m = a;
    if (b > m) m = b;
    if (c > m) m = c;
    return m;
}

i16 RCameraFollow::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    ShipRecord* camera = LeafShip(input, 0);
    ShipRecord* followed = LeafShip(input, 1);
    if (!camera || !camera->object || !followed) return kRunning;
    const double d = input->GetDouble(2);
    const double angle = input->GetDouble(3);
    const double dt = GetAITimeStep();

    RTargetTracker* tracker = GetShipAI(camera)->GetTracker(followed);
    const Vector3d t = tracker->GetPosition();
    const Vector3d tail = -tracker->GetOrientation().Column(2);
    const Vector3d point =
        followPoint(camera, Widen(camera->object->position), t, tail, d, angle, dt);
    WriteGoalPair(output, point, Normalized(t - point));
    return kRunning;
}

i16 RCameraFollow2::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RCameraFollow2* me = Fields(self);
    ShipRecord* camera = LeafShip(input, 0);
    ShipRecord* followed = LeafShip(input, 1);
    if (!me || !camera || !camera->object || !followed) return kRunning;
    const Vector3d offset(input->GetDouble(2), input->GetDouble(3), input->GetDouble(4));
    const double dt = GetAITimeStep();
    const Vector3d p = Widen(camera->object->position);

    const double speedCap = std::max(kLeastSpeedCap, kCapShare * AIShipTopSpeed(followed));
    const double accelCap = kCapShare * followed->maxAcceleration[2];
    const double turnCap =
        kTurnCapShare * Max3(followed->maxAngularVelocity[0], followed->maxAngularVelocity[1],
                             followed->maxAngularVelocity[2]);
    const double turnAccel = followed->maxAngularAcceleration[0];

    RTargetTracker* tracker = GetShipAI(camera)->GetTracker(followed);
    const Vector3d t = tracker->GetPosition();
    const Matrix3d m = tracker->GetOrientation();
    const Vector3d velocity = m * tracker->GetVelocity();
    const Vector3d g = t + m * offset;

    if (me->openingSteps < kExactSteps) {
        ++me->openingSteps;
        WriteGoalPair(output, g, Normalized(t - g));
        return kRunning;
    }

    // Carried along with the followed ship, then closing on the point.
    const Vector3d carried = p + velocity * dt;
    Vector3d e = g - carried;
    const double dist = e.Normalize();
    const double closing = std::max(kLeastCloseSpeed, speedCap - e.Dot(velocity));
    const Vector3d desired = carried + e * (stepDown(-dist, dt, closing, accelCap) + dist);
    Vector3d look = Normalized(t - desired);
    if (look.EqualsScalar(0.0)) look = Matrix3d(camera->object->orientation.m).Column(2);

    Vector3d position, direction;
    LimitCameraMotion(camera, speedCap, accelCap, turnCap, turnAccel, dt, desired, look, position,
                      direction);
    WriteGoalPair(output, position, direction);
    return kRunning;
}

void LimitCameraMotion(const ShipRecord* camera, double speedCap, double accelCap, double turnCap,
                       double turnAccel, double dt, const Vector3d& desiredPoint,
                       const Vector3d& desiredDirection, Vector3d& position, Vector3d& direction) {
    direction = desiredDirection;
    if (!camera || !camera->object) {
        position = desiredPoint;
        return;
    }
    const Vector3d x = Widen(camera->object->position);
    const Vector3d h1 = Widen(camera->historyPosition[1]);
    const Vector3d h2 = Widen(camera->historyPosition[0]);
    const double lastStep = camera->historyDelta[1] * 0.001;

    Vector3d m = x - h1;
    const double len = m.Normalize();
    // The turn rate of the last step, from the two steps before.
    Vector3d previousRate;
    Vector3d m0 = h1 - h2;
    if (len != 0.0 && m0.Normalize() != 0.0) {
        const Vector3d c0 = Vector3d::Cross(m0, m);
        if (c0.AnyDiffers(0.0)) previousRate = Normalized(c0) * (SafeAcos(m0.Dot(m)) / lastStep);
    }

    const double rateCap = kTurnHeadroom * turnCap;
    Vector3d q = desiredPoint - x;
    const double qd = q.Normalize();
    Vector3d wanted;
    if (len != 0.0 && qd != 0.0) {
        Vector3d reachable;
        LimitGoalDirection(m, q, dt, rateCap, turnAccel, reachable);
        const Vector3d c1 = Vector3d::Cross(m, reachable);
        if (c1.AnyDiffers(0.0)) wanted = Normalized(c1) * (SafeAcos(m.Dot(reachable)) / dt);
    }
    Vector3d rate;
    for (int i = 0; i < 3; ++i) {
        const double hi = std::min(rateCap, previousRate[i] + turnAccel * dt);
        const double lo = std::max(-rateCap, previousRate[i] - turnAccel * dt);
        rate[i] = limitStep(wanted[i], previousRate[i], lo, hi);
    }

    Vector3d motion = m;
    if (len == 0.0)
        motion = q;
    else if (rate.AnyDiffers(0.0))
        motion = RotateAboutAxis(m, Normalized(rate), rate.Length() * dt);

    const double wantedSpeed = (desiredPoint - x).Dot(motion) / dt;
    const double speed = ((x - h1) / lastStep).Length();
    const double hi = std::min(speedCap, speed + accelCap * dt);
    const double lo = std::max(-speedCap, speed - accelCap * dt);
    position = x + motion * (limitStep(wantedSpeed, speed, lo, hi) * dt);
}
