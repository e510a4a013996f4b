// The ships in the 3D view: every ship's model for the range its distance
// chooses, its cloak shimmer, its shield and the ghost copies of a warp;
// each ship's radar blip; the weapon-lock sprites and the tractor beams;
// and, after the explosions, the markers around the player's target and
// sub-target.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct ShipRecord;
struct Object3D;
struct PartArea;

constexpr int kBracketLength = 10;
constexpr int kCrossLength = 5;
constexpr int kPointBracketLength = 4;

// Before a 3D frame: nothing to do (a hook the frame keeps).
void shipPreDraw();
void shipDrawAll();
// 1 when the ship may have a blip (drawn or in the player's own view).
int shipDrawOne(ShipRecord* ship);
void shipDrawTargetMarkers();

// Corner brackets and the cross marker around a screen box (pixels,
// inclusive), at a depth, in front of everything else at that depth.
void shipDrawBrackets(const int topLeft[2], const int bottomRight[2], int length, int colour,
                      i32 depth);
void shipDrawCross(const int topLeft[2], const int bottomRight[2], int length, int colour,
                   i32 depth);
// Brackets around a point of a part (in the part's frame, through its
// parents), and around every model area's centre.
void shipMarkPoint(const Object3D* part, const Point3D* point, const Object3D* object,
                   float depthOffset);
void shipMarkAreas(const PartArea* areas, int count, const Object3D* object);

// Back to the start: neither lock sprite shown (the layer reset).
void shipDrawReset();
