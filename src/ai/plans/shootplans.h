// The shooting and close-combat plans: one shot of the beams or a torpedo
// at a ship or a space object, shooting without a manoeuvre, tail gunning,
// stopping to face and shoot, spinning and shooting, ramming, fighting the
// ship that holds this one in its tractor beam, tractoring a ship, and the
// "dumb" attack that loiters and then makes one attack-site pass.
//
// Each plan is a node whose factory builds a fresh process tree when the
// node starts: the processes share the variables of the tree (the ship,
// the agent, the opponent and its 3D object, the two steering points S1
// and S2 that a goal-setting process writes and the coordinate update
// beside it reads). The opponent of a plan is its own target when it has
// one, else the agent's current target.
//
// Also the builders' shared pieces, which the evasion and root plans use.
#pragma once

#include "ai/kernel/plan.h"
#include "ai/plans/flightplans.h"
#include "aimath/vector3d.h"
#include "host/types.h"

class RShipIA;
struct Object3D;
struct RRSVar;
struct ShipRecord;
struct SpaceObject;

// ---- the builders' shared pieces ----
// The agent's ship: null for an agent of anything else.
RShipIA* PlanShipAgent(RIA* agent);
ShipRecord* PlanShip(RIA* agent);
// The plan's own target when set, else the agent's current target ship.
ShipRecord* PlanOpponent(RIA* agent, ShipRecord* own);
// The ship's 3D object (null for no ship).
Object3D* PlanShipObject(const ShipRecord* ship);
// Appends the child to a node built without children: one reference more
// and the node as its parent.
void PlanAdoptChild(RPlan* node, RPlan* child);
// The name printed for a missing ship.
const char* PlanShipName(const ShipRecord* ship);

// The standard variables of a tree: the agent, its ship, the opponent and
// its 3D object, the steering points S1 and S2 and the steering mode. Each
// is made on first use, so one name is one variable shared by every
// process given it, and none is made that no process holds.
class PlanVars {
public:
    // The opponent: the plan's own target when given, else the agent's.
    // S2 starts up unless the plan says otherwise.
    PlanVars(RIA* agent, ShipRecord* own, const Vector3d& s2Start = kPlanUp);
    RRSVar* agentVar();
    RRSVar* shipVar();
    RRSVar* oppVar();
    RRSVar* oppObj();
    RRSVar* s1();
    RRSVar* s2();
    RRSVar* mode();
    // RUpdateShipCoords(ship, oppObj, S1, S2, mode).
    RProcess* steer();

    RShipIA* shipAgent;
    ShipRecord* ship;
    ShipRecord* opp;

private:
    template <class Make>
    static RRSVar* once(RRSVar*& var, Make make) {
        if (!var) var = make();
        return var;
    }
    RIA* agent_;
    Vector3d s2Start_;
    RRSVar* agentVar_ = nullptr;
    RRSVar* shipVar_ = nullptr;
    RRSVar* oppVar_ = nullptr;
    RRSVar* oppObj_ = nullptr;
    RRSVar* s1_ = nullptr;
    RRSVar* s2_ = nullptr;
    RRSVar* mode_ = nullptr;
};

// ---- plan nodes ----
// Leaves with a target ship of their own and no learning record.
class ShootZeltor1xPlan : public RPlan {
public:
    ShootZeltor1xPlan(RIA* agent, ShipRecord* target);
    ShipRecord* target;
};
class ShootPhoton1xPlan : public RPlan {
public:
    ShootPhoton1xPlan(RIA* agent, ShipRecord* target);
    ShipRecord* target;
};
class SpinAndShootPlan : public RPlan {
public:
    SpinAndShootPlan(RIA* agent, ShipRecord* target);
    ShipRecord* target;
};
class RamAttackPlan : public RPlan {
public:
    RamAttackPlan(RIA* agent, ShipRecord* target);
    ShipRecord* target;
};

// Leaves with a space object of their own.
class ShootZeltor1xAtObjectPlan : public RPlan {
public:
    ShootZeltor1xAtObjectPlan(RIA* agent, SpaceObject* object);
    SpaceObject* object;
};
class ShootPhoton1xAtObjectPlan : public RPlan {
public:
    ShootPhoton1xAtObjectPlan(RIA* agent, SpaceObject* object);
    SpaceObject* object;
};

// Order flags of FaceAndShootPlan: the behaviour bit it raises in the
// agent's mode word.
constexpr i32 kFaceAndShootFacing = 0x100;
constexpr i32 kFaceAndShootAttacking = 0x8;

// Stopping to face the opponent and shooting. The order's node (a target,
// BuildFaceAndShoot) sets the agent's behaviour bit from its flag; the
// learned node of the attack root (no target, BuildFaceAndShoot2) raises
// the facing-and-shooting bit when its tree starts.
class FaceAndShootPlan : public RPlan {
public:
    FaceAndShootPlan(RIA* agent, i32 modeFlag, ShipRecord* target);
    FaceAndShootPlan(RIA* agent, LearningMaker maker, int planNumber, i32 modeFlag);
    ShipRecord* target;
    i32 modeFlag;
};

// The fight against the ship holding the agent's ship in its tractor beam:
// the order's node with a target, the learned nodes without.
class TractorFight1Plan : public RPlan {
public:
    TractorFight1Plan(RIA* agent, ShipRecord* target);
    TractorFight1Plan(RIA* agent, LearningMaker maker, int planNumber);
    ShipRecord* target;
};
class TractorFight2Plan : public RPlan {
public:
    TractorFight2Plan(RIA* agent, LearningMaker maker, int planNumber);
    ShipRecord* target = nullptr;  // always none
};

// A sequence of two children: loitering about the target, then one pass at
// attack record 4. As a root it repeats without end.
class DumbAttackPlan : public RPlan {
public:
    DumbAttackPlan(RIA* agent, ShipRecord* target);
    ShipRecord* target;
};

// ---- factories ----
RProcess* BuildShootZeltor1x(RIA* agent, RPlan* node);
RProcess* BuildShootPhoton1x(RIA* agent, RPlan* node);
RProcess* BuildShootZeltor1xAtObject(RIA* agent, RPlan* node);
RProcess* BuildShootPhoton1xAtObject(RIA* agent, RPlan* node);
RProcess* BuildBlindlyShoot(RIA* agent, RPlan* node);
RProcess* BuildJustShoot(RIA* agent, RPlan* node);
RProcess* BuildTailGunner(RIA* agent, RPlan* node);
RProcess* BuildFaceAndShoot(RIA* agent, RPlan* node);
RProcess* BuildFaceAndShoot2(RIA* agent, RPlan* node);
RProcess* BuildSpinAndShoot(RIA* agent, RPlan* node);
RProcess* BuildRamAttack(RIA* agent, RPlan* node);
RProcess* BuildTractorFight1(RIA* agent, RPlan* node);
RProcess* BuildTractor(RIA* agent, RPlan* node);
// The dumb attack's entry: red alert, the attack-order bit, the node's
// target made the agent's target and an enemy; its MonitorTarget runs
// while the plan runs.
RProcess* BeginDumbAttack(RIA* agent, RPlan* node);

// ---- what the orders install (owned by whoever installs them) ----
RPlan* MakeShootZeltor1xPlan(RIA* agent, ShipRecord* target);
RPlan* MakeShootPhoton1xPlan(RIA* agent, ShipRecord* target);
RPlan* MakeShootZeltor1xAtObjectPlan(RIA* agent, SpaceObject* object);
RPlan* MakeShootPhoton1xAtObjectPlan(RIA* agent, SpaceObject* object);
RPlan* MakeFaceAndShootPlan(RIA* agent, int mode, ShipRecord* target);
RPlan* MakeSpinAndShootPlan(RIA* agent, ShipRecord* target);
RPlan* MakeRamAttackPlan(RIA* agent, ShipRecord* target);
RPlan* MakeTractorFight1Plan(RIA* agent, ShipRecord* target);
RPlan* MakeDumbAttackPlan(RIA* agent, ShipRecord* target);
// The plain leaves "BlindlyShootPlan", "TailGunnerPlan", "Tractor" and
// "JustShoot" (the one with a learning record: the constant one, plan 0).
RPlan* MakeBlindlyShootPlan(RIA* agent);
RPlan* MakeTailGunnerPlan(RIA* agent);
RPlan* MakeTractorPlan(RIA* agent);
RPlan* MakeJustShootPlan(RIA* agent);
