// Goal-setters that bring a ship to a place relative to its target and
// hold it there: the attack site (a point at a distance from the target
// along a direction fixed in the target's own axes), reached on a circle
// so that the ship passes it heading straight at the target; the same
// flight braking to a crawl at the site; and station keeping at a distance
// from the target, facing it and moving with it.
//
// Each writes the goal point and the goal direction (outputs 0 and 1)
// every AI tick for the coordinate update beside it; the target is seen
// through the agent's tracker of it. A process without its ship, its
// target, their 3D objects or the outputs it writes fails with a debug
// line, as do the site flights for a site direction that is not a point
// (or is zero) and a circle radius that is not positive.
#pragma once

#include "ai/flight/leaf.h"
#include "ai/manoeuvres/samplering.h"

// Inputs: 0 the ship, 1 the target, 2 the site distance a, 3 the circle
// radius R, 4 the site direction in the target's axes (a point). Outputs:
// goal point, goal direction, 2 the expected seconds to reach the site
// (a double; 1e30 until two samples of a falling distance exist).
// Flies at top speed to the site circle (of radius R through the site,
// square to the site direction), joins it on a tangent (or, from inside
// it, on a joining circle of R/2) at the circle's turning speed and
// succeeds on the step that takes the goal past the site.
class RFlyToAttackSite : public RLeafProcess<RFlyToAttackSite>, public SampleRing {
public:
    static constexpr const char* kName = "RFlyToAttackSite";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RFlyToAttackSite(RRSVar* ship, RRSVar* target, RRSVar* distance, RRSVar* radius,
                     RRSVar* direction, RRSVar* goalPoint, RRSVar* goalDirection,
                     RRSVar* timeToSite)
        : RLeafProcess(RRSVarList(ship, target, distance, radius, direction),
                       RRSVarList(goalPoint, goalDirection, timeToSite)) {}
};

// The same inputs; outputs goal point and goal direction. The same path,
// braking to 0.75 at the site and creeping on towards the target after
// it. Wishes the ship uncloaked (when it has a "Cloak" resource) while the
// path left is 3500 or less or the ship is inside the circle. Succeeds by
// the same rule as RFlyToAttackSite.
class RStickToAttackSite : public RLeafProcess<RStickToAttackSite> {
public:
    static constexpr const char* kName = "RStickToAttackSite";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RStickToAttackSite(RRSVar* ship, RRSVar* target, RRSVar* distance, RRSVar* radius,
                       RRSVar* direction, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, target, distance, radius, direction),
                       RRSVarList(goalPoint, goalDirection)) {}
};

// Inputs: 0 the ship, 1 the target ship, 2 the station distance d (three
// more inputs are taken and not read). Outputs: goal point, goal
// direction. Faces the target (leaning off its path when a collision
// threatens) and moves with it, closing or opening to d; the goal lies at
// least 0.8 (a target slower than 100) to 0.3 (faster than 300) of the
// target's step ahead. Succeeds only at AI difficulty 0, once nearer than
// 0.65 d.
class RStickToTargetShip : public RLeafProcess<RStickToTargetShip> {
public:
    static constexpr const char* kName = "RStickToTargetShip";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RStickToTargetShip(RRSVar* ship, RRSVar* target, RRSVar* distance, RRSVar* unused1,
                       RRSVar* unused2, RRSVar* unused3, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, target, distance, unused1, unused2, unused3),
                       RRSVarList(goalPoint, goalDirection)) {}
};
