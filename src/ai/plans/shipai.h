// The AI's glue to ships and space objects: the AI's start and end, a
// ship's agent made on first use, ticked each step and released with the
// ship, the order words sent to a ship, the go-to, fly and camera orders,
// the warp orders (the agents of space objects: ai/plans/objagent.h).
//
// An exception that escapes one ship's AI tick is caught there and logged,
// and that ship's plan is dropped, so one agent cannot end the game. A ship
// deleted or a space object removed leaves no agent pointing at it
// (OnShipDeletedAI, registered by InitAI or with the first agent): the
// deleted ship's agent goes, torpedoes guided towards it fly on unguided;
// an agent whose target it was (or the ship its
// current plan was ordered against) waits afar when it steers its ship and
// is released otherwise (its ship keeps its flee and attack conditions);
// every other agent forgets its tracker, target, avoid and
// ignore-collisions ship when they were the deleted ship.
#pragma once

#include "ai/flight/netmotion.h"  // the ships' network motion: ResetShipNetMotion ...
#include "ai/flight/shipagent.h"
#include "ai/kernel/agent.h"
#include "engine3d/math3d.h"
#include "host/types.h"
#include "ship/hooks.h"

struct SpaceObject;
struct ShipRecord;

// The AI's start and end (the ship module's start-up and exit): the
// kernel's start-up, the delete handlers and one draw of the AI generator
// (of -(frame count & 0x40000000), so nothing changes for the first 2^30
// frames); in this order the variable pool destroyed, the attack-point
// files and the learning files saved, the photon and space-object agents
// deleted, and the report of what the AI left alive ("#Processes left %d"
// ... "#RRSVars left %d", each only when not zero). The delete handlers
// stay registered.
void InitAI();
void ShutdownAI();
// Registers the AI's ship-delete and object-delete handlers (OnShipDeletedAI,
// OnObjectDeletedAI) once; InitAI and the first agent made call it (the
// agent through ShipAgentHooks::registerDeleteHandlers).
void RegisterAIDeleteHandlers();
// A removed space object: every ship agent attacking it is released (its
// ship keeps its flee and attack conditions and gets a fresh agent on its
// next use); every other agent forgets it as target and attack object.
void ReleaseShipAgentsOfObject(const SpaceObject* object);

// ---- ships ------------------------------------------------------------------
// The ship's agent comes from GetShipAI (ai/flight/shipagent.h).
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
// An order word with its argument (kind and value, ai/kernel/agent.h):
// 0 for a missing ship; a ship without an agent ignores exactly "+", "-",
// "learn", "on", "off" and "save" (with case) with 0 and stays without
// one; any other word makes the agent and goes to RIA::Message.
int SendShipAIMessage(ShipRecord* ship, const char* word, const AIArgument& argument);
// The AI's ship-delete handler (see above).
void OnShipDeletedAI(ShipRecord* ship);
// Whether the agent's tick is running (its orders then go through its
// planner's queue).
bool shipAIAgentTicking(const RShipIA* agent);
// Whether the ship's agent is being deleted because the ship itself goes:
// ShipAIBeingFreed (ai/flight/shipagent.h), which ReleaseShipAI's deletion
// (DeleteShipAgent) sets.

// The warp module's orders: the ship flies the warp-out plan (the turn
// with the turn value and start delay, then the run-up with the three warp
// values) or the warp-in plan (to the arrival point with the two values),
// the values and completion routines passed on unchanged; AI flags 3 and
// the ship's warping-out (warping-in) flag set. The warp-out prints
// "<ship> ordered to warp out".
void MakeShipWarpOut(ShipRecord* ship, ShipTurnRoutine turn, double turnValue, double startDelay,
                     double warp1, double warp2, double warp3, ShipWarpRoutine warp);
void MakeShipWarpIn(ShipRecord* ship, ShipWarpRoutine done, const double arrival[3], double first,
                    double second);
// The ship named "external camera" follows the ship at a distance and an
// angle, or at an offset (x, y, z) in the ship's frame; or is placed at an
// offset given in the ship's frame, looking at the ship. Without the
// camera: "Camera not found in MakeCameraFollow!" (..Follow2, ..GoTo).
void MakeCameraFollow(ShipRecord* ship, double distance, double angle);
void MakeCameraFollow2(ShipRecord* ship, double x, double y, double z);
void MakeCameraGoTo(ShipRecord* ship, const double offset[3]);
// The ship flies to the point (its agent's point field, "GoToPlan"), or in
// the direction at the speed (a zero direction is the ship's forward
// axis); both set the AI flags to 3.
void MakeShipGoTo(ShipRecord* ship, const float point[3]);
void MakeShipFlyInDirection(ShipRecord* ship, const float direction[3], float speed);

// Frees every ship agent without touching the ships (they may be gone);
// the delete handlers count as unregistered (tests).
void shipAIReset();
