// The motion and target operations: placing and moving ships and space
// objects (with the push clear of other ships), AI orders, aiming and
// courses, tractor beams, targets and sub-targets, parts of space objects
// marked as sub-targets, the hail lists, ranges, walks over everything in
// space and relative positions.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct ShipRecord;
struct ScriptProgram;

void intmotionRegisterOperations();

// The point pushed clear of every other ship in the same sector and system:
// a point closer to a ship than the two collision radii moves out along
// the line from it by 1.1 times the radii, pass after pass until a pass
// moves nothing; the walk gives up after 1000 visited ships.
Point3D intmotionSafePoint(const ShipRecord* ship, Point3D point);

// Whether the walk filter of IterateOver and InRangeOf selects a space
// object of the type (ships are bit 0x1).
bool intmotionFilterSelects(u32 flags, int type);

// Where the second position lies seen from the first with the orientation:
// 1, 2, 4, 8, 16 or 32 (shipGetRelativePos).
int intmotionRelativeCode(const Point3D& from, const Matrix3& orientation, const Point3D& to);

// An AI order of a script: the actor's handle, the order word, the target
// handle (0 for none) and the text for an order without a target. Null
// when the order went, else the text of the refusal.
const char* intmotionShipAction(u32 actor, const char* word, u32 target, const char* text);
