// The attack root: the plan a computer ship flies when it is told to
// attack a ship or picks a new enemy. A choice "PRoot" over seven
// behaviours (loiter, fake a dive, fight a ship that tractors it, face and
// shoot, attack a chosen part, evade, wait to see the enemy); the attack
// branch is refined through learned choices (which part, slug or strafe,
// how many passes, which attack approach, which beam and torpedo distance,
// which manoeuvre). Subtrees are built once and shared by several parents
// (each parent holds one reference), so the whole graph stays small. Also
// the smaller root for attacking a space object.
#pragma once

#include "ai/kernel/plan.h"

constexpr int kChosenTargetSize = 16;  // 15 characters and a terminator

// The root choice: its extra field is the part chosen for it by the
// order or the targeting ("Engineering", ...; empty for none).
class RootPlan : public RPlan {
public:
    RootPlan(RIA* agent, std::initializer_list<RPlan*> children);
    const char* GetChosenTarget() const { return chosenTarget; }
    char chosenTarget[kChosenTargetSize] = {};
};

// The whole attack root; at most 15 characters of the chosen part are
// kept (null or "" for none).
RPlan* MakeRootPlan(RIA* agent, const char* chosenSystem);
// The root's entry: red alert, no attack object, and the target and cloak
// monitors side by side for as long as the root runs; a chosen part
// becomes the agent's preferred part (mode bit 0x400).
RProcess* BeginRoot(RIA* agent, RPlan* node);

// The sequence "PRoot" over the leaf "AttackObjectPlan".
RPlan* MakeAttackObjectPlan(RIA* agent);
// Its entry: the ship to red alert.
RProcess* MakeGoToRedAlertProcess(RIA* agent, RPlan* node);
