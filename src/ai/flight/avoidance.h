// Collision-avoidance steering: bends a ship's goal pair (a goal point and
// a unit goal direction for its nose) around what its predicted path would
// come too close to: other ships, planets, asteroids, moons and suns, beam
// shots and torpedoes. Each threat found within the look-ahead (at least 16
// AI steps, at most the 32 samples of the path) and inside its clearance
// pushes the goal point sideways and turns the goal direction away; the
// threats are taken one after another, each seeing the pair as the one
// before left it. The warp manoeuvres use WarpSteer, which looks at ships
// only. Nothing but the goal pair is written.
#pragma once

#include "aimath/vector3d.h"

struct Object3D;
struct ShipRecord;
struct ShotRecord;

// Ships (in list order), space objects of types 1 to 4 (in registry
// order), then, unless the agent's mode has 0x4000, beam shots and
// torpedoes. Nothing while the agent's mode has 0x2000, for a ship without
// an agent or 3D object, or at a top speed of 0. `ignored` (a ship's or
// space object's 3D object, or null) is never avoided.
void AvoidCollisions(ShipRecord* ship, const Object3D* ignored, Vector3d& goalPoint,
                     Vector3d& goalDirection);
// The warp's steering: ships closing in within 1.75 s at 40 times the own
// forward speed; nothing while the ship does not fly forwards.
void WarpSteer(ShipRecord* ship, Vector3d& goalPoint, Vector3d& goalDirection);

// Whether the pass finds the beam shots that may come near through the
// index kept over them (the default) or walks every one; the two steer
// alike. For tests.
void UseAvoidanceBeamIndex(bool on);
// Whether the pass first passes over the ships whose path boxes lie apart
// by the gap of the largest radius of the list's ships (the default) or
// tests each pair's own gap only; the two steer alike. For tests, with
// whether that first test passes over the ship at `place` in
// ShipPathBoxes() for `ship`, and whether the pair's own test does.
void UseAvoidanceRadiusBound(bool on);
bool AvoidanceBoundPassesOver(ShipRecord* ship, int place);
bool AvoidanceShipPathsApart(ShipRecord* ship, int place);

// Whether a shot flying along `heading` from `offset` (its place less the
// ship's) flies within 60 degrees of straight at the ship, as the pass
// tests it; and the cheaper test the pass asks first, true only where the
// first is false.
bool ShotApproaches(const Vector3d& heading, const Vector3d& offset);
bool ShotSurelyNotApproaching(const Vector3d& heading, const Vector3d& offset);

// ---- the steps below, one threat each ----
void AvoidPredictedShip(ShipRecord* ship, ShipRecord* other, Vector3d& goalPoint,
                        Vector3d& goalDirection);
// An object at `position` drifting at the world velocity, avoided by the
// clearance.
void AvoidSpaceObject(ShipRecord* ship, const Vector3d& position, const Vector3d& velocity,
                      double dt, double clearance, Vector3d& goalPoint, Vector3d& goalDirection);
// A beam shot from `position` at the world velocity; `combined` is its
// length plus the own radius.
void AvoidBeamShot(ShipRecord* ship, const Vector3d& position, const Vector3d& velocity, double dt,
                   double combined, Vector3d& goalPoint, Vector3d& goalDirection);
// A torpedo's straight flight replayed with its speed ramp; the guided
// form also turns its heading by the last turn every step, its velocity
// being the heading times the speed.
void AvoidTorpedo(ShipRecord* ship, const ShotRecord* torpedo, double dt, double combined,
                  Vector3d& goalPoint, Vector3d& goalDirection);
void AvoidGuidedTorpedo(ShipRecord* ship, const ShotRecord* torpedo, double dt, double combined,
                        Vector3d& goalPoint, Vector3d& goalDirection);
void WarpAvoidShipPath(ShipRecord* ship, ShipRecord* other, double dt, Vector3d& goalPoint,
                       Vector3d& goalDirection);

// The closest approach of the two predicted paths (the first of equal
// distances): the distance, the unit direction from the other's sample to
// the own, the own forward axis, the hit number (step + 1) and the own
// path length there.
void ClosestApproachOfPredictedPaths(ShipRecord* ship, ShipRecord* other, double& distance,
                                     Vector3d& direction, Vector3d& forward, int& hit,
                                     double& length);

// ---- the bends ----
// Steps the goal point across the own travel away from a threat at
// distance d in unit direction u, when it lies within margin M beside the
// path ahead; turns the goal direction away by atan2(depth, L).
void SideStepGoal(int hit, const Vector3d& currentForward, double margin, double distance,
                  const Vector3d& direction, const Vector3d& forward, double length,
                  Vector3d& goalPoint, Vector3d& goalDirection);
// The push away from the threat's line of flight A-B for the sample S:
// across that line towards S, depth M less the sample's distance from it;
// (0, 0, 0) and 0 when the sample lies at M or beyond.
void ThreatPushDirection(const Vector3d& a, const Vector3d& b, double margin,
                         const Vector3d& sample, const Vector3d& forward, Vector3d& push,
                         double& depth);
// The goal point moved by the push's depth divided by the hit number, the
// goal direction turned away by atan2(s D, c D + L).
void BendGoalAwayFromThreat(const Vector3d& goalPoint, const Vector3d& goalDirection,
                            const Vector3d& push, double depth, const Vector3d& forward,
                            double length, int hit, Vector3d& newPoint, Vector3d& newDirection);
