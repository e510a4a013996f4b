// The tractor-beam visual: while a ship holds another in its tractor beam,
// a glowing cone runs from the holder's emitter to the held ship, its base
// points flickering. Each beam is a copy of the hidden template space
// object "Trac" (a cone along its third axis: points with a third
// coordinate of at most 1.0 form the base at the emitter), stretched
// between the two ships every tick. Which ship holds which belongs to the
// ship model's tractor beam; creating a beam links the two ships.
#pragma once

#include "host/types.h"

struct Object3D;
struct ShipRecord;
struct SpaceObject;

constexpr float kTractorBaseLimit = 1.0f;  // third coordinates up to this form the base
constexpr float kTractorNarrowRadius = 30.0f;
constexpr float kTractorShadeStep = 0.05f;
constexpr float kTractorShadeTop = 0.75f;

struct TractorBeam {
    ShipRecord* ship;    // the holder
    ShipRecord* target;  // the held ship
    Object3D* object;    // this beam's own copy of the template model
    i32* pulse;          // per point: +1 or -1, the way its shade moves
    float* templateZ;    // per point: its third coordinate in the template
    u32 startTicks;
    float length;
    TractorBeam* next;
    TractorBeam* prev;
};

// Deletes an old template, then creates "Trac" hidden; without a
// definition of it the module logs and goes on without visuals.
void tractorInit();
void tractorExit();
// Replaces the ship's beam, links the two ships and sends the tractor
// notice. Without a template the ships are linked and the notice sent, but
// no visual is made.
void tractorCreate(ShipRecord* ship, ShipRecord* target);
// Unlinks and frees the ship's beam (not the ships' links).
void tractorDelete(ShipRecord* ship);
// Per tick: every beam follows its two ships and flickers.
void tractorUpdateAll();
// Per frame: every beam whose holder is not hidden.
void tractorDrawAll();

// The emitter point of the ship's beam in world space: its tractor
// emitter turned by the ship's matrix, or two units down the ship's
// second axis when the player looks from the ship.
void tractorEmitterPoint(const ShipRecord* ship, float out[3]);

// Access for tests.
TractorBeam* tractorFirst();
SpaceObject* tractorTemplate();
float tractorTemplateLength();

void tractorReset();
