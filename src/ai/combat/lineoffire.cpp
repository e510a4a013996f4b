#include "ai/combat/lineoffire.h"

#include <algorithm>

#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/velocities.h"
#include "aimath/geometry.h"
#include "aimath/profile.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "ship/core/ship.h"

namespace {

// Ships that never stand in the line of fire: cloaked, hidden, out of play.
constexpr u32 kNeverInTheWay = kShipCloaked | kShipHidden | kShipOutOfPlay;
// Beyond this distance only ships within about 30 degrees of the line count.
constexpr double kNearDistance = 1000.0;
constexpr double kFarCosine = 0.866;
constexpr double kBeamMargin = 1.1;     // times the other ship's radius
constexpr double kTorpedoMargin = 1.2;  // the same for a torpedo

// The walk along the other ship's predicted path that both tests share.
struct PathWalk {
    const Vector3d* samples = nullptr;
    int count = 0;
    int steps = 0;
    double tEnd = 0.0;
};

// The first steps of both tests: false when the other ship cannot be met
// (behind the shot, far off the line, or the flight too short).
bool startWalk(ShipRecord* other, double dt, double flightTime, const Vector3d& start,
               const Vector3d& direction, PathWalk& walk) {
    if (!other || !other->object) return false;
    Vector3d u = Widen(other->object->position) - start;
    const double distance = u.Normalize();
    // A ship sitting on the very start of the line gives it no direction.
    if (distance == 0.0) return false;
    const double cosine = direction.Dot(u);
    if (cosine < 0.0) return false;
    if (distance > kNearDistance && cosine < kFarCosine) return false;
    const Vector3d* forwards = nullptr;
    const double* lengths = nullptr;
    GetShipAISamplePoints(other, walk.samples, forwards, lengths, walk.count);
    walk.steps = ClampStepCount(walk.count, dt);
    walk.tEnd = flightTime + 0.1 * dt;
    return walk.tEnd >= dt && walk.samples;
}

}  // namespace

int BeamWouldHitShip(const ShipRecord* shooter, ShipRecord* other, double dt, double flightTime,
                     const Vector3d& start, const Vector3d& direction) {
    PathWalk walk;
    if (!shooter || !startWalk(other, dt, flightTime, start, direction, walk)) return 0;
    // A ship that has moved this frame is met at its present place first.
    int i = ShipUpdatedBefore(shooter, other) ? 0 : -1;
    const double speed = static_cast<double>(shooter->primaryVelocity);
    const double radius = static_cast<double>(other->radius) * kBeamMargin;
    Vector3d front = start;
    double t = dt;
    while (i < walk.steps && i < walk.count) {
        const Vector3d segmentStart = front;
        front = front + direction * speed;
        const Vector3d point = i < 0 ? Widen(other->object->position) : walk.samples[i];
        if (DistanceToSegmentWithDirection(segmentStart, front, direction, speed, point) < radius)
            return 1;
        t += dt;
        ++i;
        if (t > walk.tEnd) return 0;
    }
    return 0;
}

int TorpedoWouldHitShip(const ShipRecord* shooter, ShipRecord* other, double dt, double flightTime,
                        const Vector3d& start, const Vector3d& direction) {
    PathWalk walk;
    if (!shooter || !startWalk(other, dt, flightTime, start, direction, walk)) return 0;
    // A ship that has not moved yet this frame is met one sample later.
    int i = ShipUpdatedBefore(shooter, other) ? 1 : 0;
    const double top = static_cast<double>(shooter->secondaryVelocity);
    const double gain = static_cast<double>(shooter->secondaryAcceleration);
    double speed = kTorpedoLaunchShare * top;
    Vector3d carried;
    if (const Object3D* own = shooter->object)
        carried = Matrix3d(own->orientation.m) * Widen(own->localVelocity);
    Vector3d velocity = carried + direction * speed;
    const double radius = static_cast<double>(other->radius) * kTorpedoMargin;
    Vector3d position = start;
    double t = dt;
    while (i < walk.steps && i < walk.count) {
        const Vector3d previous = position;
        const double faster = speed < top ? std::min(speed + gain, top) : speed;
        velocity = velocity + direction * (faster - speed);
        speed = faster;
        position = position + velocity;
        if (DistanceToSegment(previous, position, walk.samples[i]) < radius) return 1;
        t += dt;
        ++i;
        if (t > walk.tEnd) return 0;
    }
    return 0;
}

int LineOfFireBlocked(ShipRecord* shooter, int /*mount*/, MountFamily family,
                      const ShipRecord* target, double dt, double flightTime, const Vector3d& start,
                      const Vector3d& direction) {
    if (!shooter) return 0;
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
        if (s == shooter || s == target || (s->flags & kNeverInTheWay)) continue;
        if (!SameLocation(shooter, s) || host::equalNoCase(s->name, kExternalCameraName)) continue;
        const int hit = family == MountFamily::Tubes
                            ? TorpedoWouldHitShip(shooter, s, dt, flightTime, start, direction)
                            : BeamWouldHitShip(shooter, s, dt, flightTime, start, direction);
        if (hit) return 1;
    }
    return 0;
}
