#include "ai/flight/controller.h"

#include <algorithm>
#include <cmath>

#include "ai/flight/timestep.h"
#include "aimath/profile.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"

namespace {

// Cosines of the angle between the present and the desired forward axes:
// above the first the ship faces its goal enough to line its up axis up
// with the reference; above the second the bank plays no part.
constexpr double kFacingCosine = 0.9995;
constexpr double kAlignedCosine = 0.9999;
// The bank angle: a quarter of the turn's rate, at most 0.2 pi.
constexpr double kBankShare = 0.25;
constexpr double kBankMost = 0.2 * 3.14159265358979323846;
// The roll error's gain once the ship faces its goal.
constexpr double kAlignedGain = 0.1;

// The goal direction in the ship's axes (straight ahead for the zero
// vector), the angle off the forward axis and the axis of the turn (the up
// axis when the goal lies straight ahead or behind).
void localTurn(const Matrix3d& m, const Vector3d& goalDirection, double& angle, Vector3d& axis) {
    Vector3d g(0.0, 0.0, 1.0);
    if (!goalDirection.EqualsScalar(0.0)) {
        g = m.TransposeTimes(goalDirection);
        g.Normalize();
    }
    angle = SafeAcos(g.z);
    axis = Vector3d::Cross(Vector3d(0.0, 0.0, 1.0), g);
    if (axis.Normalize() == 0.0) axis.y = 1.0;
}

// value limited to the band: above `up` gives up, below `dn` gives dn.
double band(double value, double dn, double up) {
    if (value > up) return up;
    if (value < dn) return dn;
    return value;
}

// How far a turn (or roll) that begins `angle` short of its goal at rest
// gets in one step, accelerating at `rateAcc` up to `rateMax` and braking
// so as to stop on the goal.
double stepTurn(double angle, double dt, double rateMax, double rateAcc) {
    double position = 0.0;
    PositionDtFromNowForStepDown(position, -angle, dt, 0.0, rateMax, rateAcc);
    return position + angle;
}

void writeOrientation(Object3D* object, const Matrix3d& m) {
    for (int i = 0; i < 9; ++i) object->orientation.m[i] = static_cast<float>(m.rows[i / 3][i % 3]);
}

}  // namespace

void ComputeFlightCommands(const Vector3d& position, const Vector3d& velocity,
                           const Vector3d& angularVelocity, const Matrix3d& orientation,
                           double topSpeed, const Vector3d& accMax, const Vector3d& accMin,
                           const Vector3d& rateMax, const Vector3d& rateAcc, double dt,
                           const Vector3d& goalPoint, const Vector3d& goalDirection, int allow,
                           Vector3d& velocityOut, Vector3d& ratesOut, Matrix3d& attitudeOut) {
    double angle = 0.0;
    Vector3d axis;
    localTurn(orientation, goalDirection, angle, axis);
    const Vector3d desired = axis * (angle / dt);

    Vector3d rates;
    for (int i = 0; i < 2; ++i) {
        const double up = std::min(rateMax[i], angularVelocity[i] + rateAcc[i] * dt);
        const double dn = std::max(-rateMax[i], angularVelocity[i] - rateAcc[i] * dt);
        rates[i] = band(desired[i], dn, up);
    }
    rates.z = 0.0;
    ratesOut = rates;

    attitudeOut = orientation * RotationFromAxisAngle(rates * dt);

    // The velocity that reaches the goal point in one step, in the axes the
    // ship will have.
    const Vector3d reach = attitudeOut.TransposeTimes((goalPoint - position) / dt);
    if (!allow) {
        velocityOut = reach;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const double v = band(reach[i], velocity[i] + accMin[i] * dt, velocity[i] + accMax[i] * dt);
        velocityOut[i] = band(v, -topSpeed, topSpeed);
    }
}

void LimitGoalDirection(const Vector3d& f, const Vector3d& g, double dt, double rateMax,
                        double rateAcc, Vector3d& out) {
    const double angle = SafeAcos(f.Dot(g));
    out = RotateTowardsByAngle(f, g, stepTurn(angle, dt, rateMax, rateAcc));
}

double ComputeRollRate(const ShipRecord* ship, const Matrix3d& orientation,
                       const Matrix3d& attitude, const Object3D* reference) {
    if (!ship) return 0.0;
    const double dt = GetAITimeStep();
    const Vector3d f = orientation.Column(2);
    const Vector3d fd = attitude.Column(2);
    const Vector3d x = attitude.Column(0);
    const Vector3d y = attitude.Column(1);
    const double d = f.Dot(fd);

    // The up vector once the ship faces its goal.
    Vector3d near = y;
    if (d > kFacingCosine && reference) {
        const Matrix3d ref(reference->orientation.m);
        PerpendicularUnitInPlane(fd, ref.Column(1), near);
    }

    // The up vector banked into the turn: from the turn's axis towards the
    // way the nose swings, by more the faster the turn.
    Vector3d banked;
    if (d < kAlignedCosine) {
        const Vector3d cross = Vector3d::Cross(f, fd);
        Vector3d c = cross;
        if (c.Dot(y) < 0.0) c = -c;
        c.Normalize();
        const double turn = std::atan2(cross.Length(), d);
        const double bank = std::min(kBankShare * turn / dt, kBankMost);
        const Vector3d swing = -PerpendicularUnitInPlaneValue(fd, f);
        banked = RotateTowardsByAngle(c, swing, bank);
    }

    Vector3d up = near;
    double gain = kAlignedGain;
    if (d < kFacingCosine) {
        up = banked;
        gain = 1.0;
    } else if (d < kAlignedCosine) {
        const double q = (kAlignedCosine - d) * 2500.0;
        up = RotateTowardsByFraction(near, banked, q);
        gain = 0.9 * q + kAlignedGain;
    }

    const double phi = gain * std::atan2(up.Dot(x), up.Dot(y));
    const double rateMax = ship->maxAngularVelocity[2];
    const double rateAcc = ship->maxAngularAcceleration[2];
    double roll = stepTurn(std::fabs(phi), dt, rateMax, rateAcc);
    if (phi > 0.0) roll = -roll;
    const double wz = ship->rotationState[2];
    return band(roll, std::max(-rateMax, wz - rateAcc * dt), std::min(rateMax, wz + rateAcc * dt));
}

void PlaceShipTowardsGoal(ShipRecord* ship, const ShipRecord* reference, Vector3d goalPoint,
                          Vector3d goalDirection) {
    if (!ship || !ship->object) return;
    Object3D* object = ship->object;
    object->position = Point3D{static_cast<float>(goalPoint.x), static_cast<float>(goalPoint.y),
                               static_cast<float>(goalPoint.z)};
    for (int i = 0; i < 3; ++i) {
        ship->velocity[i] = 0.0f;
        ship->rotationState[i] = 0.0f;
        ship->angularVelocity[i] = 0.0f;
    }

    const Matrix3d m(object->orientation.m);
    double angle = 0.0;
    Vector3d axis;
    localTurn(m, goalDirection, angle, axis);
    const Matrix3d turned = m * RotationFromAxisAngle(axis * angle);
    if (!reference || !reference->object) {
        writeOrientation(object, turned);
        return;
    }
    // Roll about the new forward axis until the up axis lies on the
    // reference's up axis, seen across the forward axis.
    const Vector3d forward = turned.Column(2);
    const Vector3d refUp = Matrix3d(reference->object->orientation.m).Column(1);
    Vector3d u = refUp - forward * refUp.Dot(forward);
    if (u.Normalize() == 0.0) {
        writeOrientation(object, turned);
        return;
    }
    const double psi = std::atan2(u.Dot(turned.Column(0)), u.Dot(turned.Column(1)));
    writeOrientation(object, turned * RotationFromAxisAngle(Vector3d(0.0, 0.0, -psi)));
}
