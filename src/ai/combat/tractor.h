// The AI library's tractor tests: whether a ship can hold a target in its
// beam (the physical limits behind the refusal codes 17, 18 and 19).
// STAND-IN until the AI combat module is built: CanTractor allows every
// hold unless a test sets a refusal code. Listed under "Stand-ins" in
// docs/STANDINS.md.
#pragma once

struct ShipRecord;

// Non-zero when `ship` can hold `target`; otherwise the refusal code goes
// to *code.
int CanTractor(ShipRecord* target, ShipRecord* ship, int* code);

// Tests: the code CanTractor refuses with from now on (0 allows).
void canTractorStandInRefuse(int code);
void canTractorStandInReset();
