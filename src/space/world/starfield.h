// The starfield behind every space view (200 stars at infinity: twinkling
// points, grey points, coloured glows and up to three background objects,
// and 48 specks of dust near the viewer that show motion, streaks at warp),
// lens flares of queued bright points, and space fog, which also blocks
// shields. A location's starfield comes from the shared generator seeded
// with its hash (one draw for each background object of the old field).
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct View3D;
struct SpaceObject;
struct ShipRecord;

constexpr int kStarSlots = 200;
constexpr int kDustParticles = 48;
constexpr int kMaxFlares = 8;
constexpr int kFlareSprites = 4;
constexpr int kMaxBackgroundObjects = 3;

enum StarKind : i32 {
    kStarNone = 0,
    kStarTwinkle = 1,
    kStarGrey = 2,
    kStarGlow = 3,
    kStarObject = 4,
};

struct StarSlot {
    Point3D position;  // the direction, 16 units long (24 for objects)
    i32 kind;
    i32 level;            // twinkling: 0-65535
    u32 value;            // twinkle position, palette index or 15-bit colour
    SpaceObject* object;  // a background object
};

struct DustParticle {
    i32 kind;          // 1 needs a place, 2 placed
    Point3D position;  // in dust space (world times the dust scale)
};

// When space flight starts: slots, dust, tables, then a build.
void spaceInitStarfield();
// A new field from the generator's current state.
void spaceBuildStarfield();
// Deletes every background object (space flight ends).
void spaceReleaseStarObjects();
// Once per 3D frame before anything else.
void showStarfield(View3D* view);
// Lens flares: at most 8 camera-space points per frame.
void spaceQueueFlare(const Point3D* point);
int spaceQueuedFlareCount();
void spaceDrawFlares(int empty);
void spaceLoadFlares();
void spaceFreeFlares();
// Fog of a palette colour (low 8 bits; 0 none); shields are blocked with fog.
void spaceSetFog(int colour);
int spaceGetFog();
// The dust forgets a deleted player ship.
void spaceShipDeleted(ShipRecord* ship);

const StarSlot* spaceGetStarSlot(int index);
const int* spaceGetTwinkleTable();
// One frame's twinkle of a kind-1 slot that projects.
void spaceTwinkleStar(StarSlot* slot);

void starfieldReset();
