// Small leaf processes that plans put beside the flight processes: three
// goal-setters for the coordinate update (slowing to a stop, stopping dead,
// turning to face a ship or a space object), three tests that end a branch
// of a plan (within range, unable to get away, able to see) and one action
// (engaging the tractor beam on a ship).
//
// The goal-setters write a goal point and a goal direction into outputs 0
// and 1, each only when the output list holds it, and always run (3). A
// missing ship or object (a null pointer, or no 3D object) writes nothing
// and the process keeps running; the tests then answer "not yet" (3).
#pragma once

#include <array>

#include "ai/flight/leaf.h"

// Inputs: 0 the ship, 1 the deceleration (units per second per second).
// Each step the goal point is where the ship's present velocity, slowed by
// one step of that deceleration (to rest when less is left), takes it in
// one step; the goal direction is its own nose. A ship that neither moved
// nor turned in its last update writes nothing, so the goal of the step
// before stays.
class RSlowToStop : public RLeafProcess<RSlowToStop> {
public:
    static constexpr const char* kName = "RSlowToStop";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RSlowToStop(RRSVar* ship, RRSVar* deceleration, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, deceleration), RRSVarList(goalPoint, goalDirection)) {}
};

// Input: the ship. The goal is where the ship is, its nose as it points.
class RStopX : public RLeafProcess<RStopX> {
public:
    static constexpr const char* kName = "RStopX";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RStopX(RRSVar* ship, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship), RRSVarList(goalPoint, goalDirection)) {}
};

// Inputs: 0 the ship, 1 the other ship (RTurnToShip) or the space object
// (RTurnToObject). The goal point is the ship's own position, the goal
// direction the line to the other's 3D object (not through the tracker); at
// the same position, the way the other's nose points.
class RTurnToShip : public RLeafProcess<RTurnToShip> {
public:
    static constexpr const char* kName = "RTurnToShip";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RTurnToShip(RRSVar* ship, RRSVar* other, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, other), RRSVarList(goalPoint, goalDirection)) {}
};

class RTurnToObject : public RLeafProcess<RTurnToObject> {
public:
    static constexpr const char* kName = "RTurnToObject";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RTurnToObject(RRSVar* ship, RRSVar* object, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, object), RRSVarList(goalPoint, goalDirection)) {}
};

// Inputs: 0 the ship, 1 the other ship, 2 the range. Succeeds (1) when the
// other ship, where the tracker sees it, lies strictly nearer than the
// range; else runs (3).
class RWithinRange : public RLeafProcess<RWithinRange> {
public:
    static constexpr const char* kName = "RWithinRange";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RWithinRange(RRSVar* ship, RRSVar* other, RRSVar* range)
        : RLeafProcess(RRSVarList(ship, other, range), std::nullopt) {}
};

// Inputs: 0 the ship, 1 the other ship. Fails (2) when the ship, flying
// straight ahead at its top speed with its nose turned away from the other
// ship (more than 120 degrees off the line to it), has not changed its
// distance to it by a tenth of its top speed per second over the last ten
// steps: it cannot get away. Otherwise runs (3).
class RCantGetAwayFrom : public RLeafProcess<RCantGetAwayFrom> {
public:
    static constexpr const char* kName = "RCantGetAwayFrom";
    static constexpr int kCapacity = 10;
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RCantGetAwayFrom(RRSVar* ship, RRSVar* other)
        : RLeafProcess(RRSVarList(ship, other), std::nullopt) {}

    // The last distances to the other ship and the AI time step of each,
    // written in a ring; slots not yet written hold 0.
    std::array<double, kCapacity> distances{};
    std::array<double, kCapacity> timeSteps{};
    i32 nextSlot = 0;
    i32 capacity = kCapacity;
};

// Inputs: 0 the ship, 1 the other ship. Succeeds (1) while the ship's agent
// sees the other ship; else runs (3).
class RCanSee : public RLeafProcess<RCanSee> {
public:
    static constexpr const char* kName = "RCanSee";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RCanSee(RRSVar* ship, RRSVar* other) : RLeafProcess(RRSVarList(ship, other), std::nullopt) {}
};

// Inputs: 0 the ship, 1 the ship to tractor, 2 a distance (not used). In
// its one step: when the beam can take the other ship, makes it the ship's
// target and toggles the beam on it (engages it, or releases a beam that is
// held); otherwise prints the refusal. Succeeds (1) either way.
class RTractorShip : public RLeafProcess<RTractorShip> {
public:
    static constexpr const char* kName = "RTractorShip";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RTractorShip(RRSVar* ship, RRSVar* other, RRSVar* distance)
        : RLeafProcess(RRSVarList(ship, other, distance), std::nullopt) {}
};
