/*
 * Works out where to point a beam or torpedo so that it meets a moving target, then asks the ship
 * code to fire it. The shoot functions choose or check a mount and pass it on to AimAndFireAtShip
 * or AimAndFireAtObject. These take the mount's pose, step target and shot forward in time until
 * they meet, and hand the result to one common set of final checks. ComputeLeadPoint runs the same
 * simulation without firing. Positions are in the world frame unless they are named as local or
 * relative.
 */
#include "ai/combat/aim.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/combat/lineoffire.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tracker.h"
#include "ai/flight/velocities.h"
#include "ai/shipinfo/mounts.h"
#include "ai/shipinfo/readiness.h"
#include "ai/shipinfo/subtarget.h"
#include "aimath/airandom.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/bridge/target.h"
#include "ship/control/control.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/update.h"
#include "space/world/objmgr.h"

namespace {

// A lead that records no step keeps this number, so a torpedo at a ship is then requested with
// 1000 time steps of flight.
constexpr int kNoStep = 1000;  // the meeting step before any step is recorded
constexpr double kAheadReach = 7000.0;
constexpr double kJitterScale = 0.05;  // the jitter's half-width at accuracy 0
constexpr double kShieldsBlockedShare = 0.5;

// Gives null for a missing array or an index out of range, negative ones included.
const WeaponMount* mountOf(const ShipRecord* ship, int index, MountFamily family) {
    const bool tubes = family == MountFamily::Tubes;
    const WeaponMount* mounts = tubes ? ship->tubes : ship->beamMounts;
    const int count = tubes ? ship->tubeCount : ship->beamCount;
    return mounts && index >= 0 && index < count ? &mounts[index] : nullptr;
}

// Returns 0 when the mount has no pose. Callers must then stop, as position and direction cannot
// be used.
int mountPose(const ShipRecord* ship, int index, MountFamily family, Vector3d& position,
              Vector3d& direction) {
    return family == MountFamily::Tubes ? PhotonTubeWorldPose(ship, index, position, direction)
                                        : ZeltorBankWorldPose(ship, index, position, direction);
}

// The motion of the target as the lead steps it: a ship's as its tracker
// sees it (velocity and acceleration in the ship's frame), or a space
// object's world velocity.
struct TargetMotion {
    Vector3d position;
    Vector3d velocity;
    Vector3d acceleration;
    Matrix3d orientation;
    Matrix3d turn;              // one step's turn of the orientation
    Vector3d relativeAim;       // the aim point in the target's frame
    Vector3d limit;             // the top speed on each axis
    bool object = false;        // moves on every step, the first too
    bool advanceFirst = false;  // a ship that has not moved yet this frame
};

// The step at which shot and aim point meet (or come nearest), with what
// the torpedo refinement and the fire request need.
struct Lead {
    Vector3d direction;
    double gap = 0.0;
    double time = 0.0;
    int step = kNoStep;
    bool recorded = false;
    Vector3d aim;
    Vector3d launch;
    Vector3d previousLaunch;
    double reach = 0.0;
    double previousReach = 0.0;
    double lastReach = 0.0;  // the reach of the last simulated step
};

// Without a tracker the motion keeps its default values and an identity orientation, so the target
// is not turned.
TargetMotion shipMotion(ShipRecord* shooter, ShipRecord* target, const Vector3d& aimPoint,
                        double dt) {
    TargetMotion m;
    RTargetTracker* tracker = GetShipAI(shooter)->GetTracker(target);
    if (tracker) {
        m.position = tracker->GetPosition();
        m.velocity = tracker->GetVelocity();
        m.acceleration = tracker->GetAcceleration();
        m.orientation = tracker->GetOrientation();
        m.turn = RotationFromAxisAngle(tracker->GetAngularVelocity() * dt);
    } else {
        m.orientation.SetIdentity();
        m.turn.SetIdentity();
    }
    // The transpose of a rotation is its inverse, so this puts the aim point into the target's own
    // frame. The simulation turns it back with the orientation of each step, which makes the point
    // follow the hull as the ship turns.
    m.relativeAim = m.orientation.TransposeTimes(aimPoint - m.position);
    const double top = std::fabs(AIShipTopSpeed(target));
    m.limit = Vector3d(top, top, top);
    // If the shooter is updated first, the target still has its move of this frame to make, so it
    // has to move in step one as well.
    m.advanceFirst = ShipUpdatedBefore(shooter, target) != 0;
    return m;
}

// Steps target and shot from `start` until the shot passes the aim point or
// the horizon is reached.
void simulateLead(const ShipRecord* shooter, MountFamily family, const Vector3d& start,
                  const Vector3d& mountDirection, Vector3d aim, TargetMotion& m, double dt,
                  Lead& best) {
    const bool photon = family == MountFamily::Tubes;
    Vector3d toAim = aim - start;
    // Normalize returns the length from before the scaling, so the gap starts as the full distance
    // and a step has to improve on it to be recorded.
    best.gap = toAim.Normalize();
    // A zero aim vector gives no direction: the mount's own.
    best.direction = best.gap == 0.0 ? mountDirection : toAim;
    best.aim = aim;
    best.launch = best.previousLaunch = start;

    // The shooter's own movement in one step, turned into the world frame. Only torpedoes use it.
    Vector3d ownStep;
    if (const Object3D* own = shooter->object)
        ownStep = Matrix3d(own->orientation.m) * Widen(own->localVelocity) * dt;
    const double beamSpeed = static_cast<double>(shooter->primaryVelocity);
    const double topSpeed = static_cast<double>(shooter->secondaryVelocity);
    const double gain = static_cast<double>(shooter->secondaryAcceleration);
    double speed = kTorpedoLaunchShare * topSpeed;

    Vector3d launch = start;
    double reach = 0.0;
    Vector3d previous = start;
    double previousReach = 0.0;
    int n = 0;
    // dt must be above zero, or t would never get to the horizon. If dt is not below the horizon
    // no step runs and the starting values stand.
    for (double t = dt; t < kLeadHorizon; t += dt) {
        ++n;
        if (m.object) {
            // Object and aim point shift by the same amount: an object's turning is not simulated.
            const Vector3d move = m.velocity * dt;
            m.position.Translate(move);
            aim.Translate(move);
        } else if (t > dt || m.advanceFirst) {
            // A beam meets a turning, accelerating ship; a torpedo's lead
            // keeps the ship's heading and speed.
            if (!photon) {
                // Turn and speed are updated before the position, so the move below already uses
                // the new heading. The velocity is in the ship's frame and has to be turned before
                // it is added.
                m.orientation.MultiplyBy(m.turn);
                m.velocity.Translate(m.acceleration * dt);
                m.velocity.ClampComponents(m.limit);
            }
            m.position.Translate(m.orientation * (m.velocity * dt));
            aim = m.position + m.orientation * m.relativeAim;
        }
        // The shot leaves at the end of the first step; a torpedo carries
        // the shooter's motion.
        if (t > dt) {
            if (photon) {
                launch.Translate(ownStep);
                // The speed rises before the distance is added. From 400 with a gain of 1000, a dt
                // of 0.1 and a top speed of 450, it would be 500, is held at 450, and adds 45 to
                // the reach.
                speed = std::min(speed + gain * dt, topSpeed);
                reach += speed * dt;
            } else {
                reach = beamSpeed * t;
            }
        }
        Vector3d d = aim - launch;
        const double distance = d.Normalize();
        if (distance == 0.0) d = best.direction;
        // The values of the step before are saved before they are overwritten, because the torpedo
        // refinement needs both ends of the step in which the meeting happens.
        const Vector3d launchBefore = previous;
        const double reachBefore = previousReach;
        previous = launch;
        previousReach = reach;
        // A shot that has passed the aim point has a negative gap. The loop ends right after
        // recording it, so the passing step is the one that stays.
        if (reach > distance || distance - reach < best.gap) {
            best.direction = d;
            best.gap = distance - reach;
            best.time = t;
            best.aim = aim;
            best.step = n;
            best.launch = launch;
            best.reach = reach;
            best.previousLaunch = launchBefore;
            best.previousReach = reachBefore;
            best.recorded = true;
        }
        if (reach > distance) break;
    }
    // Differs from best.reach when the loop ran on to the horizon after its nearest step.
    best.lastReach = reach;
}

// The checks and the fire request after a lead, for ships and objects.
int finishAndFire(ShipRecord* shooter, int mount, MountFamily family, const ShipRecord* target,
                  const Vector3d& start, const Vector3d& mountDirection, Lead& best, int step,
                  double dt, LineOfFire lineOfFire) {
    const bool photon = family == MountFamily::Tubes;
    if (photon && best.recorded) {
        // Kept apart from best.direction because RefinePhotonLead clears its output when it fails,
        // and the stepped direction must survive that.
        Vector3d refined;
        if (RefinePhotonLead(best.aim, best.launch, best.previousLaunch, best.reach,
                             best.previousReach, refined))
            best.direction = refined;
    }
    const WeaponMount* m = mountOf(shooter, mount, family);
    // The dot product is the cosine of the angle between shot and mount, so arc is measured from
    // the mount's axis in radians. With an arc of 0.5 the limit is 0.878, and a shot 0.6 off the
    // axis, at 0.825, is refused.
    if (best.direction.Dot(mountDirection) < std::cos(static_cast<double>(m->arc))) return 0;
    if (lineOfFire == LineOfFire::Checked &&
        LineOfFireBlocked(shooter, mount, family, target, dt, best.time, start, best.direction))
        return 0;
    // An accuracy of 0.6 gives a half-width of 0.4 * 0.05 = 0.02. Full accuracy draws no random
    // numbers at all.
    const double accuracy = AimAccuracy(shooter);
    if (accuracy < 1.0) JitterDirection(best.direction, (1.0 - accuracy) * kJitterScale);
    if (photon)
        requestTorpedoAlong(shooter, mount, start, best.direction,
                            wholeMilliseconds(static_cast<double>(step) * dt));
    else
        requestBeamAlong(shooter, mount, start, best.direction,
                         static_cast<double>(shooter->primaryVelocity));
    return 1;
}

bool fullyUncloaked(const ShipRecord* ship) { return (ship->flags & kShipVisible) != 0; }

using FindFn = int (*)(const ShipRecord*, int&, const Vector3d&, Vector3d&, int);
using MatchFn = int (*)(const ShipRecord*, int, int);
using ReadyFn = int (*)(const ShipRecord*, int);
using BearsFn = int (*)(const ShipRecord*, const Vector3d&, int, double&);

// Holds what differs between the two kinds of mount, so that each shoot function below is written
// once for both. A find function returns a negative number when no mount will do, and otherwise
// sets the index.
struct Family {
    MountFamily family;
    FindFn find;
    MatchFn matches;
    ReadyFn ready;
    BearsFn bears;
    const char* name;
};

constexpr Family kBanks{MountFamily::Banks, FindZeltorBankForPoint, ZeltorBankMatches,
                        IsZeltorBankReady,  BankBearsOnPoint,       "zeltor"};
constexpr Family kTubes{MountFamily::Tubes, FindPhotonTubeForPoint, PhotonTubeMatches,
                        IsPhotonTubeReady,  TubeBearsOnPoint,       "photon"};

// The direction from the search is dropped, because AimAndFireAtShip works out the mount's pose
// and the lead itself.
int shootAtSubtarget(const Family& f, ShipRecord* shooter, ShipRecord* target,
                     const Subtarget& subtarget, int mask) {
    Vector3d point;
    if (!shooter || !target || !SubtargetAimPoint(subtarget, target, point)) return 0;
    int mount = -1;
    Vector3d direction;
    if (f.find(shooter, mount, point, direction, mask) < 0) return 0;
    return AimAndFireAtShip(shooter, mount, target, point, f.family, LineOfFire::Checked);
}

// The mount is chosen by the object's position, while AimAndFireAtObject then aims at its pivot.
int shootAtObject(const Family& f, ShipRecord* shooter, SpaceObject* object, int mask) {
    const Object3D* body = object ? objmgrGetObject3D(object) : nullptr;
    if (!shooter || !body) return 0;
    int mount = -1;
    Vector3d direction;
    if (f.find(shooter, mount, Widen(body->position), direction, mask) < 0) return 0;
    // Logged before the arc and line-of-fire checks, so a shot need not follow.
    debug_printf("Trying to shoot %s %d on %s\n", f.name, mount, shooter->name);
    return AimAndFireAtObject(shooter, mount, object, f.family, LineOfFire::Checked);
}

// A negative mount means that one is to be searched for. A given mount has to fit the mask, be
// ready and bear on the point where it is now; the lead direction is checked against the arc again
// later.
int shootAtShipPoint(const Family& f, ShipRecord* shooter, int mount, ShipRecord* target,
                     const Vector3d& localPoint, LineOfFire lineOfFire, int mask) {
    if (!shooter || !target || !target->object) return 0;
    const Object3D* body = target->object;
    // Turns the local point with the target's hull and then adds the target's position.
    const Vector3d point = Matrix3d(body->orientation.m) * localPoint + Widen(body->position);
    if (mount < 0) {
        Vector3d direction;
        if (f.find(shooter, mount, point, direction, mask) < 0) return 0;
    } else {
        double cosine = 0.0;
        if (!f.matches(shooter, mount, mask) || !f.ready(shooter, mount) ||
            !f.bears(shooter, point, mount, cosine))
            return 0;
    }
    return AimAndFireAtShip(shooter, mount, target, point, f.family, lineOfFire);
}

}  // namespace

// Rounds down, so 0.0159 seconds gives 15. The negated test also sends NaN to 0, and the cap keeps
// the cast in range, since converting a larger double to i32 is undefined.
i32 wholeMilliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    if (!(ms > 0.0)) return 0;
    if (ms >= static_cast<double>(std::numeric_limits<i32>::max()))
        return std::numeric_limits<i32>::max();
    return static_cast<i32>(ms);
}

// The fire call takes a point and not a direction, so a point kAimPointReach along the line from
// the mount stands for it.
void requestBeamAlong(ShipRecord* ship, int bank, const Vector3d& start, const Vector3d& direction,
                      double speed) {
    const Point3D point = Narrow(start + direction * kAimPointReach);
    shipFirePrimary(ship, bank, &point, static_cast<float>(speed));
}

void requestTorpedoAlong(ShipRecord* ship, int tube, const Vector3d& start,
                         const Vector3d& direction, i32 flightMs) {
    const Point3D point = Narrow(start + direction * kAimPointReach);
    shipFireSecondary(ship, tube, &point, flightMs);
}

// The aim point is in world coordinates as of now. A shooter without the visible flag does not
// fire.
int AimAndFireAtShip(ShipRecord* shooter, int mount, ShipRecord* target, const Vector3d& aimPoint,
                     MountFamily family, LineOfFire lineOfFire) {
    if (!shooter || !target || !fullyUncloaked(shooter)) return 0;
    const double dt = GetAITimeStep();
    Vector3d start, direction;
    if (!mountPose(shooter, mount, family, start, direction)) return 0;
    TargetMotion motion = shipMotion(shooter, target, aimPoint, dt);
    Lead best;
    simulateLead(shooter, family, start, direction, aimPoint, motion, dt, best);
    return finishAndFire(shooter, mount, family, target, start, direction, best, best.step, dt,
                         lineOfFire);
}

int AimAndFireAtObject(ShipRecord* shooter, int mount, SpaceObject* object, MountFamily family,
                       LineOfFire lineOfFire) {
    if (!shooter || !object || !fullyUncloaked(shooter)) return 0;
    const Object3D* body = objmgrGetObject3D(object);
    if (!body) return 0;
    const double dt = GetAITimeStep();
    Vector3d start, direction;
    if (!mountPose(shooter, mount, family, start, direction)) return 0;
    TargetMotion motion;
    motion.object = true;
    const Matrix3d orientation(body->orientation.m);
    motion.position = Widen(body->position);
    // The object branch of the simulation adds the velocity without turning it, so it has to be in
    // the world frame from the start.
    motion.velocity = orientation * Widen(body->localVelocity);
    const Vector3d aim = motion.position + orientation * Widen(body->pivot);
    Lead best;
    simulateLead(shooter, family, start, direction, aim, motion, dt, best);
    // The object has moved in the first step already: its shot is one step
    // shorter.
    return finishAndFire(shooter, mount, family, nullptr, start, direction, best, best.step - 1, dt,
                         lineOfFire);
}

// Gives the point to steer or aim at for the mount that SoonestForward finds: straight ahead
// without a target, the object's present position, or the lead on a ship. A return of 0 leaves
// point, reach and steps as they were. Arc and line of fire are not tested here.
int ComputeLeadPoint(ShipRecord* ship, MountFamily family, float point[3], double& reach,
                     int& steps) {
    if (!ship || !ship->object || !point) return 0;
    // Stays negative when the search below finds no mount.
    int mount = -1;
    if (family == MountFamily::Tubes)
        SoonestForwardPhotonTube(ship, mount);
    else
        SoonestForwardZeltorBank(ship, mount);
    if (mount < 0) return 0;
    const Vector3d own = Widen(ship->object->position);
    const TargetRecord* target = shipGetCurrentTarget(ship);
    if (!target || !target->pointer) {
        const Vector3d forward = Matrix3d(ship->object->orientation.m).Column(2);
        NarrowInto(point, own + forward * kAheadReach);
        reach = kAheadReach;
        steps = 0;
        return 1;
    }
    if (target->type == kTargetObject) {
        const Object3D* body = objmgrGetObject3D(static_cast<const SpaceObject*>(target->pointer));
        if (!body) return 0;
        const Vector3d at = Widen(body->position);
        NarrowInto(point, at);
        reach = (at - own).Length();
        steps = 0;
        return 1;
    }
    if (target->type != kTargetShip) return 0;
    auto* other = static_cast<ShipRecord*>(target->pointer);
    const double dt = GetAITimeStep();
    Vector3d start, direction;
    if (!mountPose(ship, mount, family, start, direction)) return 0;
    RTargetTracker* tracker = GetShipAI(ship)->GetTracker(other);
    const Vector3d tracked = tracker ? tracker->GetPosition() : Vector3d();
    // The tracked position serves as the aim point too, so its offset in the target's frame is
    // zero and turning does not shift it.
    TargetMotion motion = shipMotion(ship, other, tracked, dt);
    Lead best;
    simulateLead(ship, family, start, direction, tracked, motion, dt, best);
    NarrowInto(point, best.aim);
    reach = best.lastReach;
    steps = best.step - 1;
    return 1;
}

int LeadPoint(ShipRecord* ship, MountFamily family, float point[3]) {
    double reach = 0.0;
    int steps = 0;
    return ComputeLeadPoint(ship, family, point, reach, steps);
}

double PhotonLeadBetweenSteps(const Vector3d& aim, const Vector3d& p1, const Vector3d& p0,
                              double r1, double r0, const Vector3d& d) {
    const Vector3d x = p1 + d * r1;
    const Vector3d y = p0 + d * r0;
    if (x == y) return 1.0;
    Vector3d q = x - y;
    q.Normalize();
    const Vector3d p = aim - y;
    const Vector3d w = PerpendicularUnitInPlaneValue(q, p);
    return 1.0 / (1.0 + w.Dot(p));
}

// Finds the direction whose path between the two steps runs through the aim point. Demanding that
// the three points lie on one line gives |v| * sin(theta) = |c|. With p0 at the origin, p1 (3, 0,
// 0), aim (0, 100, 0), r0 90 and r1 110, v is (270, 2000, 0), |c| is 300 and theta about 0.149.
// One candidate leans 0.015 towards -x, which makes up for the launch point's drift, and the other
// 0.283 towards +x; the first wins.
int RefinePhotonLead(const Vector3d& aim, const Vector3d& p1, const Vector3d& p0, double r1,
                     double r0, Vector3d& direction) {
    const Vector3d a = p1 - p0;
    const Vector3d b = aim - p0;
    const Vector3d c = Vector3d::Cross(b, a);
    const Vector3d v = a * r0 + b * (r1 - r0);
    const double length = v.Length();
    const double ratio = length == 0.0 ? 0.0 : c.Length() / length;
    // Without v (the aim point on a launch point that does not move, the
    // front not yet out) no direction stands out.
    if (length == 0.0 || std::fabs(ratio) >= 1.0) {
        direction = Vector3d();
        return 0;
    }
    // theta is the angle between v and the direction wanted, on either side
    // of v in the plane of p0, p1 and the aim point.
    const double theta = SafeAsin(ratio);
    Vector3d along = a;
    along.Normalize();
    const Vector3d across = PerpendicularUnitInPlaneValue(along, b);
    const Vector3d normal = Vector3d::Cross(along, across);
    Vector3d unit = v;
    unit.Normalize();
    const Vector3d d1 = RotateAboutAxis(unit, normal, theta);
    const Vector3d d2 = RotateAboutAxis(unit, normal, -theta);
    // The sine fits both sides of v, so each candidate is scored on the real path. On a tie d1 is
    // taken.
    direction = PhotonLeadBetweenSteps(aim, p1, p0, r1, r0, d2) >
                        PhotonLeadBetweenSteps(aim, p1, p0, r1, r0, d1)
                    ? d2
                    : d1;
    return 1;
}

// Sensors that are missing, disabled, switched off or without efficiency give 0, the widest
// jitter. Otherwise the efficiency counts, halved while shipShieldsBlocked holds: 0.8 becomes 0.4.
double AimAccuracy(const ShipRecord* ship) {
    const ShipResource* sensors = ship ? ship->sensors : nullptr;
    if (!sensors || !(sensors->flags & kResEnabled) || !(sensors->flags & kResOn)) return 0.0;
    const float efficiency = shipResourceEfficiency(sensors);
    if (efficiency <= 0.0f) return 0.0;
    const double e = static_cast<double>(efficiency);
    return shipShieldsBlocked() ? e * kShieldsBlockedShare : e;
}

void JitterDirection(Vector3d& direction, double halfWidth) {
    // One draw per component, in the order x, y, z.
    for (int i = 0; i < 3; ++i) direction[i] += halfWidth - 2.0 * halfWidth * AIRandom(0);
    direction.Normalize();
}

int ShootZeltorAtSubtarget(ShipRecord* shooter, ShipRecord* target, const Subtarget& subtarget,
                           int mask) {
    return shootAtSubtarget(kBanks, shooter, target, subtarget, mask);
}

int ShootPhotonAtSubtarget(ShipRecord* shooter, ShipRecord* target, const Subtarget& subtarget,
                           int mask) {
    return shootAtSubtarget(kTubes, shooter, target, subtarget, mask);
}

int ShootZeltorAtObject(ShipRecord* shooter, SpaceObject* object, int mask) {
    return shootAtObject(kBanks, shooter, object, mask);
}

int ShootPhotonAtObject(ShipRecord* shooter, SpaceObject* object, int mask) {
    return shootAtObject(kTubes, shooter, object, mask);
}

// A negative bank lets the search choose one. The point is in the target's own frame.
int ShootZeltorAtShipPoint(ShipRecord* shooter, int bank, ShipRecord* target,
                           const Vector3d& localPoint, LineOfFire lineOfFire, int mask) {
    return shootAtShipPoint(kBanks, shooter, bank, target, localPoint, lineOfFire, mask);
}

int ShootPhotonAtShipPoint(ShipRecord* shooter, int tube, ShipRecord* target,
                           const Vector3d& localPoint, LineOfFire lineOfFire, int mask) {
    return shootAtShipPoint(kTubes, shooter, tube, target, localPoint, lineOfFire, mask);
}
