// The coordinate-update processes: the leaves that turn a goal pair (a goal
// point and a goal direction, two point variables that a goal-setting
// process beside them rewrites every tick) into ship motion. Both run until
// the composite that holds them ends: every step returns 3 (running).
#pragma once

#include "ai/flight/leaf.h"

// Flags of RUpdateShipCoords.
constexpr i32 kCoordsAvoid = 0x1;      // steer around ships, bodies and shots
constexpr i32 kCoordsLimitTurn = 0x2;  // ask the nose to turn only one step's worth

// Inputs: 0 the ship, 1 the reference 3D object (or none), 2 the goal
// point, 3 the goal direction, 4 the flags. Each step works on copies of
// the goal pair (the shared variables are never written): avoidance, the
// turn limit, the flight controller (unlimited velocity while the warp
// drives the ship) and the roll; then the commanded velocity and rotation
// rates go into the ship.
class RUpdateShipCoords : public RLeafProcess<RUpdateShipCoords> {
public:
    static constexpr const char* kName = "RUpdateShipCoords";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RUpdateShipCoords(RRSVar* ship, RRSVar* reference, RRSVar* goalPoint, RRSVar* goalDirection,
                      RRSVar* flags)
        : RLeafProcess(RRSVarList(ship, reference, goalPoint, goalDirection, flags), std::nullopt) {
    }
};

// Inputs: 0 the ship, 1 the reference ship (or none), 2 the goal point, 3
// the goal direction. Each step puts the ship on its goal at once.
class RUpdateShipCoordsX : public RLeafProcess<RUpdateShipCoordsX> {
public:
    static constexpr const char* kName = "RUpdateShipCoordsX";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RUpdateShipCoordsX(RRSVar* ship, RRSVar* reference, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, reference, goalPoint, goalDirection), std::nullopt) {}
};
