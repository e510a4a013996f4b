// Flying away from a ship along a widening corkscrew: a conical spiral
// whose tip is the other ship (RFlySpiralFrom). Like the other manoeuvres
// it does not steer: each step it writes a goal point one step further out
// along the spiral (output 0) and the direction to it (output 1), each only
// when the output list holds it, and runs (3).
#pragma once

#include "ai/flight/leaf.h"

// The spiral in its own frame (tip at the origin, axis z): for t >= 0 the
// point t sa cos(wt), t sb sin(wt), t sqrt(1 - sa² cos²(wt) - sb² sin²(wt)),
// which lies t from the tip and turns once about z on an elliptic cone
// (sa, sb the sines of its half-angles towards x and y) every 2 pi / w of
// t. A radicand that rounds below 0 counts as 0.
struct SpiralShape {
    double sa = 0.0, sb = 0.0, omega = 0.0;

    Vector3d At(double t) const;
    // The squared distance from the point at t to p0 (spiral coordinates),
    // and its derivative with respect to t.
    double DistanceSquared(const Vector3d& p0, double t, double& derivative) const;
};

// Inputs: 0 the ship, 1 the ship to spiral away from, 2 the first
// reference direction (a point), 3 and 4 the cone's half-angles alpha
// (towards x) and beta (towards y), radians, 5 the pitch length L (the
// distance from the tip over which the spiral turns once). The spiral runs
// through the ship; each step the goal is one top-speed step on along it
// (found by bracketing in steps of L/8, at most kSpiralBracketPasses of
// them, then Newton-Raphson), and the spiral's frame is carried to the
// next step in the reference field. No step (a top speed of 0, a pitch
// length that is not positive, a bracket that never closes, a spiral that
// cannot be formed from values that are not numbers): the goal is the
// ship's own position, the goal direction zero (the nose held) and the
// reference field unchanged.
class RFlySpiralFrom : public RLeafProcess<RFlySpiralFrom> {
public:
    static constexpr const char* kName = "RFlySpiralFrom";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RFlySpiralFrom(RRSVar* ship, RRSVar* other, RRSVar* reference, RRSVar* alpha, RRSVar* beta,
                   RRSVar* pitch, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, other, reference, alpha, beta, pitch),
                       RRSVarList(goalPoint, goalDirection)) {}

    // The direction from the last spiral point straight to the axis; zero
    // until the first step (input 2 is read while it is zero).
    Vector3d spiralReference;
};

// The most passes of L/8 the bracket takes before the step is given up.
constexpr int kSpiralBracketPasses = 1000;
