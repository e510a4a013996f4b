// The space world's calls into the layers above it: one struct of
// functions per boundary, which the higher layer installs (the hook table
// of docs/ARCHITECTURE.md). Until then the defaults answer as a world
// without ships and without agents would. Ships are opaque here.
#pragma once

#include "host/types.h"

struct Object3D;
struct Point3D;
struct ShipRecord;
struct SpaceObject;

// Into the ship model: the player's ship for the starfield, the view chain
// and the radar, the shields' block, the ships' deletion.
struct WorldShipHooks {
    // The player's ship (shipGetPlayer). Default: null.
    ShipRecord* (*player)();
    // A ship's model and flag word (shipGetObject3D, shipGetFlags).
    // Default: null, 0.
    Object3D* (*shipObject)(const ShipRecord* ship);
    u32 (*shipFlags)(const ShipRecord* ship);
    // A ship's speed. Default: 0.
    float (*shipSpeed)(const ShipRecord* ship);
    // The space object that the ship's current target is, or null (a ship
    // or no target). Default: null.
    const void* (*targetedSpaceObject)(const ShipRecord* ship);
    // A radar blip of the bridge display (shipAddBlip). Default: nothing.
    void (*addBlip)(const Point3D* position, int highlight, int colour1, int colour2, int colour3,
                    float radius1, float radius2, float radius3);
    // Blocks (1) or frees (0) every ship's shields (shipBlockShieldsAll).
    // Default: nothing.
    void (*blockShieldsAll)(int on);
    // Adds or removes a ship-deletion callback (shipDeleteCallback,
    // shipRemoveDeleteCallback). Default: nothing (no ship is deleted).
    void (*addDeleteCallback)(void (*callback)(ShipRecord* ship));
    void (*removeDeleteCallback)(void (*callback)(ShipRecord* ship));
    // The player's view direction back to forward (shipResetViewDirection).
    // Default: nothing.
    void (*resetViewDirection)();
};

// Into the AI: the agents of space objects (the orbits of star-system
// bodies).
struct WorldAiHooks {
    // One step of an object's agent (TickObjectAI). Default: nothing.
    void (*tickObject)(SpaceObject* object);
    // Gives an object its orbit about a centre (MakeObjectOrbit). Default:
    // nothing (the body stays where it was placed).
    void (*makeObjectOrbit)(SpaceObject* object, SpaceObject* centre, const Point3D* axis,
                            const Point3D* reference, float a, float b, float ignored, float period,
                            const Point3D* spinAxis, float spinPeriod);
    // Frees every object's agent (DeleteAllObjectAIs). Default: nothing.
    void (*deleteAllObjectAIs)();
};

// Null puts the defaults back.
void worldSetShipHooks(const WorldShipHooks* hooks);
void worldSetAiHooks(const WorldAiHooks* hooks);
const WorldShipHooks& worldShipHooks();
const WorldAiHooks& worldAiHooks();

// Every hook of the space world back to its default (tests).
void worldHooksReset();
