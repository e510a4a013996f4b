/*
 * Turns plan names and arguments into plan nodes. MakeLeafPlan looks a name up in a small table of
 * factories and falls back to a RecordedPlan, which the other builders here create directly. When
 * such a node is built, buildRecorded logs its name and arguments in g_library and returns a
 * process that just runs. The log grows in build order until the reset empties it.
 */
#include "ai/planner/planlibrary.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "ai/planner/evadeplans.h"
#include "ai/planner/rootplan.h"
#include "ai/planner/shootplans.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

struct Library {
    std::vector<std::string> builds;
};

Library g_library;

// Reports running on every call, so the process does not finish of its own accord.
i16 keepRunning(RRSVarList* /*input*/, RRSVarList* /*output*/, RProcess* /*self*/) {
    return kRunning;
}

RProcess* buildRecorded(RIA* /*agent*/, RPlan* node) {
    // One entry per build, not per node: a node for Beta built twice adds
    // "StickToTargetShipPlan(Beta)" twice.
    g_library.builds.push_back(std::string(node->Name()) + "(" + planStandInArguments(node) + ")");
    return new RProcess(node->Name(), keepRunning, std::nullopt, std::nullopt, nullptr);
}

RPlan* recorded(const char* name, RIA* agent, std::string arguments = {}) {
    return new RecordedPlan(name, agent, std::move(arguments));
}

}  // namespace

RecordedPlan::RecordedPlan(const char* name, RIA* agent, std::string arguments)
    : RPlan(name, agent, nullptr, 0, buildRecorded), arguments_(std::move(arguments)) {}

std::string planStandInArguments(const RPlan* plan) {
    // The cast yields null both for a null plan and for a node of another class.
    const auto* node = dynamic_cast<const RecordedPlan*>(plan);
    return node ? node->Arguments() : std::string();
}

const std::vector<std::string>& planStandInBuilds() { return g_library.builds; }

// The vector object stays the same, so a reference from planStandInBuilds remains valid but loses
// its entries.
void planLibraryStandInReset() { g_library = Library{}; }

std::string planArgName(const ShipRecord* ship) { return ship ? ship->name : "none"; }

std::string planArgName(const SpaceObject* object) { return object ? object->name : "none"; }

std::string planArgNumber(double value) {
    char text[32];
    // This format keeps six significant digits: 20000 stays 20000, but 1234567 becomes
    // 1.23457e+06.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

RPlan* MakeLeafPlan(RIA* agent, const char* name) {
    // The leaves built for real.
    struct Leaf {
        const char* name;
        RPlan* (*make)(RIA*);
    };
    static constexpr Leaf kLeaves[] = {
        {"BlindlyShootPlan", MakeBlindlyShootPlan},
        {"TailGunnerPlan", MakeTailGunnerPlan},
        {"Tractor", MakeTractorPlan},
        {"JustShoot", MakeJustShootPlan},
        {"Flee", MakeFleePlan},
    };
    // The match is exact and case-sensitive, so "flee" misses the Flee entry and becomes a
    // recording leaf.
    for (const Leaf& leaf : kLeaves)
        if (name && std::strcmp(name, leaf.name) == 0) return leaf.make(agent);
    return recorded(name, agent);
}

RPlan* MakeStickToTargetShipPlan(RIA* agent, ShipRecord* target) {
    return recorded("StickToTargetShipPlan", agent, planArgName(target));
}

RPlan* MakeCameraFollowPlan(RIA* agent, ShipRecord* ship, double distance, double angle) {
    return recorded("CameraFollowPlan", agent,
                    planArgName(ship) + " " + planArgNumber(distance) + " " + planArgNumber(angle));
}

RPlan* MakeCameraFollowPlan2(RIA* agent, ShipRecord* ship, double x, double y, double z) {
    return recorded("CameraFollowPlan2", agent,
                    planArgName(ship) + " " + planArgNumber(x) + " " + planArgNumber(y) + " " +
                        planArgNumber(z));
}
