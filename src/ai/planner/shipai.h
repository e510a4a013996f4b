// The AI's glue to ships and space objects: the AI's start and end, a
// ship's agent made on first use, ticked each step and released with the
// ship, the orbit order of a space object, the order words, the warp
// orders and the camera orders.
//
// An exception that escapes one ship's AI tick is caught there and logged,
// and that ship's plan is dropped, so one agent cannot end the game. A ship
// deleted or a space object removed leaves no agent pointing at it: the
// AI's delete handlers (registered by InitAI, or with the first agent)
// release the ship's own agent and clear the trackers, targets, avoid,
// ignore-collisions ships and attack objects of the others.
// Stand-in until the module is built: MakeObjectOrbit keeps the orbit in a
// small agent of its own, which the TickObjectAI stand-in moves without
// spin. The order words only record themselves ("immovable" and "movable"
// set and clear the agent's mode bit 0x100000); the warp-out order calls
// the turn routine after the start delay and, when it succeeds, the warp
// routine; the warp-in order places the ship at the arrival point and calls
// the completion routine at the next timed-event pass. Listed under
// "Stand-ins" in docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

#include "ai/flight/netmotion.h"  // the ships' network motion: ResetShipNetMotion ...
#include "ai/flight/shipagent.h"
#include "engine3d/math3d.h"
#include "host/types.h"
#include "ship/hooks.h"

struct SpaceObject;
struct ShipRecord;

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

// The AI's start and end (the ship module's start-up and exit): the
// kernel's start-up, the delete handlers and one draw of the AI generator;
// the kernel's shutdown (the variable pool, the learning files), the photon
// and space-object agents freed, the attack-point files closed, and the
// report of what the AI left alive. The delete handlers stay registered.
void InitAI();
void ShutdownAI();

// ---- ships ------------------------------------------------------------------
// The ship's agent, made on first use (the ship's AI flags word then 0).
RShipIA* GetShipAI(ShipRecord* ship);
// With the ship's AI flag 0x1 set and an agent: one tick of the agent
// (its reactor, then its planner's messages) and 1; otherwise 0.
int TickShipAI(ShipRecord* ship);
// Deletes the ship's agent (printing its plan's node usage under mode bit
// 0x4) and frees the ship's flee and attack conditions; the agent pointer
// and the AI flags word become 0. During the agent's own tick the release
// waits for the end of the tick.
void ReleaseShipAI(ShipRecord* ship);
// The first ship named so, without regard to case, or null.
ShipRecord* FindShipByName(const char* name);
// Argument kinds of an order word: the target's record (a ship or space
// object) and a text.
constexpr int kAIArgRecord = 0;
constexpr int kAIArgText = 6;
// An order word with its argument kind and argument; 0 for a missing ship
// and for the words a ship without an agent ignores.
int SendShipAIMessage(ShipRecord* ship, const char* word, int kind, const void* argument);

void MakeShipWarpOut(ShipRecord* ship, ShipTurnRoutine turn, double turnValue, double startDelay,
                     double warp1, double warp2, double warp3, ShipWarpRoutine warp);
void MakeShipWarpIn(ShipRecord* ship, ShipWarpRoutine done, const double arrival[3], double first,
                    double second);
// The external camera follows the ship at a distance and angle, or at an
// offset (x, y, z); goes to an offset given in the ship's frame.
void MakeCameraFollow(ShipRecord* ship, double distance, double angle);
void MakeCameraFollow2(ShipRecord* ship, double x, double y, double z);
void MakeCameraGoTo(ShipRecord* ship, const double offset[3]);
// The go-to and fly-in-direction orders ("goto" with the point,
// "flyindirection" with the direction and the speed as its fourth value).
void MakeShipGoTo(ShipRecord* ship, const float point[3]);
void MakeShipFlyInDirection(ShipRecord* ship, const float direction[3], float speed);

// For tests: every order since the last reset, "word" with the ship's name
// (and for the camera orders and the warp orders their values; for an
// order word its argument kind and argument, with a copy of the text for
// kind 6 when it has one).
struct ShipAIOrder {
    std::string ship;
    std::string word;
    double values[4];
    int kind;  // -1 for the orders without a kind
    const void* argument;
    std::string text;
};
const std::vector<ShipAIOrder>& shipAIStandInOrders();
// Forgets the orders and cancels the pending warp steps; frees every ship
// agent without touching the ships (they may be gone); the delete handlers
// count as unregistered (tests).
void shipAIStandInReset();
