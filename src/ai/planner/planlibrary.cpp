#include "ai/planner/planlibrary.h"

#include <cstdio>
#include <optional>

#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

struct Library {
    std::vector<std::string> builds;
};

Library g_library;

i16 keepRunning(RRSVarList* /*input*/, RRSVarList* /*output*/, RProcess* /*self*/) {
    return kRunning;
}

RProcess* buildRecorded(RIA* /*agent*/, RPlan* node) {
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
    const auto* node = dynamic_cast<const RecordedPlan*>(plan);
    return node ? node->Arguments() : std::string();
}

const std::vector<std::string>& planStandInBuilds() { return g_library.builds; }

void planLibraryStandInReset() { g_library = Library{}; }

std::string planArgName(const ShipRecord* ship) { return ship ? ship->name : "none"; }

std::string planArgName(const SpaceObject* object) { return object ? object->name : "none"; }

std::string planArgNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

RPlan* MakeLeafPlan(RIA* agent, const char* name) { return recorded(name, agent); }

RPlan* MakeRootPlan(RIA* agent, const char* chosenSystem) {
    return recorded("PRoot", agent, chosenSystem ? chosenSystem : "none");
}

RPlan* MakeAttackObjectPlan(RIA* agent) { return recorded("PRoot", agent, "AttackObjectPlan"); }

RPlan* MakeHideBehindPlanetPlan(RIA* agent, ShipRecord* target) {
    return recorded("HideBehindPlanetPlan", agent, planArgName(target));
}

RPlan* MakeFleeObjectPlan(RIA* agent, SpaceObject* object, double distance) {
    return recorded("FleeObjectPlan", agent, planArgName(object) + " " + planArgNumber(distance));
}

RPlan* MakeShootZeltor1xPlan(RIA* agent, ShipRecord* target) {
    return recorded("ShootZeltor1xPlan", agent, planArgName(target));
}

RPlan* MakeShootPhoton1xPlan(RIA* agent, ShipRecord* target) {
    return recorded("ShootPhoton1xPlan", agent, planArgName(target));
}

RPlan* MakeShootZeltor1xAtObjectPlan(RIA* agent, SpaceObject* object) {
    return recorded("ShootZeltor1xAtObjectPlan", agent, planArgName(object));
}

RPlan* MakeShootPhoton1xAtObjectPlan(RIA* agent, SpaceObject* object) {
    return recorded("ShootPhoton1xAtObjectPlan", agent, planArgName(object));
}

RPlan* MakeFaceAndShootPlan(RIA* agent, int mode, ShipRecord* target) {
    return recorded("FaceAndShootPlan", agent, planArgNumber(mode) + " " + planArgName(target));
}

RPlan* MakeSpinAndShootPlan(RIA* agent, ShipRecord* target) {
    return recorded("SpinAndShootPlan", agent, planArgName(target));
}

RPlan* MakeRamAttackPlan(RIA* agent, ShipRecord* target) {
    return recorded("RamAttackPlan", agent, planArgName(target));
}

RPlan* MakeTractorFight1Plan(RIA* agent, ShipRecord* target) {
    return recorded("TractorFight1Plan", agent, planArgName(target));
}

RPlan* MakeDumbAttackPlan(RIA* agent, ShipRecord* target) {
    return recorded("DumbAttackPlan", agent, planArgName(target));
}
