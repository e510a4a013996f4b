// The arguments a plan node was made with, as text: ships and objects by
// name ("none" for null), numbers as %g, in the order of the node's
// fields ("Rock -1", "0 0.6 0.8 50", "Beta 300 0.5"); the attack root
// its chosen part ("none" without one), the root that attacks a space
// object "AttackObjectPlan"; other nodes "".
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "ai/plans/cameraplans.h"
#include "ai/plans/flightplans.h"
#include "ai/plans/rootplan.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace aitest {

inline std::string argName(const ShipRecord* ship) { return ship ? ship->name : "none"; }
inline std::string argName(const SpaceObject* object) { return object ? object->name : "none"; }
inline std::string argNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
inline std::string argPoint(const Vector3d& p) {
    return argNumber(p.x) + " " + argNumber(p.y) + " " + argNumber(p.z);
}

inline std::string planArguments(const RPlan* plan) {
    if (const auto* p = dynamic_cast<const BuzzAroundPointPlan*>(plan)) return argPoint(p->point);
    if (const auto* p = dynamic_cast<const BuzzAroundShipPlan*>(plan)) return argName(p->target);
    if (const auto* p = dynamic_cast<const FollowObjectPlan*>(plan))
        return argName(p->object) + " " + argNumber(p->distance);
    if (const auto* p = dynamic_cast<const FlyToObjectThenAIOffPlan*>(plan))
        return argName(p->object) + " " + argNumber(p->distance);
    if (const auto* p = dynamic_cast<const HitObjectAtSpecifiedTimePlan*>(plan))
        return argName(p->object) + " " + argNumber(p->time);
    if (const auto* p = dynamic_cast<const FlyInDirectionPlan*>(plan))
        return argPoint(p->direction) + " " + argNumber(p->speed);
    if (const auto* p = dynamic_cast<const StopAndFacePlan*>(plan)) return argName(p->target);
    if (const auto* p = dynamic_cast<const CoastThenStopPlan*>(plan)) return argNumber(p->coast);
    if (const auto* p = dynamic_cast<const XFollowPlan*>(plan))
        return argNumber(p->distance) + " " + argNumber(p->offset);
    if (const auto* p = dynamic_cast<const CameraFollowPlan*>(plan))
        return argName(p->ship) + " " + argNumber(p->distance) + " " + argNumber(p->angle);
    if (const auto* p = dynamic_cast<const CameraFollowPlan2*>(plan))
        return argName(p->ship) + " " + argNumber(p->x) + " " + argNumber(p->y) + " " +
               argNumber(p->z);
    if (const auto* root = dynamic_cast<const RootPlan*>(plan))
        return root->chosenTarget[0] ? root->chosenTarget : "none";
    if (plan && plan->type == kPlanSequence && std::strcmp(plan->Name(), "PRoot") == 0 &&
        plan->firstChild)
        return plan->firstChild->Name();
    return "";
}

}  // namespace aitest
