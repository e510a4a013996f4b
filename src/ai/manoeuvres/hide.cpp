#include "ai/manoeuvres/hide.h"

#include <algorithm>
#include <cmath>

#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tracker.h"
#include "ai/kernel/process.h"
#include "ai/math/profile.h"
#include "ai/math/rotation.h"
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

Vector3d unit(Vector3d v) {
    v.Normalize();
    return v;
}

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// 1 up to 1.5 rhide, 0 beyond 3 rhide, linear between.
double nearRamp(double d, double rhide) {
    if (d <= 1.5 * rhide) return 1.0;
    if (d > 3.0 * rhide) return 0.0;
    return (d - 3.0 * rhide) / (1.5 * rhide - 3.0 * rhide);
}

}  // namespace

HideStep HideBehindObjectStep(const HideInput& in) {
    const Vector3d& P = in.p;
    const Vector3d& E = in.e;
    const Vector3d& O = in.o;
    const double a = in.a, a2 = in.a / 2, vtop = in.vtop, dt = in.dt;
    auto msfr = [&](double r) { return AIMaxSpeedForRadius(in.ship, r); };

    Vector3d uOE = O - E;
    const double dOE = uOE.Normalize();
    Vector3d uEP = P - E;
    const double dEP = uEP.Normalize();
    Vector3d uOP = P - O;
    const double dOP = uOP.Normalize();
    const Vector3d p = PerpendicularUnitInPlaneValue(uOE, uOP);
    const Vector3d n = Vector3d::Cross(uOE, p);
    auto rot = [&](const Vector3d& v, double angle) { return RotateAboutAxis(v, n, angle); };

    const double rkeep = kKeepFactor * in.ro + kShipFactor * in.rs + kKeepMargin;
    const double rhide =
        in.ro + kShipFactor * in.rs + std::max(kHideMargin, kHideMarginFactor * in.ro);
    const Vector3d H = O + uOE * rhide;
    // The other ship on the body's centre: the limit of the quotient (the
    // keep-away radius is never below the hiding radius), and no 0 / 0 for
    // a body of radius 0.
    const double beta = SafeAsin(dOE > 0.0 ? (rhide - rkeep) / dOE : rhide < rkeep ? -1.0 : 0.0);
    const Vector3d q1 = rot(uOE, beta);
    const Vector3d q2 = rot(p, beta);
    const Vector3d TE = E + q2 * rkeep;

    HideStep out;
    out.hidingPoint = H;
    out.rkeep = rkeep;
    out.rhide = rhide;

    const Vector3d mid = O + uOE * (rhide / 2);
    int situation;
    if ((P - O).Dot(uOE) >= rhide)
        situation = 1;
    else if ((P - mid).Length() <= rhide / 2)
        situation = 2;
    else if (dOP <= rhide)
        situation = 3;
    else if (rkeep + dOE <= rhide || rhide + dOE <= rkeep)
        situation = 4;
    else if ((P - E).Dot(q1) >= 0.0 || (P - E).Dot(q2) >= rkeep)
        situation = 4;
    else if ((P - (E + q2 * (rkeep / 2))).Length() <= rkeep / 2)
        situation = 5;
    else if (dEP <= rkeep)
        situation = 6;
    else
        situation = 7;
    out.situation = situation;

    // The hold speed: how fast the ship should still move at the end of
    // its path to keep the body between itself and the other ship.
    const Vector3d vew = unit(in.ve);
    const Vector3d c1 = Vector3d::Cross(vew, -uOE);
    const Vector3d c2 = Vector3d::Cross(unit(in.v), uOP);
    const double f1 = nearRamp(dOE, rhide);
    const double f2 = nearRamp(dOP, rhide);
    const double f3 = clamp01(2.0 * c1.Length());
    const double f4 = clamp01(2.0 * c2.Length());
    const double c21 = c2.Dot(c1);
    const double f5 = c21 > 0.0 ? std::min(1.0, 2.0 * c21) : 0.0;
    const double closing = uEP.Dot(vew);
    const double f6 = closing > 0.0 ? std::min(1.0, 4.0 * closing) : 0.0;
    const double F = f1 * f2 * f3 * f4 * f5 * f6 * in.ve.Length();
    out.holdSpeed = F;

    Vector3d g, dir;
    auto straightBack = [&] {
        Vector3d e = H - P;
        const double d = e.Normalize();
        double x = 0.0;
        PositionDtFromNowForStepDown(x, -d, dt, F, vtop, a2);
        g = H + e * x;
        dir = e;
    };
    // A point on a circle: the spoke's end, heading along the circle.
    auto onCircle = [&](const Vector3d& centre, const Vector3d& spoke, double r) {
        g = centre + spoke * r;
        dir = rot(spoke, -HALF_PI);
    };
    // Past the arc around the escort point: the tangent leg from TE, which
    // begins at s2, then the arc around the body from s3.
    auto tangentThenHide = [&](double s, double s2, double s3) {
        if (s < s3) {
            g = TE + q1 * (s - s2);
            dir = q1;
        } else {
            onCircle(O, rot(q2, -((s - s3) / rhide)), rhide);
        }
    };
    switch (situation) {
        case 1:
            straightBack();
            break;
        case 2: {
            const double alpha = (P - mid).Dot(uOE);
            const double b = (P - mid).Dot(p);
            if (b < kNoSideOffset) {
                straightBack();
                break;
            }
            const double hc = rhide / 2;
            const double k = (hc * hc - (b * b + alpha * alpha)) / (2 * b);
            const double R = std::sqrt(k * k + hc * hc);
            const Vector3d K = mid - p * k;
            const Vector3d rc = unit(P - K);
            const Vector3d gc = unit(H - K);
            const double x0 = -SafeAcos(rc.Dot(gc)) * R;
            double x = x0 + dt * F;
            if (msfr(R) > F) PositionDtFromNowForStepDown(x, x0, dt, F, msfr(R), a2);
            onCircle(K, rot(gc, -(x / R)), R);
            break;
        }
        case 3: {
            const double hc = rhide / 2;
            const double th = SafeAcos(dOP / rhide);
            const Vector3d q = rot(uOP, -th);
            const Vector3d Q = O + q * hc;
            const double x0 = -rhide * th;
            const double x1 = rhide * SafeAcos(q.Dot(uOE));
            double x = x0 + dt * F;
            if (msfr(rhide) > F)
                PositionDtFromNowForRampProfile(x, x0, dt, x1, msfr(hc), msfr(rhide), F, a2, a);
            if (x >= 0.0)
                onCircle(O, rot(q, -(x / rhide)), rhide);
            else
                onCircle(Q, rot(q, -(x / hc)), hc);
            break;
        }
        case 4:
        case 5: {
            const double thT = SafeAcos(rhide / dOP);
            const Vector3d t = rot(uOP, -thT);
            const Vector3d Tp = O + t * rhide;
            Vector3d e1 = Tp - P;
            const double L = e1.Normalize();
            const double A = rhide * SafeAcos(t.Dot(uOE));
            const double x0 = -(A + L);
            double x = x0 + dt * F;
            if (msfr(rhide) > F)
                PositionDtFromNowForRampProfile2(x, x0, dt, -A, F, msfr(rhide), vtop, a2);
            const double s = x - x0;
            if (s > L) {
                onCircle(O, rot(uOE, -(x / rhide)), rhide);
            } else {
                g = P + e1 * s;
                dir = e1;
            }
            break;
        }
        case 6: {
            const double thE = SafeAcos(dEP / rkeep);
            const Vector3d qE = rot(uEP, -thE);
            const Vector3d QE = E + qE * (rkeep / 2);
            const double arc1 = rkeep * thE;
            const double arcE = rkeep * SafeAcos(qE.Dot(q2));
            const double ltan = dOE * std::cos(beta);
            const double x0 = -arc1;
            double x = x0;
            PositionTimeDtFromNowForStepUp2x(x, x0, dt, arcE, msfr(rkeep / 2), msfr(rkeep), vtop,
                                             a);
            const double s = x - x0, s2 = arc1 + arcE, s3 = s2 + ltan;
            if (s <= arc1)
                onCircle(QE, rot(qE, -(x / (rkeep / 2))), rkeep / 2);
            else if (s <= s2)
                onCircle(E, rot(qE, -(x / rkeep)), rkeep);
            else
                tangentThenHide(s, s2, s3);
            break;
        }
        default: {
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
            if (s < L1) {
                g = P + e1 * s;
                dir = e1;
            } else if (s < s2) {
                onCircle(E, rot(tE, -(x / rkeep)), rkeep);
            } else {
                tangentThenHide(s, s2, s3);
            }
            break;
        }
    }

    out.goalPoint = g;
    out.pathDirection = dir;
    // Near the goal the ship keeps its heading, turning towards the path
    // only as the goal draws away.
    const double t = std::max(0.005 * (g - H).Length(), 0.2 * (g - P).Length());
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
