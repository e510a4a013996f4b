// The per-tick update and the per-frame drawing of the space objects:
// orbits, life counters, animation clips, motion with the border wrap and
// icons every tick; expiry, detail levels, haze and corona aiming, the
// corona's flicker and radar blips every frame.
#pragma once

#include "host/types.h"

struct SpaceObject;
struct SunData;

// A position on an axis passes a system border at +-4194304; it is then
// moved back by 8388609 (not 8388608) and the location steps by one.
constexpr float kSystemBorder = 4194304.0f;
constexpr float kSystemWrap = 8388609.0f;
constexpr u32 kFlickerPeriod = 125;  // ms between flicker steps
constexpr float kFlickerMin = 0.66f;

// Once per simulation tick.
void objmgrUpdateAll();
// Moves one object by its velocity with the border wrap.
void objmgrMove(SpaceObject* object);
// Once per 3D frame, inside the space frame.
void objmgrDrawAll();
// Draws one object with its detail-level, haze and corona work; 0 when it
// was skipped (hidden or in another system).
int objmgrPrepareObject(SpaceObject* object);
// The index of the last level whose range is at most the distance.
int objmgrChooseLevel(const SpaceObject* object, float distance);
// Adds the elapsed milliseconds to the sun's flicker timer and, when it
// passes 125, steps every flickering point of the corona; 1 when it stepped.
int objmgrFlickerCorona(SunData* sun, u32 elapsed);
