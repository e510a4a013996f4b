// Flying in formation: a ship kept at a fixed place in a leader's frame (an
// offset such as behind and to the left, from the follow-pattern words).
// Only the goal point and the goal direction are written; the coordinate
// update beside it steers the ship.
#pragma once

#include "ai/flight/leaf.h"

// Inputs: follower, leader (a ship, seen through the follower's tracker of
// it), offset (a point in the leader's frame); outputs: goal point, goal
// direction. Each step plans afresh a path to the pattern point T that
// never crosses the leader:
//   - direct, straight at T, when the follower is level with or beyond T
//     as seen from the leader, or inside the sphere whose diameter runs
//     from the leader to T;
//   - tangent, from outside the pattern sphere (radius r = |T - leader|
//     about the leader): straight to the tangent point, then along the
//     great circle to T;
//   - inner circle, from inside the pattern sphere: along the circle of
//     radius r / 2 through the leader and the follower out to the pattern
//     sphere, then along it to T (and on along its tangent at T).
// The goal point moves one step along the path under a profile that comes
// to rest at T (rate half the forward acceleration limit, the arcs at their
// turning speed limits). Within 0.2 R of T (R the follower's radius) the
// goal direction turns towards the leader's forward axis, reaching it at
// 0.05 R. A leader that is no ship of the list fails the process with
// "RFollowPattern: the leader is not a ship\n". Otherwise never ends.
class RFollowPattern : public RLeafProcess<RFollowPattern> {
public:
    static constexpr const char* kName = "RFollowPattern";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RFollowPattern(RRSVar* ship, RRSVar* leader, RRSVar* offset, RRSVar* goalPoint,
                   RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, leader, offset), RRSVarList(goalPoint, goalDirection)) {}
};

// The three ways to the pattern point.
enum class FollowApproach { Direct, Tangent, InnerCircle };

// One step of the path: the follower at s, the leader at leaderPosition
// with orientation leader (columns its axes), the pattern point
// leaderPosition + leader * offset; radius R, top speed v, forward
// acceleration a, the ship itself for its turning speed limits.
struct FollowStep {
    FollowApproach approach;
    Vector3d goalPoint;
    Vector3d goalDirection;
};
FollowStep FollowPatternStep(const ShipRecord* ship, const Vector3d& s,
                             const Vector3d& leaderPosition, const Matrix3d& leader,
                             const Vector3d& offset, double dt);
