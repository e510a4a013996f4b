// Shield ripples. A ship's shield is a closed translucent mesh around its
// hull, invisible until something hits it: a hit lights the polygons round
// the hit point, the patch spreads over two rings, flickers and dims away
// polygon by polygon. The neighbourhood of every point comes from the
// mesh's neighbour file (extension "sld", big-endian: a u16 point count,
// then two tables with, per point, a u32 count and that many u16 polygon
// indices). The file is untrusted: counts are checked against its size and
// every index against the mesh; a bad file means no shield.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct Object3D;
struct ShipRecord;
struct ShipResource;

constexpr u32 kShieldPolygonFlag = 0x100;
constexpr u32 kShieldHiddenFlag = 0x40;
constexpr int kShieldRings = 2;
constexpr i32 kRippleFirstStep = 100;  // ms
constexpr i32 kRippleSlowAt = 200;     // ms

struct PolygonList {
    u32 start;  // into the record's list storage
    u32 count;
};

struct ShieldRipple {
    i32 polygon;
    i32 step;
    i32 litPolygons;
    i32 rings;
    u8* pointMarks;    // per point
    u8* polygonMarks;  // per polygon: the points of this ripple lighting it
    ShieldRipple* next;
    ShieldRipple* prev;
    i32 elapsed;
    i32 nextStep;
    i32 slowAt;  // 0 once used
    i32 interval;
};

struct ShieldRecord {
    PolygonList* pointPolygons;  // per point
    PolygonList* pointList2;     // the file's second table, kept
    ShieldRipple* ripples;
    Object3D* object;
    u8* polygonUse;  // per polygon: ripples lighting it
    u16* listStorage;
};

// Loads the mesh at a position and its neighbour file; null (with a debug
// line) when either is missing or the file does not fit the mesh.
ShieldRecord* shieldLoad(const char* fileName, const Point3D* position);
void shieldFree(ShieldRecord* record);
// Starts a ripple at a polygon and plays the explosion sound set at the
// ship. A null record does nothing.
void shieldHit(ShipRecord* ship, ShieldRecord* record, int polygon, int soundSet);
// The shield section resource a polygon of the ship's shield mesh belongs to;
// null for a polygon outside the mesh or a ship without sections.
ShipResource* shieldSectionAt(const ShipRecord* ship, const Object3D* shield, int polygon);
void shieldUpdate(ShieldRecord* record);
// Draws the mesh while a view is open and a ripple exists.
void shieldDraw(ShieldRecord* record);
void shieldInit();
void shieldExit();
int shieldRippleCount(const ShieldRecord* record);
