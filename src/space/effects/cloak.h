// The cloak shimmer. While a ship cloaks or decloaks, the ship drawing
// queues its screen rectangle here; after the 3D scene is finished each
// queued area is distorted in place: the pixels of an ellipse around the
// ship are displaced by a travelling wave, so the starfield behind seems to
// ripple through the ship's outline. Pixels nearer than the ship (by the
// z-buffer) are left alone. The software path works on the view's 8-bit
// bitmap, the Direct3D path on the locked 16-bit back buffer.
//
// The wave comes from five ripple tables (strength 0-4) of a cosine with a
// period of 24 entries; one animation counter (0-23) shared by every effect
// advances each time an area is distorted.
#pragma once

#include "host/types.h"

struct View3D;

constexpr int kCloakMaxEffects = 32;
constexpr int kCloakSineEntries = 25736;  // one period: i / 4096 radians
constexpr int kCloakTwoPi = 411774;       // 2 pi in 16.16
constexpr int kCloakStrengths = 5;
constexpr int kCloakRippleEntries = 1024;
constexpr int kCloakPeriod = 24;
constexpr int kCloakMaxHalfSize = 512;  // after the growth by a quarter

// One point of the displacement map: where the pixel is read from, relative
// to itself.
struct CloakShift {
    i8 dx, dy;
};

struct CloakEffect {
    i32 x0, y0, x1, y1;  // screen rectangle of the ship
    u32 depth;           // the ship's depth in the z-buffer's units
    i32 strength;        // ripple table 0-4
};

// Builds the sine table, the five ripple tables from it, then frees the
// sine table again. Start of space flight.
void cloakInit();
// Frees the work buffer and the tables and empties the queue.
void cloakExit();

// Appends an effect; with 32 queued it logs "Couldn't cloak ships, too many
// cloak effects already." and drops it.
void cloakQueueEffect(int x0, int y0, int x1, int y1, u32 depth, int strength);
// Distorts every queued area in the current view (the space view while its
// frame is drawn), then empties the queue.
void cloakDrawAll();
// One area: half sizes a and b, corner (x, y) in the view's bitmap, the
// ship's depth and the strength (outside 0-4 taken as the nearest end).
// The view must be the current one (its dirty tiles are marked).
void cloakRipple(View3D* view, int a, int b, int x, int y, u32 depth, int strength);

// Ripple table k (0-4) of kCloakRippleEntries values, null before cloakInit.
const int* cloakRippleTable(int strength);
int cloakQueuedCount();
int cloakAnimationCounter();
// The displacement map the last area was distorted with: a x b shifts, rows
// of a, laid out for the upper-left quadrant (row 0 the top of the area,
// column 0 its left); zero outside the ellipse.
const CloakShift* cloakLastDisplacement(int* a, int* b);

void cloakReset();
