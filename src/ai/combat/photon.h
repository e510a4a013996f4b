// The guided photon torpedo: the guidance agents of torpedo shots and the
// launch point of a torpedo tube.
// Stand-in until the module is built: no shot is guided; every shot flies
// straight on, its speed growing by its acceleration up to its top speed.
// Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

#include "engine3d/math3d.h"

struct ShotRecord;
struct ShipRecord;

// Gives a guided shot its guidance agent (the stand-in gives none).
void StartGuidedPhoton(ShotRecord* shot, ShipRecord* target, int tube);
// Every frame: renews the shot's previous position, position, direction,
// speed and step length.
void TickGuidedPhoton(ShotRecord* shot);
void DeleteGuidedPhotonAI(ShotRecord* shot);
void DeleteAllPhotonAIs();
// The world point of torpedo tube n: the tube's start carried out through
// its part's parents and the ship; the ship's position for a tube it does
// not have.
void PhotonTubeWorldPoint(const ShipRecord* ship, int tube, Point3D* out);
