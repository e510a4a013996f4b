// The AI's glue to ships and space objects: here only the orbit order of a
// space object.
// Stand-in until the module is built: MakeObjectOrbit keeps the orbit in a
// small agent of its own, which the TickObjectAI stand-in moves without
// spin. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include <string>
#include <vector>

#include "engine3d/math3d.h"

struct SpaceObject;

// The orbit stored for an object (its `agent`).
struct ObjectOrbitAgent {
    SpaceObject* object;
    SpaceObject* centre;
    double apoapsis[3];  // unit
    double plane[3];     // unit, perpendicular to apoapsis
    double a, b, period;
    int lastDate;
    bool ran;
    ObjectOrbitAgent* next;
};

// Lengths and periods that are not positive take 10000, 8000, 10000, 10000.
void MakeObjectOrbit(SpaceObject* object, SpaceObject* centre, const Point3D* axis,
                     const Point3D* reference, float a, float b, float ignored, float period,
                     const Point3D* spinAxis, float spinPeriod);
// Frees every agent (tests, the end of space flight).
void DeleteAllObjectAIs();

// The AI's start and end (the ship module's start-up); they do nothing yet.
void InitAI();
void ShutdownAI();

// ---- the ship's agent -----------------------------------------------------
// STAND-INS until the ship agent is built: no ship has an agent. TickShipAI
// and UpdateShipAIMotion do nothing (a ship keeps the pose and velocity it
// was given), GetShipAI gives null, ReleaseShipAI frees the ship's
// conditions only, LoadAttackRecord gives null; the orders record their
// arguments (aiStandInCalls) and answer 0.
struct ShipRecord;
int TickShipAI(ShipRecord* ship);
void UpdateShipAIMotion(ShipRecord* ship);
void* GetShipAI(ShipRecord* ship);
void ReleaseShipAI(ShipRecord* ship);
void* LoadAttackRecord(ShipRecord* ship);
int SendShipAIMessage(ShipRecord* ship, const char* word, int kind, const void* argument);
void MakeShipGoTo(ShipRecord* ship, const float point[3]);
void MakeShipFlyInDirection(ShipRecord* ship, const float direction[3], float speed);
void MakeCameraFollow2(ShipRecord* ship, double x, double y, double z);
// The frame time in seconds (the frame delta x 0.001); a time that is not
// above 0 prints "WARNING: dt <= 0!" and gives the last good one (1.0 at
// first).
double GetAITimeStep();

struct AIStandInCall {
    std::string function;
    ShipRecord* ship;
    std::string word;  // the order word
    double values[3];  // the point, direction or offset
    double speed;      // of a flight in a direction
};
std::vector<AIStandInCall>& aiStandInCalls();
void aiStandInReset();
