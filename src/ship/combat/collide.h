// Contact between bodies in space, tested once per simulation step by the
// collision pass: two ships that touch bounce apart and damage each other
// by the force of the impact; the player's ship that touches a planet,
// sun, asteroid or moon is destroyed, and near planets and suns the player
// is warned, the hull wears and a rumble grows louder.
//
// Two ships touch when their model spheres overlap and an edge of one's
// collision box (the root part's box of its first range) meets the other's
// box. A probe never touches its launcher.
#pragma once

#include <cmath>

#include "engine3d/math3d.h"
#include "engine3d/object.h"
#include "host/types.h"
#include "ship/core/ship.h"

struct SpaceObject;

constexpr float kImpactDamage = 0.25f;   // damage per unit of impact
constexpr int kNetworkImpactFactor = 3;  // direct damage in a network game, without blast
constexpr float kContactBackOff = 0.1f;  // the blast starts this far before the hit
constexpr int kCollisionKind = 3;        // the weapon kind of a ramming hit
constexpr float kPlanetContact = 1.5f;   // radii: destroyed inside
constexpr float kPlanetNear = 2.0f;      // radii: too close; the rumble at its loudest
constexpr float kPlanetWarn = 2.5f;      // radii: getting too close; the rumble starts
constexpr u32 kHullWearInterval = 100;   // ms
constexpr int kHullWear = 2;
constexpr int kContactDamage = 100;
constexpr int kRumbleLoudest = 32767;

// Outcode bits: which faces of a box a point lies beyond.
constexpr u32 kBelowY = 0x1;
constexpr u32 kAboveY = 0x2;
constexpr u32 kBelowX = 0x4;
constexpr u32 kAboveX = 0x8;
constexpr u32 kAboveZ = 0x10;
constexpr u32 kBelowZ = 0x20;

// Whether spheres of the radii round `a` and `b` lie apart along some axis
// (then they do not overlap). The three tests are all made, without a
// branch after each, for the walks over every pair.
inline bool spheresApartOnAnAxis(const Point3D& a, const Point3D& b, float radiusA, float radiusB) {
    const float r = radiusA + radiusB;
    const float dx = std::fabs(b.x - a.x);
    const float dy = std::fabs(b.y - a.y);
    const float dz = std::fabs(b.z - a.z);
    return (dx > r) | (dy > r) | (dz > r);
}

// Whether two ships surely do not touch now: one has no model, or their
// spheres lie apart along some axis. shipCollidePair does nothing at all
// for such a pair, so a walk may pass it over without the call.
inline bool shipsSurelyApart(const ShipRecord* a, const ShipRecord* b) {
    return !a->object || !b->object ||
           spheresApartOnAnAxis(a->object->position, b->object->position, a->radius, b->radius);
}

// 1 when the two ships touched (and took the response, the damage and the
// sound), else 0.
int shipCollidePair(ShipRecord* a, ShipRecord* b);
// The player's ship against a planet, sun, asteroid or moon: contact,
// proximity warnings, hull wear and the rumble. Always 0.
int shipCheckSpaceObjectCollision(ShipRecord* ship, SpaceObject* object);

// The inner tests.
bool spheresOverlap(const Point3D* a, const Point3D* b, float radiusA, float radiusB);
u32 boxOutcode(const Point3D* min, const Point3D* max, const Point3D* point);
bool segmentHitsBox(const Point3D* min, const Point3D* max, const Point3D* p1, const Point3D* p2);
// The twelve edges of A's box, carried into B's frame (as the axis-aligned
// box of its two carried corners), against B's box.
bool shipBoxEdgesHitBox(const Object3D* boxB, const Object3D* objectB, const Object3D* boxA,
                        const Object3D* objectA);
