// Point particles and streaks: single bright pixels that drift, fade or
// flare and die after a lifetime, and emitters that spray them in a cone
// (the smoke of a ship's break-up pieces). Both may ride on an object: their
// positions are then kept in its frame.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct Object3D;

constexpr float kPointIntensityMax = 1.9999695f;  // 2.0 or more is stored as this
constexpr u32 kStreakHidden = 0x1;                // set while the carrier is hidden

struct PointParticle {
    Point3D position;  // attached frame, or world
    Point3D velocity;  // units per second, same frame
    i32 lifetime;      // ms
    i32 age;           // ms
    u8 colour;
    float intensity;  // 0 to below 2.0
    float growth;     // per second
    Object3D* attachedObject;
    Object3D* rootObject;
    PointParticle* next;
    PointParticle* prev;
};

struct StreakEmitter {
    Point3D position;
    Point3D velocity;   // of every emitted point, before turning
    Point3D direction;  // velocity normalised
    float rate;         // points per second
    float spread;       // radians
    float accumulator;  // fractional points carried to the next tick
    i32 lifetime;       // ms, of the emitted points
    Object3D* attachedObject;
    Object3D* rootObject;
    u8* colours;  // owned copy
    i32 colourCount;
    float intensity;
    float growth;
    u32 flags;  // kStreakHidden: emits nothing
    StreakEmitter* next;
    StreakEmitter* prev;
};

PointParticle* pointmgrAddPoint(Object3D* root, Object3D* attached, const Point3D* position,
                                const Point3D* velocity, int colour, float intensity, float growth,
                                int lifetime);
StreakEmitter* pointmgrAddStreak(Object3D* root, Object3D* attached, const Point3D* position,
                                 const Point3D* velocity, float rate, float spread, float intensity,
                                 float growth, int lifetime, const u8* colours, int colourCount);
// Per tick (after the explosions) and per 3D frame.
void pointmgrUpdateAll();
void pointmgrDrawAll();
// Sets (hidden != 0) or clears the hidden mark of every streak on the object.
void pointmgrSetHidden(Object3D* object, int hidden);
// The object goes away: its points go on in world space, its streaks stop.
void pointmgrReleaseObject(Object3D* object);
// Frees every point and streak.
void pointmgrClear();

PointParticle* pointmgrFirstPoint();
StreakEmitter* pointmgrFirstStreak();
int pointmgrPointCount();
// The world position of a point.
Point3D pointmgrWorldPosition(const PointParticle* point);

void pointmgrReset();
