// The small queries that flight and combat behaviours ask about a ship:
// how fast it may fly at all and through a turn, whether two ships (or a
// ship and a space object) are at the same galaxy location, and how much
// fire its ready weapons can put out. All read only.
#pragma once

#include "aimath/vector3d.h"

struct ShipRecord;
struct SpaceObject;

// The top speed the AI plans with: the ship model's current top speed
// (shipGetMaxSpeed), for ships with and without an agent.
double AIShipTopSpeed(const ShipRecord* ship);
// The top speed on a turn of radius r: at most 2 r sin(w) for each of the
// first two maximum turn rates w (the roll rate plays no part).
double AIMaxSpeedForRadius(const ShipRecord* ship, double r);
// The most the ship can accelerate backwards on each of its own axes: the
// side thrusts reversed, and braking along the forward axis at half the
// forward thrust.
Vector3d AIShipLeastAcceleration(const ShipRecord* ship);
// The ship's model's position (the ship must have a model), and whether it
// is a ship with a model.
Vector3d AIShipPosition(const ShipRecord* ship);
bool AIShipHasObject(const ShipRecord* ship);
// 1 when all nine words of the two galaxy locations are equal.
int SameLocation(const ShipRecord* a, const ShipRecord* b);
int SameLocationAsObject(const ShipRecord* ship, const SpaceObject* object);

// The weighted fire of the ready mounts: each usable mount adds
// max(0, 10 - ms left) (10 when ready now), the beams' sum times
// PrimaryDamage and the tubes' times SecondaryDamage, each times 0.1. The
// tubes stop counting once as many usable tubes as the ship's torpedo
// limit were counted (so a limit of 0 still counts one). `mode` is a fire
// mask's facing (ship/core/ship.h): kFireForward counts the forward mounts
// only, kFireAft the aft ones; any other value counts all.
double ShipFirepower(const ShipRecord* ship, int mode);
