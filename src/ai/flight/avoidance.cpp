#include "ai/flight/avoidance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/flight/limits.h"
#include "ai/flight/photon.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/flight/velocities.h"
#include "aimath/geometry.h"
#include "aimath/profile.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "ship/core/ship.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"
#include "space/world/objmgr.h"

namespace {

// Ships with any of these flags are never avoided (cloaked, hidden, out of
// play among them).
constexpr u32 kUnseenFlags = 0x4400004;
// The scan half-size for ships and space objects, per look-ahead step and
// unit of top speed.
constexpr double kScanFactor = 2.0;
// A space object's clearance: this many times its radius, plus the own.
constexpr double kObjectClearance = 2.5;
// The margin around the sum of two radii (or a shot's combined radius).
constexpr double kMarginFactor = 1.8;
// Added to the own radius for torpedoes.
constexpr double kTorpedoExtra = 50.0;
// Shots are avoided only when they fly within 60 degrees of straight at
// the ship.
const double kApproachCosine = std::cos(3.141592653589793 / 3.0);
// The warp: scan half-size per unit of forward speed, the time to contact
// and the margin's extra.
constexpr double kWarpScanFactor = 40.0;
constexpr double kWarpContactTime = 1.75;
constexpr double kWarpMarginExtra = 2000.0;
// Space object types avoided: planet, asteroid, moon, sun.
constexpr u32 kFirstAvoidedType = 1;
constexpr u32 kLastAvoidedType = 4;

Matrix3d orientationOf(const Object3D* object) { return Matrix3d(object->orientation.m); }

// A ship's velocity in world axes, from its pose history.
Vector3d shipWorldVelocity(const ShipRecord* ship) {
    Vector3d velocity, acceleration, angular;
    ComputeObjectVelocities(ship, velocity, acceleration, angular);
    return orientationOf(ship->object) * velocity;
}

bool withinBox(const Vector3d& w, double r) {
    return std::fabs(w.x) <= r && std::fabs(w.y) <= r && std::fabs(w.z) <= r;
}

// The grounds on which a ship is never avoided (the ignored 3D object
// apart).
bool passedOver(const ShipRecord* ship, const RShipIA* agent, const ShipRecord* other) {
    if (other == ship || !other->object) return true;
    if (other->flags & kUnseenFlags) return true;
    if (host::equalNoCase(other->name, kExternalCameraName)) return true;
    if (other == agent->ignoreCollisions) return true;
    if (!SameLocation(ship, other)) return true;
    return other == ship->tractorTarget;
}

// The margin kept between two ships' predicted paths.
double shipMargin(const ShipRecord* ship, const ShipRecord* other) {
    return kMarginFactor * (other->radius + ship->radius);
}

// Whether two boxes lie farther apart than `gap` along some axis. All six
// tests are made, without a branch after each: the walks over every box
// run faster so, and the answer is the same.
bool boxesApart(const Vector3d& low, const Vector3d& high, const Vector3d& otherLow,
                const Vector3d& otherHigh, double gap) {
    return (low.x - otherHigh.x > gap) | (otherLow.x - high.x > gap) | (low.y - otherHigh.y > gap) |
           (otherLow.y - high.y > gap) | (low.z - otherHigh.z > gap) | (otherLow.z - high.z > gap);
}

// A hair more than the margin between two ships: the sample distances are
// rounded.
double shipGap(const ShipRecord* ship, const ShipRecord* other) {
    return shipMargin(ship, other) * (1.0 + 1e-9);
}

// The broad phase: whether the boxes around the two predicted paths lie
// farther apart than the margin along some axis, so that no pair of
// samples comes within it and AvoidPredictedShip would change nothing. A
// ship without its agent yet is never passed over here: the narrow phase
// makes it. The entry holds the other ship's box as it is.
bool pathsApart(const RShipIA* agent, const ShipRecord* ship, const ShipPathBox& other) {
    if (!other.agent) return false;
    return boxesApart(agent->PathLow(), agent->PathHigh(), other.low, other.high,
                      shipGap(ship, other.ship));
}

// The finer broad phase for two paths whose boxes meet: AvoidPredictedShip
// compares the samples of the same step, so when the boxes of every piece
// of the two paths lie farther apart than the margin, piece by piece,
// nothing changes either. Only paths of the same length are cut alike.
bool pathPiecesApart(const RShipIA* agent, const ShipRecord* ship, const ShipRecord* other) {
    const auto* theirs = static_cast<const RShipIA*>(other->ai);
    const int count = agent->SampleCount();
    if (!theirs || count < RShipIA::kPathPieces || theirs->SampleCount() != count) return false;
    const double gap = shipGap(ship, other);
    for (int k = 0; k < RShipIA::kPathPieces; ++k)
        if (!boxesApart(agent->PathPieceLow(k), agent->PathPieceHigh(k), theirs->PathPieceLow(k),
                        theirs->PathPieceHigh(k), gap))
            return false;
    return true;
}

// The box around a stretch.
struct Box {
    Vector3d low, high;
};
inline Box stretchBox(const Vector3d& from, const Vector3d& to) {
    return Box{{std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z)},
               {std::max(from.x, to.x), std::max(from.y, to.y), std::max(from.z, to.z)}};
}

// Where a flight from `position` ends `steps` + 1 steps on.
inline Vector3d flightEnd(const Vector3d& position, const Vector3d& velocity, double dt,
                          int steps) {
    return position + velocity * (dt * (steps + 1));
}

// The broad phase for a beam or a space object: whether the box around its
// flight over the look-ahead (from `position` to `steps` + 1 steps on) lies
// farther from the box around the own predicted path, along some axis,
// than `margin`, so that AvoidBeamShot or AvoidSpaceObject would find no
// sample within it. The slack, far beyond the rounding of the accumulated
// positions and of the sample distances, keeps the test on the safe side.
inline bool stretchApart(const Vector3d& from, const Vector3d& to, const Vector3d& pathLow,
                         const Vector3d& pathHigh, double margin) {
    const auto [low, high] = stretchBox(from, to);
    double extent = margin;
    for (const Vector3d* v : {&low, &high, &pathLow, &pathHigh})
        extent = std::max({extent, std::fabs(v->x), std::fabs(v->y), std::fabs(v->z)});
    return boxesApart(low, high, pathLow, pathHigh, margin + extent * 1e-9);
}

bool flightApart(const RShipIA* agent, const Vector3d& position, const Vector3d& velocity,
                 double dt, int steps, double margin) {
    return stretchApart(position, flightEnd(position, velocity, dt, steps), agent->PathLow(),
                        agent->PathHigh(), margin);
}

// The finer broad phase for a beam whose flight box meets the path's box:
// AvoidBeamShot compares the own sample of step i with the stretch the beam
// flies from i + 1 to i + 2 steps on (and the first sample with where the
// beam is), so when, for every piece of the path, the stretch of the
// piece's steps lies farther from the piece's box than the margin, nothing
// changes either. The slack is flightApart's.
bool beamPiecesApart(const RShipIA* agent, const Vector3d& position, const Vector3d& velocity,
                     double dt, double margin) {
    if (agent->SampleCount() < RShipIA::kPathPieces) return false;
    for (int k = 0; k < RShipIA::kPathPieces; ++k) {
        const int first = agent->PathPieceStart(k), end = agent->PathPieceStart(k + 1);
        const Vector3d from = k == 0 ? position : position + velocity * (dt * (first + 1));
        const Vector3d to = position + velocity * (dt * (end + 1));
        if (!stretchApart(from, to, agent->PathPieceLow(k), agent->PathPieceHigh(k), margin))
            return false;
    }
    return true;
}

// The bolts' flights over the look-ahead in boxes, kept while the bolts stay
// as they are (zeltorVersion), for the look-ahead and time step they were
// boxed for. For a path box it gives the kept bolts whose flight box lies
// within the largest margin any of them could have of it along every axis,
// in list order: each of the others is passed over by flightApart, since
// it lies farther than its own margin and slack (neither larger) along some
// axis, as the same differences computed the same way show. Bolts fired
// since it was made are at the head of the list, before all of these.
class BeamIndex {
public:
    // Made anew when the bolts changed or for another look-ahead; false
    // when it cannot answer (a coordinate or length not finite: the full
    // walk decides then).
    bool Renew(double dt, int steps) {
        const u64 fired = zeltorFiredCount(), version = zeltorVersion();
        if (built_ && version == version_ && dt == dt_ && steps == steps_ &&
            fired - fired_ < kFiredBeforeRenewal)
            return usable_;
        build(dt, steps);
        version_ = version;
        fired_ = fired;
        built_ = true;
        return usable_;
    }

    // The bolts fired since it was made: the first of the list.
    int FiredSince() const { return static_cast<int>(zeltorFiredCount() - fired_); }

    // The kept bolts that may come within their margin of the path box
    // (the own radius added to each bolt's length), in list order; false
    // when the bound is not finite.
    bool Near(const Vector3d& pathLow, const Vector3d& pathHigh, float radius,
              std::vector<ZeltorBeam*>& out) {
        out.clear();
        const double margin = kMarginFactor * static_cast<double>(longest_ + radius);
        double extent = std::max(margin, extent_);
        for (const Vector3d* v : {&pathLow, &pathHigh})
            extent = std::max({extent, std::fabs(v->x), std::fabs(v->y), std::fabs(v->z)});
        if (!std::isfinite(margin) || !std::isfinite(extent)) return false;
        const double gap = margin + extent * 1e-9;
        const double low = pathLow[axis_], high = pathHigh[axis_];
        // Sorted by the low ends along the axis: the boxes that start
        // beyond the path box's high end by more than the gap, a tail; those
        // before the first whose running high end reaches the path box's
        // low end within the gap, a head.
        const auto first = std::partition_point(runningHigh_.begin(), runningHigh_.end(),
                                                [&](double h) { return low - h > gap; });
        const auto last = std::partition_point(sortedLow_.begin(), sortedLow_.end(),
                                               [&](double l) { return !(l - high > gap); });
        candidates_.clear();
        for (auto k = first - runningHigh_.begin(); k < last - sortedLow_.begin(); ++k) {
            const int i = order_[static_cast<size_t>(k)];
            if (!boxesApart(low_[i], high_[i], pathLow, pathHigh, gap)) candidates_.push_back(i);
        }
        std::sort(candidates_.begin(), candidates_.end());
        for (int i : candidates_) out.push_back(beams_[static_cast<size_t>(i)]);
        return true;
    }

private:
    // So many bolts fired since make it anew rather than walk them all.
    static constexpr u64 kFiredBeforeRenewal = 16;

    void build(double dt, int steps) {
        dt_ = dt;
        steps_ = steps;
        beams_.clear();
        low_.clear();
        high_.clear();
        usable_ = true;
        longest_ = 0.0f;
        extent_ = 0.0;
        for (ZeltorBeam* beam = zeltorGetNext(nullptr); beam; beam = zeltorGetNext(beam)) {
            // As flightApart boxes it.
            const Vector3d from = Widen(beam->start);
            const auto [low, high] =
                stretchBox(from, flightEnd(from, Widen(beam->velocity), dt, steps));
            for (const Vector3d* v : {&low, &high})
                extent_ = std::max({extent_, std::fabs(v->x), std::fabs(v->y), std::fabs(v->z)});
            if (!std::isfinite(beam->length)) usable_ = false;
            longest_ = std::max(longest_, beam->length);
            beams_.push_back(beam);
            low_.push_back(low);
            high_.push_back(high);
        }
        if (!std::isfinite(extent_)) usable_ = false;
        // Along the axis over which the boxes' low ends spread the most.
        axis_ = 0;
        double widest = -1.0;
        for (int a = 0; a < 3 && !low_.empty(); ++a) {
            const auto [least, most] = std::minmax_element(
                low_.begin(), low_.end(),
                [a](const Vector3d& p, const Vector3d& q) { return p[a] < q[a]; });
            if ((*most)[a] - (*least)[a] > widest) {
                widest = (*most)[a] - (*least)[a];
                axis_ = a;
            }
        }
        order_.resize(beams_.size());
        for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
        std::sort(order_.begin(), order_.end(), [this](int p, int q) {
            return low_[static_cast<size_t>(p)][axis_] < low_[static_cast<size_t>(q)][axis_];
        });
        sortedLow_.resize(order_.size());
        runningHigh_.resize(order_.size());
        double running = -HUGE_VAL;
        for (size_t k = 0; k < order_.size(); ++k) {
            const auto i = static_cast<size_t>(order_[k]);
            sortedLow_[k] = low_[i][axis_];
            running = std::max(running, high_[i][axis_]);
            runningHigh_[k] = running;
        }
    }

    bool built_ = false, usable_ = false;
    u64 version_ = 0, fired_ = 0;
    double dt_ = 0.0;
    int steps_ = 0;
    int axis_ = 0;
    float longest_ = 0.0f;
    double extent_ = 0.0;
    std::vector<ZeltorBeam*> beams_;  // in list order
    std::vector<Vector3d> low_, high_;
    std::vector<int> order_;  // by the low end along the axis
    std::vector<double> sortedLow_, runningHigh_;
    std::vector<int> candidates_;
};

BeamIndex g_beamIndex;
bool g_beamIndexOn = true;

// The largest radius of the array's ships, read anew whenever a radius was
// written (shipRadiusVersion) or the list changed (shipListVersion, which
// every ship that joins moves): the gap of a pair with it for the other's
// radius is no smaller than the pair's own, so boxes farther apart than
// that along some axis are passed over by pathsApart too, without the
// other ship's record read. Not a number while any radius is not one: no
// box is then farther apart than the gap.
class LargestRadius {
public:
    float Of(const std::vector<ShipPathBox>& entries) {
        if (radii_ != shipRadiusVersion() || ships_ != shipListVersion() ||
            count_ != entries.size()) {
            radii_ = shipRadiusVersion();
            ships_ = shipListVersion();
            count_ = entries.size();
            largest_ = -HUGE_VALF;
            for (const ShipPathBox& entry : entries) {
                const float r = entry.ship->radius;
                if (std::isnan(r)) {
                    largest_ = r;
                    break;
                }
                largest_ = std::max(largest_, r);
            }
        }
        return largest_;
    }

private:
    u64 radii_ = ~u64{0}, ships_ = ~u64{0};
    size_t count_ = 0;
    float largest_ = 0.0f;
};

LargestRadius g_largestRadius;
bool g_radiusBoundOn = true;

// As shipGap computes it, with `largest` for the other's radius.
double boundGap(float largest, float radius) {
    return kMarginFactor * (largest + radius) * (1.0 + 1e-9);
}

// A predicted path and its look-ahead.
struct Path {
    const Vector3d* positions = nullptr;
    const Vector3d* forwards = nullptr;
    const double* lengths = nullptr;
    int count = 0;
};

Path pathOf(ShipRecord* ship) {
    Path path;
    GetShipAISamplePoints(ship, path.positions, path.forwards, path.lengths, path.count);
    return path;
}

// The look-ahead steps, never beyond the samples either path holds.
int lookAhead(int count, double dt, int limit) {
    return std::min(ClampStepCount(count, dt), limit);
}

// The square root of a value that rounding may have taken just below 0.
double rootOf(double value) { return value > 0.0 ? std::sqrt(value) : 0.0; }

// A segment threat's closest approach.
struct SegmentHit {
    double distance;
    Vector3d point, sample, forward;
    double length;
    int hit;
};

SegmentHit firstSample(const Path& own, const Vector3d& threat) {
    return SegmentHit{(own.positions[0] - threat).Length(),
                      threat,
                      own.positions[0],
                      own.forwards[0],
                      own.lengths[0],
                      1};
}

void pushAway(const SegmentHit& best, const Vector3d& segmentEnd, double margin,
              Vector3d& goalPoint, Vector3d& goalDirection) {
    if (!(best.distance < margin)) return;
    Vector3d push;
    double depth = 0.0;
    ThreatPushDirection(best.point, segmentEnd, margin, best.sample, best.forward, push, depth);
    BendGoalAwayFromThreat(goalPoint, goalDirection, push, depth, best.forward, best.length,
                           best.hit, goalPoint, goalDirection);
}

// The torpedo's flight replayed over the own path; `turn` (a rotation per
// step) turns the heading of a guided one.
void replayTorpedo(ShipRecord* ship, const ShotRecord* torpedo, double dt, double combined,
                   const Matrix3d* turn, Vector3d& goalPoint, Vector3d& goalDirection) {
    Vector3d x = Widen(torpedo->position);
    Vector3d w = Widen(torpedo->velocity);
    Vector3d heading = Widen(torpedo->aimDirection);
    double speed = torpedo->speed;
    const double top = torpedo->maxSpeed;
    const double acceleration = torpedo->acceleration;
    const double margin = kMarginFactor * combined;

    const Path own = pathOf(ship);
    if (own.count <= 0) return;
    const int m = lookAhead(own.count, dt, own.count);
    SegmentHit best = firstSample(own, x);
    for (int i = 0; i < m; ++i) {
        if (turn) heading = *turn * heading;
        const double next = speed < top ? std::min(speed + acceleration * dt, top) : speed;
        if (turn)
            w = heading * next;
        else
            w = w + heading * (next - speed);
        speed = next;
        const Vector3d previous = x;
        x = x + w * dt;
        const double d = DistanceToSegment(previous, x, own.positions[i]);
        if (d < best.distance)
            best = SegmentHit{d, x, own.positions[i], own.forwards[i], own.lengths[i], i + 1};
    }
    pushAway(best, best.point + w, margin, goalPoint, goalDirection);
}

// Whether a shot flying along `heading` from `offset` (its place less the
// ship's) flies within 60 degrees of straight at the ship.
inline bool approaches(const Vector3d& heading, Vector3d offset) {
    offset.Normalize();
    return !(heading.Dot(-offset) < kApproachCosine);
}

// The same answered without the square root and divisions where it is
// surely no: the product with the offset unnormalised lies below 0.49 times
// the offset's largest component, so the cosine lies below 0.49 (the offset
// is at least that component long), and no rounding of the normalised
// product, for a heading no longer than 4 (a unit one is at most 1.74 in
// the sum of its components), comes near the 0.01 to 0.5. Never for a zero
// offset or a NaN.
inline bool surelyNotApproaching(const Vector3d& heading, const Vector3d& offset) {
    const double reach = std::max({std::fabs(offset.x), std::fabs(offset.y), std::fabs(offset.z)});
    return heading.Dot(-offset) < 0.49 * reach &&
           std::fabs(heading.x) + std::fabs(heading.y) + std::fabs(heading.z) <= 4.0;
}

// The ship a guided torpedo flies at.
const ShipRecord* guidedTarget(const ShotRecord* torpedo) {
    return static_cast<const RPhotonIA*>(torpedo->agent)->Target();
}

}  // namespace

void AvoidCollisions(ShipRecord* ship, const Object3D* ignored, Vector3d& goalPoint,
                     Vector3d& goalDirection) {
    if (!ship || !ship->object) return;
    auto* agent = static_cast<RShipIA*>(ship->ai);
    if (!agent || (agent->mode & kAIModeNoAvoidance)) return;
    const double dt = GetAITimeStep();
    const int m = ClampStepCount(agent->SampleCount(), dt);
    const double top = AIShipTopSpeed(ship);
    if (top == 0.0) return;

    double r = m * top * kScanFactor;
    const Vector3d position = Widen(ship->object->position);
    const Vector3d velocity = shipWorldVelocity(ship);

    // The ships in list order, from the array of their path boxes: the
    // broad phase reads no ship record.
    const auto avoidShip = [&](const ShipPathBox& entry) {
        if (pathsApart(agent, ship, entry)) return;
        ShipRecord* other = entry.ship;
        if (passedOver(ship, agent, other) || other->object == ignored) return;
        Vector3d w = Widen(other->object->position) - position;
        if (!withinBox(w, r)) return;
        w.Normalize();
        const double closing = (velocity - shipWorldVelocity(other)).Dot(w);
        if (closing * m > r) return;
        if (pathPiecesApart(agent, ship, other)) return;
        AvoidPredictedShip(ship, other, goalPoint, goalDirection);
    };
    // Boxes apart by the gap of the largest radius are passed over before
    // the other ship's record is read; pathsApart would pass them over.
    const std::vector<ShipPathBox>& entries = ShipPathBoxes();
    if (g_radiusBoundOn) {
        const double gap = boundGap(g_largestRadius.Of(entries), ship->radius);
        const Vector3d &low = agent->PathLow(), &high = agent->PathHigh();
        for (const ShipPathBox& entry : entries) {
            if (entry.agent && boxesApart(low, high, entry.low, entry.high, gap)) continue;
            avoidShip(entry);
        }
    } else {
        for (const ShipPathBox& entry : entries) avoidShip(entry);
    }

    for (SpaceObject* object = objmgrGetNext(nullptr); object; object = objmgrGetNext(object)) {
        if (object->type < kFirstAvoidedType || object->type > kLastAvoidedType) continue;
        const Object3D* body = object->object;
        if (!body || body == ignored || object == agent->AttackObject()) continue;
        const double clearance = kObjectClearance * body->radius + ship->radius;
        const Vector3d x = Widen(body->position);
        Vector3d w = x - position;
        if (!withinBox(w, r)) continue;
        w.Normalize();
        const Vector3d drift = orientationOf(body) * Widen(body->localVelocity);
        if ((velocity - drift).Dot(w) * m > r) continue;
        if (flightApart(agent, x, drift, dt, agent->SampleCount(), clearance)) continue;
        AvoidSpaceObject(ship, x, drift, dt, clearance, goalPoint, goalDirection);
    }

    if (agent->mode & kAIModeNoShotAvoidance) return;

    const auto avoidBeam = [&](const ZeltorBeam* beam) {
        if (beam->owner == ship) return;
        const double combined = beam->length + ship->radius;
        const double reach = beam->length * m;
        const Vector3d x = Widen(beam->start);
        const Vector3d w = x - position;
        if (!withinBox(w, reach)) return;
        const Vector3d heading = Widen(beam->direction);
        if (surelyNotApproaching(heading, w) || !approaches(heading, w)) return;
        if (flightApart(agent, x, Widen(beam->velocity), dt, agent->SampleCount(),
                        kMarginFactor * combined) ||
            beamPiecesApart(agent, x, Widen(beam->velocity), dt, kMarginFactor * combined))
            return;
        AvoidBeamShot(ship, x, Widen(beam->velocity), dt, combined, goalPoint, goalDirection);
    };
    // The bolts fired since the index was made come first in the list, then
    // the kept ones that can come near; the rest flightApart passes over.
    static std::vector<ZeltorBeam*> nearBeams;
    ZeltorBeam* beam = zeltorGetNext(nullptr);
    if (g_beamIndexOn && g_beamIndex.Renew(dt, agent->SampleCount())) {
        for (int k = g_beamIndex.FiredSince(); k > 0 && beam; --k, beam = zeltorGetNext(beam))
            avoidBeam(beam);
        if (g_beamIndex.Near(agent->PathLow(), agent->PathHigh(), ship->radius, nearBeams)) {
            for (const ZeltorBeam* near : nearBeams) avoidBeam(near);
            beam = nullptr;
        }
    }
    for (; beam; beam = zeltorGetNext(beam)) avoidBeam(beam);

    for (ShotRecord* torpedo = shotGetNext(nullptr); torpedo; torpedo = shotGetNext(torpedo)) {
        if (torpedo->owner == ship) continue;
        const double combined = torpedo->stepLength + ship->radius + kTorpedoExtra;
        r = torpedo->stepLength * m;
        const Vector3d w = Widen(torpedo->position) - position;
        if (!withinBox(w, r)) continue;
        const Vector3d heading = Widen(torpedo->direction);
        if (surelyNotApproaching(heading, w) || !approaches(heading, w)) continue;
        if (torpedo->agent) {
            if (guidedTarget(torpedo) != ship) continue;
            AvoidGuidedTorpedo(ship, torpedo, dt, combined, goalPoint, goalDirection);
        } else {
            AvoidTorpedo(ship, torpedo, dt, combined, goalPoint, goalDirection);
        }
    }
}

void UseAvoidanceBeamIndex(bool on) { g_beamIndexOn = on; }

void UseAvoidanceRadiusBound(bool on) { g_radiusBoundOn = on; }

bool AvoidanceBoundPassesOver(ShipRecord* ship, int place) {
    const auto* agent = static_cast<const RShipIA*>(ship->ai);
    const std::vector<ShipPathBox>& entries = ShipPathBoxes();
    const ShipPathBox& entry = entries[static_cast<size_t>(place)];
    return agent && entry.agent &&
           boxesApart(agent->PathLow(), agent->PathHigh(), entry.low, entry.high,
                      boundGap(g_largestRadius.Of(entries), ship->radius));
}

bool AvoidanceShipPathsApart(ShipRecord* ship, int place) {
    const auto* agent = static_cast<const RShipIA*>(ship->ai);
    return agent && pathsApart(agent, ship, ShipPathBoxes()[static_cast<size_t>(place)]);
}

bool ShotApproaches(const Vector3d& heading, const Vector3d& offset) {
    return approaches(heading, offset);
}

bool ShotSurelyNotApproaching(const Vector3d& heading, const Vector3d& offset) {
    return surelyNotApproaching(heading, offset);
}

void ClosestApproachOfPredictedPaths(ShipRecord* ship, ShipRecord* other, double& distance,
                                     Vector3d& direction, Vector3d& forward, int& hit,
                                     double& length) {
    const Path own = pathOf(ship);
    const Path theirs = pathOf(other);
    distance = 0.0;
    direction = Vector3d();
    forward = Vector3d();
    hit = 1;
    length = 0.0;
    if (own.count <= 0 || theirs.count <= 0) return;
    const int m = lookAhead(theirs.count, GetAITimeStep(), std::min(own.count, theirs.count));
    int best = 0;
    distance = (own.positions[0] - theirs.positions[0]).Length();
    for (int i = 0; i < m; ++i) {
        const double d = (own.positions[i] - theirs.positions[i]).Length();
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    direction = own.positions[best] - theirs.positions[best];
    direction.Normalize();
    forward = own.forwards[best];
    hit = best + 1;
    length = own.lengths[best];
}

void AvoidPredictedShip(ShipRecord* ship, ShipRecord* other, Vector3d& goalPoint,
                        Vector3d& goalDirection) {
    const double margin = shipMargin(ship, other);
    double distance = 0.0, length = 0.0;
    Vector3d direction, forward;
    int hit = 1;
    ClosestApproachOfPredictedPaths(ship, other, distance, direction, forward, hit, length);
    if (!(distance < margin)) return;
    const Vector3d current = orientationOf(ship->object).Column(2);
    SideStepGoal(hit, current, margin, distance, direction, forward, length, goalPoint,
                 goalDirection);
}

void AvoidSpaceObject(ShipRecord* ship, const Vector3d& position, const Vector3d& velocity,
                      double dt, double clearance, Vector3d& goalPoint, Vector3d& goalDirection) {
    const Path own = pathOf(ship);
    if (own.count <= 0) return;
    const int m = lookAhead(own.count, dt, own.count);
    double best = (own.positions[0] - position).Length();
    Vector3d direction = own.positions[0] - position;
    direction.Normalize();
    Vector3d forward = own.forwards[0];
    double length = own.lengths[0];
    int hit = 1;
    Vector3d x = position;
    for (int i = 0; i < m; ++i) {
        x = x + velocity * dt;
        const double d = (own.positions[i] - x).Length();
        if (d < best) {
            best = d;
            direction = own.positions[i] - x;
            direction.Normalize();
            forward = own.forwards[i];
            length = own.lengths[i];
            hit = i + 1;
        }
    }
    if (best < clearance)
        SideStepGoal(hit, own.forwards[0], clearance, best, direction, forward, length, goalPoint,
                     goalDirection);
}

void AvoidBeamShot(ShipRecord* ship, const Vector3d& position, const Vector3d& velocity, double dt,
                   double combined, Vector3d& goalPoint, Vector3d& goalDirection) {
    Vector3d along = velocity;
    along.Normalize();
    const double margin = kMarginFactor * combined;
    const Vector3d step = velocity * dt;
    const double stepLength = step.Length();
    const Path own = pathOf(ship);
    if (own.count <= 0) return;
    const int m = lookAhead(own.count, dt, own.count);
    SegmentHit best = firstSample(own, position);
    Vector3d x = position;
    for (int i = 0; i < m; ++i) {
        x = x + step;
        const double d =
            DistanceToSegmentWithDirection(x, x + step, along, stepLength, own.positions[i]);
        if (d < best.distance)
            best = SegmentHit{d, x, own.positions[i], own.forwards[i], own.lengths[i], i + 1};
    }
    pushAway(best, best.point + step, margin, goalPoint, goalDirection);
}

void AvoidTorpedo(ShipRecord* ship, const ShotRecord* torpedo, double dt, double combined,
                  Vector3d& goalPoint, Vector3d& goalDirection) {
    replayTorpedo(ship, torpedo, dt, combined, nullptr, goalPoint, goalDirection);
}

void AvoidGuidedTorpedo(ShipRecord* ship, const ShotRecord* torpedo, double dt, double combined,
                        Vector3d& goalPoint, Vector3d& goalDirection) {
    const Matrix3d turn(Widen(torpedo->guidanceVector));
    replayTorpedo(ship, torpedo, dt, combined, &turn, goalPoint, goalDirection);
}

void WarpSteer(ShipRecord* ship, Vector3d& goalPoint, Vector3d& goalDirection) {
    if (!ship || !ship->object) return;
    RShipIA* agent = GetShipAI(ship);
    if (!agent) return;
    const double dt = GetAITimeStep();
    Vector3d velocity, acceleration, angular;
    ComputeObjectVelocities(ship, velocity, acceleration, angular);
    // A ship flying backwards or standing still finds nothing.
    if (!(velocity.z > 0.0)) return;
    const double r = kWarpScanFactor * velocity.z;
    const Vector3d position = Widen(ship->object->position);
    const Vector3d own = orientationOf(ship->object) * velocity;
    for (ShipRecord* other = shipGetNext(nullptr); other; other = shipGetNext(other)) {
        if (passedOver(ship, agent, other)) continue;
        const Vector3d w = Widen(other->object->position) - position;
        if (!withinBox(w, r)) continue;
        const double d = w.Length();
        // Two ships at the same point (both just out of warp): no direction
        // to steer by this step.
        if (d == 0.0) continue;
        const double closing = (own - shipWorldVelocity(other)).Dot(w / d);
        if (closing > 0.0 && d / closing <= kWarpContactTime)
            WarpAvoidShipPath(ship, other, dt, goalPoint, goalDirection);
    }
}

void WarpAvoidShipPath(ShipRecord* ship, ShipRecord* other, double dt, Vector3d& goalPoint,
                       Vector3d& goalDirection) {
    const double rho = ship->radius + other->radius;
    const double margin = std::min(rho + kWarpMarginExtra, 2.0 * rho);
    const Path own = pathOf(ship);
    const Path theirs = pathOf(other);
    if (own.count < 2 || theirs.count < 2) return;
    const int m = lookAhead(theirs.count, dt, std::min(own.count, theirs.count));

    SegmentHit best{(own.positions[0] - theirs.positions[0]).Length(),
                    theirs.positions[0],
                    own.positions[0],
                    own.forwards[0],
                    own.lengths[0],
                    1};
    Vector3d otherEnd = theirs.positions[1];

    // The own path is taken from where the ship stands when it moves
    // before the other in the frame, else from its first sample.
    const int offset = ShipUpdatedBefore(ship, other) ? 0 : 1;
    Vector3d ownPrevious = offset == 0 ? Widen(ship->object->position) : own.positions[0];
    Vector3d otherPrevious = Widen(other->object->position);
    for (int j = 0; j < m - offset - 1; ++j) {
        Vector3d a, b;
        const double d = ClosestPointsOfSegments(ownPrevious, own.positions[j + offset],
                                                 otherPrevious, theirs.positions[j], a, b);
        if (d < best.distance) {
            best = SegmentHit{d, otherPrevious, a, own.forwards[j], own.lengths[j], j + 1};
            otherEnd = theirs.positions[j];
        }
        ownPrevious = own.positions[j + offset];
        otherPrevious = theirs.positions[j];
    }
    pushAway(best, otherEnd, margin, goalPoint, goalDirection);
}

void SideStepGoal(int hit, const Vector3d& currentForward, double margin, double distance,
                  const Vector3d& direction, const Vector3d& forward, double length,
                  Vector3d& goalPoint, Vector3d& goalDirection) {
    const double twice = 2.0 * margin;
    if (!(distance < twice)) return;
    const Vector3d across = PerpendicularUnitInPlaneValue(forward, direction);
    const double side = direction.Dot(across) * distance;
    if (!(side < margin)) return;
    const double along = std::fabs(direction.Dot(forward)) * distance;
    if (!(along + side < twice)) return;
    const double reach = along > margin ? twice - side : margin;
    const double depth = reach - side;
    goalPoint =
        goalPoint + PerpendicularUnitInPlaneValue(currentForward, direction) * (depth / hit);
    const Vector3d axis = Vector3d::Cross(forward, direction);
    goalDirection = RotateAboutAxis(goalDirection, axis, std::atan2(depth, length));
}

void ThreatPushDirection(const Vector3d& a, const Vector3d& b, double margin,
                         const Vector3d& sample, const Vector3d& forward, Vector3d& push,
                         double& depth) {
    Vector3d line = b - a;
    const double lineLength = line.Normalize();
    const Vector3d w = sample - a;
    Vector3d towards = w;
    towards.Normalize();
    Vector3d n = lineLength == 0.0 ? PerpendicularUnitInPlaneValue(forward, towards)
                                   : PerpendicularUnitInPlaneValue(line, towards);
    const double distance = w.Dot(n);
    if (distance < margin) {
        push = n;
        depth = margin - distance;
    } else {
        push = Vector3d();
        depth = 0.0;
    }
}

void BendGoalAwayFromThreat(const Vector3d& goalPoint, const Vector3d& goalDirection,
                            const Vector3d& push, double depth, const Vector3d& forward,
                            double length, int hit, Vector3d& newPoint, Vector3d& newDirection) {
    const double c = forward.Dot(push);
    const double s = rootOf(1.0 - c * c);
    const Vector3d across = PerpendicularUnitInPlaneValue(goalDirection, push);
    const Vector3d point =
        goalPoint + goalDirection * (c * depth / hit) + across * (s * depth / hit);
    const double angle = std::atan2(s * depth, c * depth + length);
    const Vector3d axis = Vector3d::Cross(forward, push);
    newDirection = RotateAboutAxis(goalDirection, axis, angle);
    newPoint = point;
}
