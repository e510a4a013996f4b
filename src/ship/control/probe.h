// Sensor probes: small ships of the definition "prob" that a ship sends to
// its target (or straight ahead without one), at most five at a time, one
// torpedo each. The ship's "Probe" resource keeps the list of the probes
// out; each probe knows its launcher.
#pragma once

#include "host/types.h"

struct ShipRecord;
struct ShipResource;

constexpr int kMaxProbes = 5;
constexpr float kProbeStandOff = 3.0f;  // target radii from the target's centre
// Texts of "zor_": the speaker and the line said when five probes are out.
constexpr int kProbesOutSpeaker = 545;
constexpr int kProbesOutText = 546;

// The Probe resource's list of launched probes (its kindData).
struct ProbeList {
    ShipRecord** probes;
    i32 count;
};

// Launches a probe when the ship can (the update runs it for the request
// flag 0x10000; the network for a remote probe); every refusal is
// reported. The request flag is cleared in every case.
void shipLaunchProbe(ShipRecord* ship);
// The science station's stepping through the probes out: the one after
// `probe` (the first for null), wrapping; the one before (the last for
// null). Null without a Probe resource, without probes, or for a probe not
// in the list (logged).
ShipRecord* shipNextProbe(ShipRecord* ship, ShipRecord* probe);
ShipRecord* shipPrevProbe(ShipRecord* ship, ShipRecord* probe);
// The Probe resource's use behaviour (0 used); 1 without one.
int shipUseProbe(ShipRecord* ship);
// A ship that goes away leaves every ship's probe list.
void shipRemoveFromProbeLists(const ShipRecord* ship);
