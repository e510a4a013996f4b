// The go-to behaviour: a ship flown straight to a fixed point and brought
// to rest there, its AI switched off once it stands still on the point.
// Only the goal point and the goal direction are written; the coordinate
// update that runs beside it steers the ship there.
#pragma once

#include "ai/flight/leaf.h"

// Inputs: ship, destination (a point); outputs: goal point, goal direction.
// Each step the goal point moves along the line to the destination by what
// a profile that stops on the point allows in one step (rate half the
// forward acceleration limit, cruise at top speed). Farther than 10 units
// the goal direction is the line and is remembered; within 10 units the
// remembered heading holds (the ship's nose when it began that close), so
// small corrections at the end do not swing the ship about. With a step
// below 0.01 and a local velocity of exactly zero the ship's AI flags word
// is cleared. Never ends.
class RGoTo : public RLeafProcess<RGoTo> {
public:
    static constexpr const char* kName = "RGoTo";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RGoTo(RRSVar* ship, RRSVar* destination, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, destination), RRSVarList(goalPoint, goalDirection)) {}

    // Kept across resets.
    Vector3d storedHeading;
};

// Within this distance of the destination the stored heading holds.
constexpr double kGoToHeadingLock = 10.0;
// A step shorter than this counts as arrived.
constexpr double kGoToArrivalStep = 0.01;
