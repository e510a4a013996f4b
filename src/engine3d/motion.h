// Object motion, placement, aiming, tree flattening and ray tests. A point
// p of an object's frame is at orientation x (p - pivot) + position in its
// parent's frame; a root object's parent frame is the world.
#pragma once

#include "engine3d/object.h"

// Ray-test modes.
constexpr int kRayPolygons = 0;
constexpr int kRayBoxesOnly = 2;
constexpr int kRayReturnLocal = 0x100;  // hand back the ray in the hit object's frame

using ObjectTimeSource = u32 (*)();

void objectSetPosition(Object3D* object, float x, float y, float z);
void objectSetPositionV(Object3D* object, const Point3D* position);
void objectSetRotation(Object3D* object, float ax, float ay, float az);
void objectSetVelocity(Object3D* object, float x, float y, float z);
void objectSetVelocityV(Object3D* object, const Point3D* velocity);
void objectSetSpinImpulse(Object3D* object, float x, float y, float z);
void objectStopSpin(Object3D* object);
void objectSetPivot(Object3D* object, float x, float y, float z);
void objectSetPivotV(Object3D* object, const Point3D* pivot);
// The routine returns the ticks of the current step; null means one second
// per step.
void objectSetTimeSource(ObjectTimeSource routine, u32 ticksPerSecond);
// One motion step of the object, its children and its later siblings.
void objectUpdateMotion(Object3D* object);

// Turns the object about turnAxis1, then turnAxis2, so that its aimAxis
// points at the target, then rolls it about the aim axis; -1 leaves a step
// out. Axes are 0, 1, 2 for X, Y, Z.
void objectAimAt(Object3D* object, const Point3D* target, int aimAxis, int turnAxis1, int turnAxis2,
                 int rollAxis);
void objectAimAtObject(Object3D* object, const Object3D* target, int aimAxis, int turnAxis1,
                       int turnAxis2, int rollAxis);

// The distance along the direction (in units of its length) of the nearest
// hit in the object's tree, or -1; the ray is in the object's parent frame.
float objectIntersectRay(Point3D* origin, Point3D* direction, Object3D* object, int* outPolygon,
                         Object3D** outObject, int mode);
// The distance to the ray's first crossing of the object's box, or -1.
float objectRayBox(const Object3D* object, const Point3D* origin, const Point3D* direction);
// Whether the segment of that length along the unit direction meets the
// sphere (an approximate test).
int objectRayHitsSphere(const Point3D* origin, const Point3D* direction, float length,
                        const Point3D* centre, float radius);

// Detaches the object and turns it and its descendants down to `depth`
// levels into separate root objects that keep their world placement.
// outList is a new block (LIB3D_FREE) of outCount objects, in pre-order.
void objectSplitTree(Object3D* object, Object3D*** outList, int* outCount, int depth);
void objectNoSplit(Object3D* object, Object3D*** outList, int* outCount);

// No time source (for tests).
void motionReset();
