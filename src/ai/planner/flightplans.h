// The plans that move a ship without a fight of its own: waiting for an
// enemy, following, flying to points and objects, orbiting, stopping.
// Stand-in until the module is built: MakeWaitMidPlan makes the leaf plan
// "WaitMid <ship name>" over a process that only runs (no flight, no search
// for an enemy). Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

class RIA;
class RPlan;

// A new leaf plan "WaitMid %s" with the name of the agent's ship (the
// agent's own name for an agent of no ship), owned by whoever installs it.
RPlan* MakeWaitMidPlan(RIA* agent);
