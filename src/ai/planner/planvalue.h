// The plan library's applicability tests that force a plan on a ship:
// whether the tractor fight and the face-and-shoot plan are mandated
// (2 mandated, 1 excluded, 0 neither), asked with the agent and the plan
// node (null when a process asks).
// Stand-in until the plan value functions are built: both answer what a
// test set (1 unless set). Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

class RIA;
class RPlan;

int TractorFightMandated(RIA* agent, RPlan* node);
int FaceAndShootMandated(RIA* agent, RPlan* node);

// The answers the stand-ins give from now on (tests).
void planValueStandInSet(int tractorFight, int faceAndShoot);
void planValueStandInReset();
