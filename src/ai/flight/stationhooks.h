// The AI's calls into the bridge stations, which sit above it: the placing
// of a ship's shield object, which the motion model keeps on its ship
// after every step. The stations install them (through ai/hooks.h).
#pragma once

struct Matrix3;
struct Point3D;
struct ShieldRecord;

struct AiStationHooks {
    // Moves the shield's object to the position, or gives it the
    // orientation (shieldSetPosition, shieldSetOrientation). Default:
    // nothing; the shield stays where it was made.
    void (*shieldSetPosition)(ShieldRecord* shield, const Point3D& position);
    void (*shieldSetOrientation)(ShieldRecord* shield, const Matrix3& orientation);
};

// Null puts the defaults back.
void aiSetStationHooks(const AiStationHooks* hooks);
const AiStationHooks& aiStationHooks();
