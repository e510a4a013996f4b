// Torpedo shots: a ship's photon torpedoes, glowing animated sprites with a
// pulsing light that fly from a launch tube, guided toward the target or
// straight, and burst on a hull, on a shield or at the end of their
// lifetime, damaging every ship within their blast radius. Shots launched
// during a tick wait in a pending list and join the live list at its end.
// The module also holds the area blast that torpedoes, ship explosions and
// ship collisions share, the torpedoes' lens flares, and two caches: whole
// sound-effect files by name and the torpedo sprites by name.
#pragma once

#include <cstddef>

#include "engine3d/math3d.h"
#include "host/types.h"
#include "krx/core/location.h"
#include "ship/combat/damage.h"

struct ShipRecord;
struct Sprite3D;
struct Light3D;
struct Object3D;

// Shot flags.
constexpr u32 kShotGuided = 0x1;
constexpr u32 kShotFading = 0x2;
constexpr u32 kShotDisabling = 0x4;

constexpr float kShotBlastRadius = 100.0f;
constexpr int kTorpedoNameSize = 6;  // the sprite cache's names
constexpr int kEffectNameSize = 48;

struct ShotRecord {
    ShipRecord* owner;        // cleared when it is deleted
    ShipRecord* ignoredShip;  // its down facing was passed: its hull is tested
    i32 quadrant[3];
    i32 sector[3];
    i32 system[3];
    Sprite3D* sprite;  // copy of the owner's torpedo sprite, or null
    Light3D* light;
    Point3D position;
    Point3D velocity;
    Point3D guidanceVector;
    Point3D aimDirection;
    float speed;
    float maxSpeed;
    float acceleration;
    float angularVelocity;
    float angularAcceleration;
    void* agent;  // the guidance agent of a guided shot
    Point3D previousPosition;
    Point3D direction;
    float stepLength;
    u8 colour;
    i32 lifetime;  // ms
    i32 age;       // ms
    u32 flags;
    u16 pulse;
    u16 damage;
    u16 initialDamage;
    float efficiency;
    ShotRecord* next;
    ShotRecord* prev;
};

// Registers the ship-delete callback (a full table ends the program).
void shotInit();
// Releases every shot, frees the caches, removes the callback.
void shotExit();

// Launches from torpedo tube n without a readiness test. The network entry
// checks the tube index (peer data) first.
void shotFire(ShipRecord* ship, int n, const Point3D* aim);
void shotFireAt(ShipRecord* ship, int n, const Point3D* aim);
// Only when n is a tube with its model part, the ship has its secondary
// weapon and the tube's resource is on and not recharging.
void shotFireIfReady(ShipRecord* ship, int n, const Point3D* aim);
// Along the tube's own direction; the index is checked. The IfReady form
// tests readiness first.
void shotFireForward(ShipRecord* ship, int n);
void shotFireForwardIfReady(ShipRecord* ship, int n);

// A torpedo without guidance for one frame: its speed grows by its
// acceleration up to its top speed (a shot above its top speed from the
// start keeps it), the drive's gain goes along its line of flight, and the
// previous position, position, direction and step length are renewed.
void shotFlyStraight(ShotRecord* shot);
// The world point of torpedo tube n: the tube's start carried out through
// its part's parents and the ship; the ship's position for a tube it does
// not have (the origin without a model).
void shotTubeWorldPoint(const ShipRecord* ship, int tube, Point3D* out);

// One step of every live shot, then the pending shots join.
void shotUpdateAll();
// The live shots against one ship (the collision pass).
void shotCheckHits(ShipRecord* ship);
// Lens flares of the visible shots of the current star system.
void shotQueueFlares();

// An area blast at `position` in `location`, reaching `radius`. The hit's
// amount is the damage at the centre (each polygon within the radius takes
// its share by distance), its attacker the ship to blame; the efficiency
// and the penetration decide the bleed through a shield. The excluded ship
// (one the torpedo struck, or the ship that blew up) takes none, and its
// shield is not asked.
struct Blast {
    Point3D position{};
    GalaxyLocation location{};
    float radius = 0.0f;
    float efficiency = 1.0f;
    int penetration = 0;
    Hit hit;
    ShipRecord* excluded = nullptr;
};
// Every ship in the location but the excluded one and the dying,
// broken-up and hidden ones.
void shotBlastDamage(const Blast& blast);
void shotBlastDamageShip(ShipRecord* ship, const Blast& blast);

// The next live shot, or the first for null.
ShotRecord* shotGetNext(ShotRecord* shot);
// The torpedo sprite "<name>NN.gfx" loaded once under the name's first six
// characters; 1 when cached or loaded, 0 when it cannot be loaded.
int shotLoadSprite(const char* name);
// A whole sound-effect file from the cache (loaded on first use, the loader
// called then with the data; a missing file is kept as empty); null and 0
// when sound effects are off. The data stays the cache's.
using ShotSoundLoader = void (*)(const char* name, const u8* data, u32 size);
const u8* shotGetSoundData(const char* name, u32* size, ShotSoundLoader loader);

// Access for tests.
ShotRecord* shotFirstPending();
// The allocation of a shot record: a zeroed block of the tracked allocator,
// or null when it fails (the launch is then dropped). Null restores the
// default; so does shotExit.
using ShotAllocator = void* (*)(size_t count, size_t size, const char* file, int line);
void shotSetAllocator(ShotAllocator allocator);
Sprite3D* shotCachedSprite(const char* name);

void shotReset();
