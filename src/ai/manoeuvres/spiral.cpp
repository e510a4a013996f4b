#include "ai/manoeuvres/spiral.h"

#include <algorithm>
#include <cmath>

#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/timestep.h"
#include "ai/manoeuvres/behind.h"
#include "aimath/rootfind.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"

namespace {

bool finite(const Vector3d& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The squared distance to p0 along the spiral, for the root finder.
struct DistanceTo {
    const SpiralShape* shape;
    Vector3d p0;
};

void distanceSquared(void* context, double* value, double t, double* derivative) {
    const auto* c = static_cast<const DistanceTo*>(context);
    *value = c->shape->DistanceSquared(c->p0, t, *derivative);
}

// The parameter s farther along the spiral than p0 (at t = d): bracketed
// outwards in steps of L/8, then the root. d itself when the bracket does
// not close within its passes or the root cannot be found.
double nextParameter(const SpiralShape& shape, const Vector3d& p0, double d, double s, double L) {
    if (!(s > 0.0) || !(L > 0.0)) return d;
    const double target = s * s;
    double high = d, derivative = 0.0;
    int pass = 0;
    for (; pass < kSpiralBracketPasses; ++pass) {
        high += L / 8.0;
        if (shape.DistanceSquared(p0, high, derivative) >= target) break;
    }
    if (pass == kSpiralBracketPasses) return d;
    DistanceTo context{&shape, p0};
    double root = d;
    if (!FindRootViaNewtonRaphson(distanceSquared, &context, target, d, high, target * 1e-10,
                                  &root))
        return d;
    return root;
}

}  // namespace

Vector3d SpiralShape::At(double t) const {
    const double c = std::cos(omega * t), s = std::sin(omega * t);
    const double g = std::sqrt(std::max(0.0, 1.0 - sa * sa * c * c - sb * sb * s * s));
    return {t * sa * c, t * sb * s, t * g};
}

double SpiralShape::DistanceSquared(const Vector3d& p0, double t, double& derivative) const {
    const double c = std::cos(omega * t), s = std::sin(omega * t);
    const double g = std::sqrt(std::max(0.0, 1.0 - sa * sa * c * c - sb * sb * s * s));
    // d/dt of g: from g² = 1 - sa² c² - sb² s²; none where g is 0.
    const double gRate = g > 0.0 ? omega * c * s * (sa * sa - sb * sb) / g : 0.0;
    const Vector3d p(t * sa * c, t * sb * s, t * g);
    const Vector3d rate(sa * c - t * sa * omega * s, sb * s + t * sb * omega * c, g + t * gRate);
    const Vector3d apart = p - p0;
    derivative = 2.0 * apart.Dot(rate);
    return apart.LengthSquared();
}

i16 RFlySpiralFrom::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RFlySpiralFrom* me = Fields(self);
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* other = LeafShip(input, 1);
    if (!me || !ManoeuvreShip(ship) || !ManoeuvreShip(other)) return kRunning;
    const Vector3d tip = TrackedPose(ship, other).position;
    const Vector3d p = ObjectPose(ship->object).position;
    const double step = GetAITimeStep() * AIShipTopSpeed(ship);
    const double pitch = input->GetDouble(5);
    const SpiralShape shape{std::sin(input->GetDouble(3)), std::sin(input->GetDouble(4)),
                            TWO_PI / pitch};

    Vector3d reference = me->spiralReference;
    if (reference.EqualsScalar(0.0)) input->GetPoint(2, reference);

    Vector3d k = tip - p;
    const double d = k.Normalize();
    if (d == 0.0) k = Vector3d(0.0, 0.0, 1.0);

    // The frame that puts the spiral, tip at T, through P at t = d.
    const Vector3d p0 = shape.At(d);
    const double psi = std::atan2(std::sqrt(p0.x * p0.x + p0.y * p0.y), p0.z);
    const double phi = std::atan2(p0.y, p0.x);
    const Vector3d m = PerpendicularUnitInPlaneValue(k, reference);
    const Vector3d Z = k * -std::cos(psi) + m * std::sin(psi);
    const Vector3d U = k * std::sin(psi) + m * std::cos(psi);
    const Vector3d V = Vector3d::Cross(U, Z);
    const Vector3d X = U * -std::cos(phi) - V * std::sin(phi);
    const Vector3d Y = U * -std::sin(phi) + V * std::cos(phi);

    const double t1 = nextParameter(shape, p0, d, step, pitch);
    const Vector3d q = shape.At(t1);
    const Vector3d goal = tip + X * q.x + Y * q.y + Z * q.z;
    if (!(t1 > d) || !finite(goal)) {
        WriteGoalPair(output, p, Vector3d());
        return kRunning;
    }
    Vector3d direction = goal - p;
    direction.Normalize();
    WriteGoalPair(output, goal, direction);
    // The way from the new spiral point straight to the axis: the next
    // step rebuilds the same axis from it.
    Vector3d inwards = X * -q.x - Y * q.y;
    inwards.Normalize();
    me->spiralReference = inwards;
    return kRunning;
}
