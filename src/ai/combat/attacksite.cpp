#include "ai/combat/attacksite.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ai/combat/cloaking.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tracker.h"
#include "ai/kernel/agent.h"
#include "ai/manoeuvres/behind.h"
#include "ai/manoeuvres/stopface.h"
#include "aimath/profile.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/control/cloak.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

// The time to the site while there is no estimate.
constexpr double kNoEstimate = 1e30;
// The crawl at and after the site, and the path left within which a
// cloaked ship is asked to show itself.
constexpr double kSiteCrawl = 0.75;
constexpr double kUncloakPath = 3500.0;
// Station keeping: the least speed cap, the ramp of the least lead
// (share of the target's step by its speed), the share of the distance
// that ends it at difficulty 0.
constexpr double kLeastStationSpeed = 10.0;
constexpr double kSlowTarget = 100.0, kSlowLead = 0.8;
constexpr double kFastTarget = 300.0, kFastLead = 0.3;
constexpr double kStationEnd = 0.65;

// The ship and the target with their 3D objects, and at least `outputs`
// outputs; told on the debug channel otherwise.
bool usable(const RRSVarList* input, const RRSVarList* output, int outputs, const char* name,
            ShipRecord*& ship, ShipRecord*& target) {
    ship = LeafShip(input, 0);
    target = LeafShip(input, 1);
    if (!ship || !ship->object || !target || !target->object) {
        debug_printf("%s: no ship or no target\n", name);
        return false;
    }
    if (!output || output->Count() < outputs) {
        debug_printf("%s: fewer than %d outputs\n", name, outputs);
        return false;
    }
    return true;
}

// The site and its circle as the ship sees them this step.
struct SiteGeometry {
    Vector3d P;        // the ship
    Vector3d s;        // the site direction, world axes
    Vector3d site;     // S0
    Vector3d q, k;     // the circle's plane: q square to s towards the ship, k = q x s
    Vector3d Q;        // the circle's centre
    double R = 0.0;    // its radius
    Vector3d e;        // unit(P - Q)
    double rho = 0.0;  // |P - Q|
    double vR = 0.0;   // the circle's turning speed
    bool outside = false;
    Vector3d rr;       // radius vector where the ship joins the circle
    double phi = 0.0;  // its angle
    // Outside: the line to the tangent point.
    Vector3d dirL;
    double L = 0.0;
    // Inside: the joining circle's turn and centre.
    double b = 0.0;
    Vector3d Q2;

    double angleOf(const Vector3d& v) const { return std::atan2(v.Dot(s), v.Dot(q)); }
    // The goal at angle `turn` past rr on the circle of radius r about c.
    void onCircle(const Vector3d& c, double r, double turn, Vector3d& goal,
                  Vector3d& direction) const {
        const Vector3d radius = RotateAboutAxis(rr, k, turn);
        goal = c + radius * r;
        direction = Vector3d::Cross(k, radius);
    }
    // Whether the goal has passed the site, the angle wrapping there.
    bool passed(const Vector3d& goal) const { return angleOf(goal - Q) < angleOf(e); }
};

// Works out the site geometry; false (told on the debug channel) for a
// site direction that is not a point or is zero, or a radius that is not
// positive.
bool siteGeometry(const RRSVarList* input, ShipRecord* ship, ShipRecord* target, const char* name,
                  SiteGeometry& g) {
    const RRSVar* direction = input->Var(4);
    Vector3d local = input->GetVector3(4);
    const double a = input->GetDouble(2);
    g.R = input->GetDouble(3);
    if (!direction || direction->tag != kVarPoint || local.Normalize() == 0.0 || !(g.R > 0.0)) {
        debug_printf("%s: no attack site (direction not a point or radius %g)\n", name, g.R);
        return false;
    }
    RTargetTracker* tracker = GetShipAI(ship)->GetTracker(target);
    const Vector3d T = tracker->GetPosition();
    g.P = Widen(ship->object->position);
    g.s = tracker->GetOrientation() * local;
    g.site = T + g.s * a;
    g.q = PerpendicularUnitInPlaneValue(g.s, g.P - T);
    g.k = Vector3d::Cross(g.q, g.s);
    g.Q = g.site + g.q * g.R;
    g.e = g.P - g.Q;
    g.rho = g.e.Normalize();
    g.vR = AIMaxSpeedForRadius(ship, g.R);
    g.outside = g.rho >= g.R;
    if (g.outside) {
        g.rr = RotateAboutAxis(g.e, g.k, SafeAcos(g.R / g.rho));
        g.dirL = g.Q + g.rr * g.R - g.P;
        g.L = g.dirL.Normalize();
    } else {
        g.b = SafeAcos(g.rho / g.R);
        g.rr = RotateAboutAxis(g.e, g.k, g.b);
        g.Q2 = g.Q + g.rr * (g.R / 2.0);
    }
    g.phi = g.angleOf(g.rr);
    return true;
}

}  // namespace

i16 RFlyToAttackSite::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RFlyToAttackSite* me = Fields(self);
    ShipRecord *ship, *target;
    if (!me) {
        debug_printf("%s: not a process of its class\n", kName);
        return kFailed;
    }
    SiteGeometry g;
    if (!usable(input, output, 3, kName, ship, target) ||
        !siteGeometry(input, ship, target, kName, g))
        return kFailed;
    const double dt = GetAITimeStep();
    const double top = AIShipTopSpeed(ship);
    const double aMax = ship->maxAcceleration[2];
    const double aHalf = 0.5 * aMax;
    const double R = g.R;
    // The arc from the joining point to the exit point at 3 pi / 2.
    const double hold = (1.5 * std::numbers::pi - g.phi) * R;

    double x1 = 0.0;
    double toSite = 0.0;
    if (g.outside) {
        PositionDtFromNowForStepUpDown(x1, -g.L, dt, hold, g.vR, top, aHalf, aMax);
        toSite = (std::numbers::pi - g.phi) * R + g.L;
    } else {
        // At the circle's turning speed along the joining circle.
        x1 = dt * g.vR - R * g.b;
        toSite = std::max(0.0, (std::numbers::pi - g.phi) * R + R * g.b);
    }
    Vector3d goal, direction;
    const bool joining = g.outside ? x1 <= 0.0 : x1 < 0.0;
    if (joining && g.outside) {
        goal = g.P + g.dirL * (x1 + g.L);
        direction = g.dirL;
    } else if (joining) {
        g.onCircle(g.Q2, R / 2.0, x1 / (R / 2.0), goal, direction);
    } else if (x1 < hold) {
        g.onCircle(g.Q, R, x1 / R, goal, direction);
    } else {
        // The exit leg from 3 pi / 2, along q.
        goal = g.Q - g.s * R + g.q * (x1 - hold);
        direction = g.q;
    }
    output->SetPoint(0, goal);
    output->SetPoint(1, direction);

    me->Add(toSite, dt);
    double time = kNoEstimate;  // TimeToZero gives 1e30 when it has no answer
    me->TimeToZero(time);
    output->SetDouble(2, time);
    return g.passed(goal) ? kSucceeded : kRunning;
}

i16 RStickToAttackSite::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    ShipRecord *ship, *target;
    SiteGeometry g;
    if (!usable(input, output, 2, kName, ship, target) ||
        !siteGeometry(input, ship, target, kName, g))
        return kFailed;
    const double dt = GetAITimeStep();
    const double top = AIShipTopSpeed(ship);
    const double aHalf = 0.5 * ship->maxAcceleration[2];
    const double R = g.R;
    const double arc = (std::numbers::pi - g.phi) * R;  // from the joining point to the site
    const bool cloak = shipHasCloak(ship);

    double x1 = 0.0;
    Vector3d goal, direction;
    bool beforeArc = false;
    if (g.outside) {
        const double total = g.L + arc;
        if (total <= kUncloakPath && cloak) SetUncloakWanted(GetShipAI(ship));
        PositionDtFromNowForRampProfile2(x1, -total, dt, -arc, kSiteCrawl, g.vR, top, aHalf);
        beforeArc = x1 <= -arc;
        if (beforeArc) {
            goal = g.P + g.dirL * (x1 + total);
            direction = g.dirL;
        }
    } else {
        if (cloak) SetUncloakWanted(GetShipAI(ship));
        PositionDtFromNowForStepDown(x1, -(R * g.b + arc), dt, 0.0, g.vR, aHalf);
        beforeArc = x1 < -arc;
        if (beforeArc) g.onCircle(g.Q2, R / 2.0, (arc + x1) / (R / 2.0), goal, direction);
    }
    if (!beforeArc) {
        if (x1 < 0.0) {
            g.onCircle(g.Q, R, (arc + x1) / R, goal, direction);
        } else {
            // On along the site line towards the target.
            goal = g.site - g.s * x1;
            direction = -g.s;
        }
    }
    output->SetPoint(0, goal);
    output->SetPoint(1, direction);
    return g.passed(goal) ? kSucceeded : kRunning;
}

i16 RStickToTargetShip::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    ShipRecord *ship, *target;
    if (!usable(input, output, 2, kName, ship, target)) return kFailed;
    const double station = input->GetDouble(2);
    const double dt = GetAITimeStep();
    const double top = AIShipTopSpeed(ship);
    const double aHalf = 0.5 * ship->maxAcceleration[2];
    const Matrix3d m(ship->object->orientation.m);
    const Vector3d P = Widen(ship->object->position);
    const Vector3d Vw = m * Widen(ship->object->localVelocity);
    const ManoeuvrePose tracked = TrackedPose(ship, target);
    const Vector3d& T = tracked.position;
    const Vector3d& MV = tracked.velocity;
    Vector3d u = T - P;
    const double dist = u.Normalize();

    const Vector3d dir = FaceDirectionAvoidingShip(P, Vw, ship->radius, T, MV, target->radius, ship,
                                                   dt, m.Column(2), u);
    const double cap = std::max(kLeastStationSpeed, top - dir.Dot(MV));
    // Carried along with the target, then closing or opening to the
    // station distance along the facing direction.
    const Vector3d base = P + MV * dt;
    Vector3d goal;
    if (station > dist) {
        const double x0 = -(station - dist);
        double x1 = x0;
        PositionDtFromNowForStepDown(x1, x0, dt, 0.0, cap, aHalf);
        goal = base - dir * (x1 - x0);
    } else {
        const double x0 = station - dist;
        double x1 = x0;
        PositionDtFromNowForStepDown(x1, x0, dt, 0.0, cap, aHalf);
        goal = base + dir * (x1 - x0);
    }
    const double speed = MV.Length();
    const double lead = GetYOnRamp(kSlowTarget, kSlowLead, kFastTarget, kFastLead, speed);
    PushOutAlongNormal(P, goal, dir, dt, lead * speed);
    output->SetPoint(0, goal);
    output->SetPoint(1, dir);
    return GetAIDifficulty() == 0 && kStationEnd * station > dist ? kSucceeded : kRunning;
}
