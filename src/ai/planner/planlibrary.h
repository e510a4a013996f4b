// The plan library: the plans the orders install, by name, with the
// arguments their builders take. Sticking to a target and the camera
// plans; the attack roots are in ai/planner/rootplan.h, the evasion plans
// in ai/planner/evadeplans.h, the shooting and close-combat plans in
// ai/planner/shootplans.h.
// Stand-in until the modules are built: every builder here makes its named root
// as a leaf whose process only runs (no flight, no fire), and records the
// arguments it was given, both on the node (planStandInArguments) and in a
// list of every build (planStandInBuilds). Listed under "Stand-ins" in
// docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

#include "ai/math/vector3d.h"
#include "ai/planner/evadeplans.h"
#include "ai/planner/plan.h"
#include "ai/planner/rootplan.h"
#include "ai/planner/shootplans.h"

class RIA;
struct ShipRecord;
struct SpaceObject;

// A node of the stand-in library: a leaf named `name` that keeps its
// builder's arguments as text ("Beta", "Rock 20000", ...).
class RecordedPlan : public RPlan {
public:
    RecordedPlan(const char* name, RIA* agent, std::string arguments);
    const std::string& Arguments() const { return arguments_; }

private:
    std::string arguments_;
};
// The arguments of a stand-in node; "" for any other node or null.
std::string planStandInArguments(const RPlan* plan);
// "name(arguments)" of every process the stand-in nodes built, oldest
// first (tests).
const std::vector<std::string>& planStandInBuilds();
void planLibraryStandInReset();

// How the stand-ins write their arguments: a ship or object by name
// ("none" for null), numbers as %g.
std::string planArgName(const ShipRecord* ship);
std::string planArgName(const SpaceObject* object);
std::string planArgNumber(double value);

// A plain leaf of the library by its name: "Flee", "JustShoot",
// "TailGunnerPlan", "BlindlyShootPlan" and "Tractor" are the real plans
// (ai/planner/evadeplans.h, ai/planner/shootplans.h); any other name is a
// recording leaf.
RPlan* MakeLeafPlan(RIA* agent, const char* name);

RPlan* MakeStickToTargetShipPlan(RIA* agent, ShipRecord* target);

// The external camera follows the ship at a distance and angle, or at an
// offset in the ship's frame.
RPlan* MakeCameraFollowPlan(RIA* agent, ShipRecord* ship, double distance, double angle);
RPlan* MakeCameraFollowPlan2(RIA* agent, ShipRecord* ship, double x, double y, double z);
