// The nearby-planet search of the hiding plan and the plain cruise it falls
// back on: the closest planet, moon or sun within a radius of a ship (the
// same search answers the plan library's question whether a body is near),
// the process that looks once and hands the body on, and the process that
// flies straight ahead at top speed.
#pragma once

#include "ai/flight/leaf.h"

// The closest body of type planet (1), moon (3) or sun (4) whose 3D object
// lies within `radius` of the ship's (the radius itself included); of two
// at the same distance the earlier in the registry. Null, with the
// distance 0.0, when there is none (or no ship).
SpaceObject* FindClosestNearbyPlanet(const ShipRecord* ship, double radius, double& distance);
// The same search in the plan library's form: the body found (or null)
// through `planet`, its distance through `distance`.
inline void FindClosestPlanet(const ShipRecord* ship, SpaceObject*& planet, double maxDistance,
                              double& distance) {
    planet = FindClosestNearbyPlanet(ship, maxDistance, distance);
}

// Inputs: ship, search radius (a double); output: the body found (a
// pointer, 0 when none). Succeeds on its first step when a body lies
// within the radius, fails when none does. An empty output list cannot
// take the result: the process then fails with
// "RFindClosestNearbyPlanet: no output\n".
class RFindClosestNearbyPlanet : public RLeafProcess<RFindClosestNearbyPlanet> {
public:
    static constexpr const char* kName = "RFindClosestNearbyPlanet";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RFindClosestNearbyPlanet(RRSVar* ship, RRSVar* radius, RRSVar* found)
        : RLeafProcess(RRSVarList(ship, radius), RRSVarList(found)) {}
};

// Input: ship; outputs: goal point, goal direction. The goal point one
// top-speed step ahead along the ship's nose, the goal direction the nose;
// "RCruise RUNNING\n" on the debug channel every step. Never ends.
class RCruise : public RLeafProcess<RCruise> {
public:
    static constexpr const char* kName = "RCruise";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RCruise(RRSVar* ship, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship), RRSVarList(goalPoint, goalDirection)) {}
};
