#include "ai/planner/flightplans.h"

#include <cstdio>

#include "ai/flight/shipagent.h"
#include "ai/planner/plan.h"
#include "ship/core/ship.h"

namespace {

i16 keepRunning(RRSVarList* /*input*/, RRSVarList* /*output*/, RProcess* /*self*/) {
    return kRunning;
}

RProcess* buildWaitMid(RIA* /*agent*/, RPlan* /*node*/) {
    return new RProcess("WaitMid", keepRunning, std::nullopt, std::nullopt, nullptr);
}

}  // namespace

RPlan* MakeWaitMidPlan(RIA* agent) {
    const auto* shipAgent = dynamic_cast<const RShipIA*>(agent);
    const char* name = shipAgent && shipAgent->Ship() ? shipAgent->Ship()->name
                       : agent                        ? agent->Name()
                                                      : "";
    char plan[64];
    std::snprintf(plan, sizeof plan, "WaitMid %s", name);
    return new RPlan(plan, agent, nullptr, 0, buildWaitMid);
}
