// What a plan was made for, as the tests compare it: the arguments a
// recording leaf of the plan library kept, the chosen part of the attack
// root ("none" without one), "AttackObjectPlan" for the root that attacks
// a space object; "" for any other node.
#pragma once

#include <cstring>
#include <string>

#include "ai/planner/planlibrary.h"
#include "ai/planner/rootplan.h"

namespace aitest {

inline std::string planArguments(const RPlan* plan) {
    if (const auto* root = dynamic_cast<const RootPlan*>(plan))
        return root->chosenTarget[0] ? root->chosenTarget : "none";
    if (plan && plan->type == kPlanSequence && std::strcmp(plan->Name(), "PRoot") == 0 &&
        plan->firstChild)
        return plan->firstChild->Name();
    return planStandInArguments(plan);
}

}  // namespace aitest
