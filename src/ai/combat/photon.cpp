/*
 * Clears a shot's guidance agent at start and deletion, and between them moves the shot straight
 * on.
 */
#include "ai/combat/photon.h"

#include "ship/weapons/shot.h"

void StartGuidedPhoton(ShotRecord* shot, ShipRecord* /*target*/, int /*tube*/) {
    if (shot) shot->agent = nullptr;
}

void TickGuidedPhoton(ShotRecord* shot) { shotFlyStraight(shot); }

void DeleteGuidedPhotonAI(ShotRecord* shot) {
    if (shot) shot->agent = nullptr;
}

void DeleteAllPhotonAIs() {}
