// Sensor probes: small ships of the definition "prob" that a ship sends to
// its target, at most five at a time, one torpedo each.
// STAND-IN until the module is built: shipLaunchProbe only clears the
// launch request. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

struct ShipRecord;

// The Probe resource's list of launched probes (its kindData).
struct ProbeList {
    ShipRecord** probes;
    i32 count;
};

void shipLaunchProbe(ShipRecord* ship);
