// The translucent polygon queue. The pipeline hands it every polygon of
// render kind 5; it copies the screen vertices, and when the frame's opaque
// drawing is done transFlush sorts the queue far to near and draws it:
// through Direct3D in a hardware frame, else with its own triangle set-up
// and translucent spans into the current view's bitmap and z-buffer
// (textured polygons blended over the old pixels, untextured ones laid over
// them through their colour's 16-level mix table with an ordered dither
// that flips on every other flush).
#pragma once

#include "engine3d/poly.h"
#include "host/types.h"

// A copied screen vertex: 16.16 x and y relative to the bitmap, integer
// depth, 16.16 u, v and shade.
struct TransVertex {
    i32 x, y;
    i32 z;
    i32 u, v;
    i32 shade;
};

struct TransPoly {
    u32 indices[kScreenPolygonVertices];  // entry i is i
    const Polygon3D* polygon;
    u8 colour;
    u32 flags;
    i32 depth;  // the sort key, larger = farther
    u16 vertexCount;
    TransVertex* vertices;  // owned
};

// Appends a record (ignored without a current view with a bitmap); the
// array grows 8 records at a time.
void transQueuePolygon(const ScreenPolygon& polygon);
// Sorts and draws the queue, then empties it. Counts the flush.
void transFlush();
// Empties the queue; transFree also gives back the storage.
void transReset();
void transFree();
// The sort order: b.depth - a.depth (farthest first).
int transCompareDepth(const TransPoly& a, const TransPoly& b);

// For tests: the queue as it stands, its capacity and the flush count.
const TransPoly* transRecords(int* count);
int transCapacity();
u32 transFlushCount();
// Frees the queue and forgets the flush count (tests).
void transModuleReset();
