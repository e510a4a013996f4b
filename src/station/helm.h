// The helm (weapons) station: the full-screen screen of a ship's "Helm"
// system. It shows the ship's alert state, its shields, its main generator
// and its two weapon banks, and one view of the target: the star map's
// local level around the ship (station/sysint.h), where the player picks
// a ship to target, or the object view of the targeted ship
// (station/objint.h), where the player picks one of its systems as the
// sub-target while an acquire and a lock animation play. Buttons raise the
// alert, cycle targets, switch the view, the weapon-disabling mode and the
// tractor beam.
#pragma once

#include "host/types.h"

struct ShipRecord;
struct ShipResource;
struct ShipSystem;

// The target view's modes.
constexpr int kHelmObjectView = 1;
constexpr int kHelmStarMap = 2;
// The status line's kinds.
constexpr int kHelmStatusMap = 0;
constexpr int kHelmStatusIdle = 1;
constexpr int kHelmStatusAcquiring = 2;
constexpr int kHelmStatusLocked = 3;
// The map's flags: the local level of radius 10000 with everything shown,
// drop lines and the three walls.
constexpr u32 kHelmMapFlags = 0x7FF0;

// The screen function; returns when the screen-exit flag is set.
void helmInterface(ShipRecord* ship, ShipSystem* system);
// The helm buttons' callback: 257 next target, 258 previous target, 259
// the view, 260 disabling, 261-263 red, yellow, green alert, 264 the
// tractor beam.
void helmButton(i32 code, int event);
// The view buttons: to the object view's or the map's pan and zoom.
void helmViewButton(i32 code, int event);
// A system button's press: the selections of the object view.
void helmSystemButton(i32 index, int event);
// Whether a resource is one the sub-target order names (case ignored);
// "Zeltors" stands for the owning ship's primary weapon name, "Photons"
// for its secondary.
int helmSubtargetFilter(const ShipResource* resource);

// The view the helm decides on for a target at a sensor band: the star
// map without a ship target, else the object view; with detail (the
// target's systems pickable) within band 3, and nothing readable (string
// 99) from band 9.
struct HelmTargetView {
    int mode;     // kHelmObjectView or kHelmStarMap
    bool detail;  // the system buttons and records
    bool readable;
};
HelmTargetView helmTargetView(const ShipRecord* target, int band);
// The rows of the generator bar's picture shown (from its top row k to row
// 189): k = 190 x load / capacity, kept to 0..190 (190 for a capacity of
// 0 or less).
int helmGeneratorRow(i32 load, i32 capacity);

// What the screen shows, for tests: the wanted and shown modes, the kind
// of view open, whether the detail is shown, the status kind, the status
// text's state (visible, blinks left) and the "no target" timer.
int helmWantedMode();
int helmShownMode();
int helmViewKind();
bool helmDetail();
int helmStatusKind();
bool helmStatusVisible();
int helmBlinksLeft();
bool helmNoTargetPending();

// Everything back to the start (tests).
void helmReset();
