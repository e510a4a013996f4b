// The AI's fire routine for a ship's current target.
// STAND-IN until the AI combat module is built: records its calls (for
// tests). Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include <vector>

struct ShipRecord;

void FireAtCurrentTarget(ShipRecord* ship, int target, int mode);

struct FireCall {
    ShipRecord* ship;
    int target;
    int mode;
};
const std::vector<FireCall>& fireStandInCalls();
void fireStandInReset();
