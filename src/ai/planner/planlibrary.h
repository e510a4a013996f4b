// The plan library: the plans the orders install, by name, with the
// arguments their builders take. Attack plans (MakeRootPlan, the
// attack-object root), evasion (hiding behind a
// planet, fleeing an object, the "Flee" leaf), the shooting and close-combat
// plans and the camera plans.
// Stand-in until the modules are built: every builder makes its named root
// as a leaf whose process only runs (no flight, no fire), and records the
// arguments it was given, both on the node (planStandInArguments) and in a
// list of every build (planStandInBuilds). Listed under "Stand-ins" in
// docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

#include "ai/math/vector3d.h"
#include "ai/planner/plan.h"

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

// A plain leaf of the library by its name ("Flee", "JustShoot",
// "TailGunnerPlan", "BlindlyShootPlan", "Tractor", ...).
RPlan* MakeLeafPlan(RIA* agent, const char* name);

// The attack root "PRoot", aimed at a chosen system ("Engineering",
// "Impulse", "Warp") or none (null); the attack-object root.
RPlan* MakeRootPlan(RIA* agent, const char* chosenSystem);
RPlan* MakeAttackObjectPlan(RIA* agent);

RPlan* MakeHideBehindPlanetPlan(RIA* agent, ShipRecord* target);
RPlan* MakeFleeObjectPlan(RIA* agent, SpaceObject* object, double distance);

RPlan* MakeShootZeltor1xPlan(RIA* agent, ShipRecord* target);
RPlan* MakeShootPhoton1xPlan(RIA* agent, ShipRecord* target);
RPlan* MakeShootZeltor1xAtObjectPlan(RIA* agent, SpaceObject* object);
RPlan* MakeShootPhoton1xAtObjectPlan(RIA* agent, SpaceObject* object);
RPlan* MakeFaceAndShootPlan(RIA* agent, int mode, ShipRecord* target);
RPlan* MakeSpinAndShootPlan(RIA* agent, ShipRecord* target);
RPlan* MakeRamAttackPlan(RIA* agent, ShipRecord* target);
RPlan* MakeTractorFight1Plan(RIA* agent, ShipRecord* target);
RPlan* MakeDumbAttackPlan(RIA* agent, ShipRecord* target);
