// A ship's tractor beam: holding its current ship target at an offset in
// the holder's frame.
//
// Engaging switches the "Tractor Beam" resource on (it activates after its
// delay) and starts the looping beam sound; when the resource has become
// active the hold is checked once more and the resource's use behaviour
// asked, and only then the beam visual links the two ships. A refusal is
// reported as an event of the Tractor Beam resource with its code.
#pragma once

#include "host/types.h"

struct ShipRecord;

// shipCanTractor codes (and crew-report events of the Tractor Beam).
constexpr int kTractorOk = 0;
constexpr int kTractorHeldOrHolding = 20;  // this ship is held, or the target holds a ship
constexpr int kTractorTargetHeld = 21;     // the target is held by another ship's beam
constexpr int kTractorNoTarget = 23;       // no target, or not a ship ("M_TRACTOR_NO_TARGET")

// The toggle's hold: 70 below the holder, the two radii apart (twice).
constexpr float kTractorToggleDrop = -70.0f;

int shipCanTractor(ShipRecord* ship);
// 1 when the beam starts, 0 otherwise (a refusal is reported; only the
// stored hold offset changes).
int shipEngageTractor(ShipRecord* ship, const float offset[3]);
// Starts the beam without the test: with `verify` the test is made again
// once the resource is active (the local engage), without it the hold
// follows at once (the network's).
void shipStartTractorBeam(ShipRecord* ship, const float offset[3], int verify);
// Switches the beam off and lets the held ship go; nothing when the ship
// holds none.
void shipReleaseTractor(ShipRecord* ship);
// The links, the visual and the sound only (the resource is left as it is).
void shipUnlinkTractor(ShipRecord* ship);
// The toggle key, the helm and scripts: a hold is released by the first
// press; a press while holding nothing engages on the current ship target.
void shipToggleTractor(ShipRecord* ship);
ShipRecord* shipGetTractoredShip(const ShipRecord* ship);
// Replaces the looping beam sound by the switch-off sound.
void shipStopTractorSound(ShipRecord* ship);
// The beam visual between the two ships, which links them.
void shipAddTractorEffect(ShipRecord* ship, ShipRecord* target);
