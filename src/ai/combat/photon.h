// The guided photon torpedo: the guidance agents of torpedo shots. (A
// tube's launch point is PhotonTubeWorldPoint, ai/combat/mounts.h.)
// Stand-in until the module is built: no shot is guided; every shot flies
// straight on, its speed growing by its acceleration up to its top speed.
// Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

struct ShotRecord;
struct ShipRecord;

// Gives a guided shot its guidance agent (the stand-in gives none).
void StartGuidedPhoton(ShotRecord* shot, ShipRecord* target, int tube);
// Every frame: renews the shot's previous position, position, direction,
// speed and step length.
void TickGuidedPhoton(ShotRecord* shot);
void DeleteGuidedPhotonAI(ShotRecord* shot);
void DeleteAllPhotonAIs();
