// The distance between a ship and a target as the ship's range functions
// and the science station's scan readouts measure it: the squared gap
// between the two objects and its range band, by the science kinds of
// targets.
#pragma once

// Kinds of targets (the science kinds).
constexpr int kScanShip = 32;
constexpr int kScanPlanet = 128;
constexpr int kScanMoon = 256;
constexpr int kScanSun = 512;
constexpr int kScanAsteroid = 1024;

struct ShipRecord;

// The squared gap between the two objects: |Pa - Pb|^2 - (ra + rb)^2, 0 when
// negative, when either object is missing, or for another kind. `target`
// is a ShipRecord for kind 32 and a SpaceObject for the body kinds.
float scanObjectDistance(const ShipRecord* ship, const void* target, int kind);
// 1 to 9 by the squared distance; the thresholds are exact and strict.
int scanRangeBand(float distanceSquared);
