#include "ai/manoeuvres/hide.h"

#include <algorithm>
#include <cmath>

#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tracker.h"
#include "ai/kernel/process.h"
#include "aimath/profile.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

constexpr double kKeepFactor = 1.5;    // times the body's radius
constexpr double kShipFactor = 2.0;    // times own radius
constexpr double kKeepMargin = 200.0;  // added to the keep-away radius
constexpr double kHideMargin = 200.0;  // least margin of the hiding radius
constexpr double kHideMarginFactor = 0.05;
constexpr double kNoSideOffset = 1e-10;

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// 1 up to 1.5 rhide, 0 beyond 3 rhide, linear between.
double nearRamp(double d, double rhide) {
    if (d <= 1.5 * rhide) return 1.0;
    if (d > 3.0 * rhide) return 0.0;
    return (d - 3.0 * rhide) / (1.5 * rhide - 3.0 * rhide);
}

// The goal point and the path's direction there.
struct PathGoal {
    Vector3d g, dir;
};

// One step's plane of the three positions, with the keep-away circle about
// the other ship, the hiding circle about the body, their common tangent
// and the hold speed, from which each situation lays out its path.
struct HidePath {
    explicit HidePath(const HideInput& in);
    // The situation, 1 .. 7 (HideStep::situation).
    int Situation() const;

    Vector3d rot(const Vector3d& v, double angle) const { return RotateAboutAxis(v, n, angle); }
    double msfr(double r) const { return AIMaxSpeedForRadius(ship, r); }
    // Straight back to the hiding point (situation 1).
    PathGoal straightBack() const;
    // A point on a circle: the spoke's end, heading along the circle.
    PathGoal onCircle(const Vector3d& centre, const Vector3d& spoke, double r) const;
    // Past the arc around the escort point: the tangent leg from TE, which
    // begins at s2, then the arc around the body from s3.
    PathGoal tangentThenHide(double s, double s2, double s3) const;
    // The paths of situations 2 .. 7.
    PathGoal nearHidingPoint() const;
    PathGoal insideHidingCircle() const;
    PathGoal tangentToHidingCircle() const;
    PathGoal insideKeepAwayCircle() const;
    PathGoal tangentToKeepAwayCircle() const;

    Vector3d P, E, O;  // own position, the other ship's, the body's
    double a, a2, vtop, dt;
    const ShipRecord* ship;
    Vector3d uOE, uEP, uOP;  // O - E, P - E, P - O made Normalized
    double dOE, dEP, dOP;    // and their lengths
    Vector3d p, n;           // across uOE in the plane; the plane's normal
    double rkeep, rhide;
    Vector3d H;    // the hiding point
    double beta;   // the common tangent's turn
    Vector3d q1;   // the common tangent's direction
    Vector3d q2;   // the keep-away circle's spoke to it
    Vector3d TE;   // its point on the keep-away circle
    Vector3d mid;  // halfway from O to H
    double F;      // the hold speed
};

HidePath::HidePath(const HideInput& in)
    : P(in.p), E(in.e), O(in.o), a(in.a), a2(in.a / 2), vtop(in.vtop), dt(in.dt), ship(in.ship) {
    uOE = O - E;
    dOE = uOE.Normalize();
    uEP = P - E;
    dEP = uEP.Normalize();
    uOP = P - O;
    dOP = uOP.Normalize();
    p = PerpendicularUnitInPlaneValue(uOE, uOP);
    n = Vector3d::Cross(uOE, p);

    rkeep = kKeepFactor * in.ro + kShipFactor * in.rs + kKeepMargin;
    rhide = in.ro + kShipFactor * in.rs + std::max(kHideMargin, kHideMarginFactor * in.ro);
    H = O + uOE * rhide;
    // The other ship on the body's centre: the limit of the quotient (the
    // keep-away radius is never below the hiding radius), and no 0 / 0 for
    // a body of radius 0.
    beta = SafeAsin(dOE > 0.0 ? (rhide - rkeep) / dOE : rhide < rkeep ? -1.0 : 0.0);
    q1 = rot(uOE, beta);
    q2 = rot(p, beta);
    TE = E + q2 * rkeep;
    mid = O + uOE * (rhide / 2);

    // The hold speed: how fast the ship should still move at the end of
    // its path to keep the body between itself and the other ship.
    const Vector3d vew = Normalized(in.ve);
    const Vector3d c1 = Vector3d::Cross(vew, -uOE);
    const Vector3d c2 = Vector3d::Cross(Normalized(in.v), uOP);
    const double f1 = nearRamp(dOE, rhide);
    const double f2 = nearRamp(dOP, rhide);
    const double f3 = clamp01(2.0 * c1.Length());
    const double f4 = clamp01(2.0 * c2.Length());
    const double c21 = c2.Dot(c1);
    const double f5 = c21 > 0.0 ? std::min(1.0, 2.0 * c21) : 0.0;
    const double closing = uEP.Dot(vew);
    const double f6 = closing > 0.0 ? std::min(1.0, 4.0 * closing) : 0.0;
    F = f1 * f2 * f3 * f4 * f5 * f6 * in.ve.Length();
}

int HidePath::Situation() const {
    if ((P - O).Dot(uOE) >= rhide) return 1;
    if ((P - mid).Length() <= rhide / 2) return 2;
    if (dOP <= rhide) return 3;
    if (rkeep + dOE <= rhide || rhide + dOE <= rkeep) return 4;
    if ((P - E).Dot(q1) >= 0.0 || (P - E).Dot(q2) >= rkeep) return 4;
    if ((P - (E + q2 * (rkeep / 2))).Length() <= rkeep / 2) return 5;
    if (dEP <= rkeep) return 6;
    return 7;
}

PathGoal HidePath::straightBack() const {
    Vector3d e = H - P;
    const double d = e.Normalize();
    double x = 0.0;
    PositionDtFromNowForStepDown(x, -d, dt, F, vtop, a2);
    return {H + e * x, e};
}

PathGoal HidePath::onCircle(const Vector3d& centre, const Vector3d& spoke, double r) const {
    return {centre + spoke * r, rot(spoke, -HALF_PI)};
}

PathGoal HidePath::tangentThenHide(double s, double s2, double s3) const {
    if (s < s3) return {TE + q1 * (s - s2), q1};
    return onCircle(O, rot(q2, -((s - s3) / rhide)), rhide);
}

// Situation 2, in the circle whose diameter runs from the body's centre to
// the hiding point: along the circle through the ship that meets the axis
// at the hiding point (straight back from the axis itself).
PathGoal HidePath::nearHidingPoint() const {
    const double alpha = (P - mid).Dot(uOE);
    const double b = (P - mid).Dot(p);
    if (b < kNoSideOffset) return straightBack();
    const double hc = rhide / 2;
    const double k = (hc * hc - (b * b + alpha * alpha)) / (2 * b);
    const double R = std::sqrt(k * k + hc * hc);
    const Vector3d K = mid - p * k;
    const Vector3d rc = Normalized(P - K);
    const Vector3d gc = Normalized(H - K);
    const double x0 = -SafeAcos(rc.Dot(gc)) * R;
    double x = x0 + dt * F;
    if (msfr(R) > F) PositionDtFromNowForStepDown(x, x0, dt, F, msfr(R), a2);
    return onCircle(K, rot(gc, -(x / R)), R);
}

// Situation 3, in the hiding circle: out along the circle of half its
// radius, then around the hiding circle.
PathGoal HidePath::insideHidingCircle() const {
    const double hc = rhide / 2;
    const double th = SafeAcos(dOP / rhide);
    const Vector3d q = rot(uOP, -th);
    const Vector3d Q = O + q * hc;
    const double x0 = -rhide * th;
    const double x1 = rhide * SafeAcos(q.Dot(uOE));
    double x = x0 + dt * F;
    if (msfr(rhide) > F)
        PositionDtFromNowForRampProfile(x, x0, dt, x1, msfr(hc), msfr(rhide), F, a2, a);
    if (x >= 0.0) return onCircle(O, rot(q, -(x / rhide)), rhide);
    return onCircle(Q, rot(q, -(x / hc)), hc);
}

// Situations 4 and 5: along the ship's tangent to the hiding circle, then
// around it.
PathGoal HidePath::tangentToHidingCircle() const {
    const double thT = SafeAcos(rhide / dOP);
    const Vector3d t = rot(uOP, -thT);
    const Vector3d Tp = O + t * rhide;
    Vector3d e1 = Tp - P;
    const double L = e1.Normalize();
    const double A = rhide * SafeAcos(t.Dot(uOE));
    const double x0 = -(A + L);
    double x = x0 + dt * F;
    if (msfr(rhide) > F) PositionDtFromNowForRampProfile2(x, x0, dt, -A, F, msfr(rhide), vtop, a2);
    const double s = x - x0;
    if (s > L) return onCircle(O, rot(uOE, -(x / rhide)), rhide);
    return {P + e1 * s, e1};
}

// Situation 6, in the keep-away circle: out along the circle of half its
// radius, around the keep-away circle, along the common tangent, around
// the hiding circle.
PathGoal HidePath::insideKeepAwayCircle() const {
    const double thE = SafeAcos(dEP / rkeep);
    const Vector3d qE = rot(uEP, -thE);
    const Vector3d QE = E + qE * (rkeep / 2);
    const double arc1 = rkeep * thE;
    const double arcE = rkeep * SafeAcos(qE.Dot(q2));
    const double ltan = dOE * std::cos(beta);
    const double x0 = -arc1;
    double x = x0;
    PositionTimeDtFromNowForStepUp2x(x, x0, dt, arcE, msfr(rkeep / 2), msfr(rkeep), vtop, a);
    const double s = x - x0, s2 = arc1 + arcE, s3 = s2 + ltan;
    if (s <= arc1) return onCircle(QE, rot(qE, -(x / (rkeep / 2))), rkeep / 2);
    if (s <= s2) return onCircle(E, rot(qE, -(x / rkeep)), rkeep);
    return tangentThenHide(s, s2, s3);
}

// Situation 7, outside the keep-away circle: along the ship's tangent to
// it, around it, along the common tangent, around the hiding circle.
PathGoal HidePath::tangentToKeepAwayCircle() const {
    const double thT = SafeAcos(rkeep / dEP);
    const Vector3d tE = rot(uEP, -thT);
    const Vector3d TpE = E + tE * rkeep;
    Vector3d e1 = TpE - P;
    const double L1 = e1.Normalize();
    const double arcE = rkeep * SafeAcos(q2.Dot(tE));
    const double ltan = dOE * std::cos(beta);
    const double x0 = -L1;
    double x = x0;
    PositionDtFromNowForStepUpDown(x, x0, dt, arcE, msfr(rkeep), vtop, a2, a);
    const double s = x - x0, s2 = L1 + arcE, s3 = s2 + ltan;
    if (s < L1) return {P + e1 * s, e1};
    if (s < s2) return onCircle(E, rot(tE, -(x / rkeep)), rkeep);
    return tangentThenHide(s, s2, s3);
}

}  // namespace

HideStep HideBehindObjectStep(const HideInput& in) {
    const HidePath path(in);
    HideStep out;
    out.hidingPoint = path.H;
    out.rkeep = path.rkeep;
    out.rhide = path.rhide;
    out.situation = path.Situation();
    out.holdSpeed = path.F;

    PathGoal goal;
    switch (out.situation) {
        case 1:
            goal = path.straightBack();
            break;
        case 2:
            goal = path.nearHidingPoint();
            break;
        case 3:
            goal = path.insideHidingCircle();
            break;
        case 4:
        case 5:
            goal = path.tangentToHidingCircle();
            break;
        case 6:
            goal = path.insideKeepAwayCircle();
            break;
        default:
            goal = path.tangentToKeepAwayCircle();
            break;
    }

    const Vector3d& g = goal.g;
    const Vector3d& dir = goal.dir;
    out.goalPoint = g;
    out.pathDirection = dir;
    // Near the goal the ship keeps its heading, turning towards the path
    // only as the goal draws away.
    const double t = std::max(0.005 * (g - path.H).Length(), 0.2 * (g - path.P).Length());
    if (t < 0.5)
        out.goalDirection = in.forward;
    else if (t >= 1.0)
        out.goalDirection = dir;
    else
        out.goalDirection = RotateTowardsByFraction(in.forward, dir, 2.0 * (t - 0.5));
    return out;
}

i16 RHideFromShipBehindObject::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* from = LeafShip(input, 1);
    SpaceObject* object = LeafObject(input, 2);
    if (!ship || !from || !object || !ship->object || !object->object) return kRunning;
    RShipIA* agent = GetShipAI(ship);
    if (IsFirstStep(self)) agent->SetAttackObject(object);

    const Object3D* own = ship->object;
    const Matrix3d m(own->orientation.m);
    RTargetTracker* tracker = agent->GetTracker(from);
    HideInput in;
    in.p = Vector3d(own->position.x, own->position.y, own->position.z);
    in.v = m * Vector3d(&own->localVelocity.x);
    in.forward = m.Column(2);
    in.e = tracker->GetPosition();
    in.ve = tracker->GetOrientation() * tracker->GetVelocity();
    const Object3D* body = object->object;
    in.o = Vector3d(body->position.x, body->position.y, body->position.z);
    in.ro = body->radius;
    in.rs = ship->radius;
    in.a = ship->maxAcceleration[2];
    in.vtop = AIShipTopSpeed(ship);
    in.dt = GetAITimeStep();
    in.ship = ship;
    const HideStep step = HideBehindObjectStep(in);
    WriteGoalPair(output, step.goalPoint, step.goalDirection);
    return kRunning;
}

RHideFromShipBehindObject::~RHideFromShipBehindObject() {
    // The agent that ran the process, never a new one: this may run while
    // that agent itself is being released.
    if (!Reactor()) return;
    if (auto* agent = dynamic_cast<RShipIA*>(GetIA())) agent->SetAttackObject(nullptr);
}
