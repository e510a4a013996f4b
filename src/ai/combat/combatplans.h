// The plans that the targeting processes install through planner message
// 7: the attack root "PRoot" (with a chosen sub-system name or none), the
// wait for an enemy far away ("WaitAfar <ship name>") and "Stop".
// The processes ask for them here only. Until the plan library and the
// waiting plans are on main, each is a leaf of that name whose process
// only runs; then these become calls of MakeRootPlan, MakeWaitAfarPlan and
// MakeStopPlan.
#pragma once

class RIA;
class RPlan;

RPlan* CombatRootPlan(RIA* agent, const char* chosenSystem);
RPlan* CombatWaitAfarPlan(RIA* agent);
RPlan* CombatStopPlan(RIA* agent);
