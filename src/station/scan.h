// Scan readouts of the science station. Built so far: the distance and the
// range band that the ship model's range functions use. STAND-IN for the
// rest: scanInitStrings and scanShutdown (the scanner texts) do nothing;
// scanGetTargetName gives the name as it stands (a ship's or a space
// object's).
// Listed under "Stand-ins" in docs/ARCHITECTURE.md.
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

void scanInitStrings();
void scanShutdown();
// The target's name as the ship's sensors report it (kind 0x20 a ship,
// 0x80 a space object).
const char* scanGetTargetName(const ShipRecord* ship, const void* target, int kind);
