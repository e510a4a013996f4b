/*
 * Builds single-node plans whose process does nothing but report that it is running, so none of
 * them ends by itself. The three public functions differ only in the name they give the node,
 * which buildHold passes on to the process.
 */
#include "ai/combat/combatplans.h"

#include <cstdio>

#include "ai/flight/shipagent.h"
#include "ai/planner/plan.h"
#include "ship/core/ship.h"

namespace {

i16 holdPlace(RRSVarList* /*input*/, RRSVarList* /*output*/, RProcess* /*self*/) {
    return kRunning;
}

RProcess* buildHold(RIA* /*agent*/, RPlan* node) {
    return new RProcess(node ? node->Name() : "Hold", holdPlace, std::nullopt, std::nullopt,
                        nullptr);
}

RPlan* holdingLeaf(const char* name, RIA* agent) {
    return new RPlan(name, agent, nullptr, 0, buildHold);
}

}  // namespace

RPlan* CombatRootPlan(RIA* agent, const char* /*chosenSystem*/) {
    return holdingLeaf("PRoot", agent);
}

RPlan* CombatWaitAfarPlan(RIA* agent) {
    const auto* shipAgent = dynamic_cast<const RShipIA*>(agent);
    const char* ship = shipAgent && shipAgent->Ship() ? shipAgent->Ship()->name
                       : agent                        ? agent->Name()
                                                      : "";
    char name[64];
    // The buffer leaves 54 characters for the ship's name; a longer one is cut off.
    std::snprintf(name, sizeof name, "WaitAfar %s", ship);
    return holdingLeaf(name, agent);
}

RPlan* CombatStopPlan(RIA* agent) { return holdingLeaf("Stop", agent); }
