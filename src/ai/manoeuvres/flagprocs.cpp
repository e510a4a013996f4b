/*
 * One-shot changes to an agent's state: its behaviour flag, its ship's alert, its target and
 * enemies. Both processes succeed at once even when the agent or a ship is missing, so success
 * does not prove that anything changed.
 */
#include "ai/manoeuvres/flagprocs.h"

#include "ai/flight/shipagent.h"
#include "krx/core/debug.h"
#include "ship/control/alert.h"
#include "ship/core/ship.h"

void ReplaceBehaviourFlag(RShipIA* agent, u32 bit) {
    if (!agent) return;
    // Clearing the whole group first keeps the previous behaviour from lingering beside the new
    // one; mode bits outside the mask survive.
    agent->mode = (agent->mode & ~kAIModeBehaviours) | bit;
    if (bit == kAIModeTractorFighting) debug_printf("FightingTractoring flag set\n");
}

i16 GoToRedAlertProcess::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    if (ship) {
        shipSetAlert(ship, kShipRedAlert);
        debug_printf("%s put at red alert\n", ship->name);
    }
    return kSucceeded;
}

i16 MakeEnemyProcess::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* other = LeafShip(input, 1);
    if (agent && other) {
        agent->SetTarget(other);
        agent->AddEnemyToKill(other);
        // An agent without a ship is logged under its own name.
        debug_printf("%s made an enemy of %s\n", other->name,
                     agent->Ship() ? agent->Ship()->name : agent->Name());
    }
    return kSucceeded;
}
