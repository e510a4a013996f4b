// The AI's functions for the layers below it, and its calls into the
// layers above it.
#pragma once

struct Matrix3;
struct Point3D;
struct ShieldRecord;

// Installs the AI's functions into the hooks of the ship model (the agents
// that fly ships, their orders, the fire and tractor tests, the torpedoes'
// guidance) and of the space world (the agents of space objects).
void aiInstallHooks();

// Into the bridge stations: the placing of a ship's shield object, which
// the motion model keeps on its ship after every step.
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
// Every hook of the AI back to its default (tests).
void aiHooksReset();
