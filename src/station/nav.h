// The navigation station: the full-screen screen of a ship's "Navigation"
// system. The player looks through the galaxy, a sector or a star system
// on the star map (station/sysint.h), picks a destination by mouse, by the
// selection buttons, by Tab or by name from the alphabetical list of the
// catalogued star systems, plots a course to it, sets the warp factor on
// a slider and engages: leaving the station then starts the warp. Panels
// show the ship's location, the selected system and the plotted course
// with its distance and warp factor.
#pragma once

#include "host/types.h"

struct ShipRecord;
struct ShipSystem;

// The map's flag words of the three levels.
constexpr u32 kNavGalaxyFlags = 0x7001;
constexpr u32 kNavSectorFlags = 0x7002;
constexpr u32 kNavSystemFlags = 0x70A4;

// The screen function; returns when the screen-exit flag is set.
void navInterface(ShipRecord* ship, ShipSystem* system);
// The main buttons on release: 0 "PlotCourse" (the list's pending choice
// first), 1 "Engage" (with a course: leave the station and warp).
void navButton(i32 code, int event);
// The map's buttons: 0-3 pan with the station's own step, 4 one level in
// and 5 one level out on press.
void navMapButton(i32 code, int event);
// The selection buttons on press: the selection cell moved up, down,
// left, right, nearer, farther.
void navSelectionButton(i32 code, int event);
// The map's selection becomes the course (galaxy, sector or system level).
void navPlotCourse();
// With a location: the course set there ("Nav course set to ..." on the
// debug channel, components kept to 0-15), the map moved to it and the
// ship's warp destination given; null: the course and destination
// cleared, the map back at the ship. The course panel redrawn.
void navSetCourse(const i32* quadrant, const i32* sector, const i32* system, int planet);
// The selection panel for the location; null clears it.
void navShowSelection(const i32* quadrant, const i32* sector, const i32* system);

// The distance between two locations in the readout's units:
// sqrt(X^2 + Y^2 + Z^2) x 0.3125 x 3.26 x 0.30674848, per axis
// X = (dquadrant x 16 + dsector) x 16 + dsystem.
float navDistance(const i32 fromQuadrant[3], const i32 fromSector[3], const i32 fromSystem[3],
                  const i32 toQuadrant[3], const i32 toSector[3], const i32 toSystem[3]);
// The warp slider: the top of a knob for a factor (offset -13 the maximum
// knob, -8 the requested one), and the factor of a drag at y (relative
// to the slide's top), kept to 0..264, before the ship's maximum.
int navSliderKnobTop(float factor, int offset);
float navSliderFactor(int y);

// What the screen shows, for tests: the map's flag word, whether a course
// is set and where, the factor asked for, a warp launch waiting.
u32 navMapFlags();
bool navCourse(i32 sector[3], i32 system[3], int* planet);
float navRequestedFactor();
bool navLaunchPending();

// Everything back to the start; a waiting launch is cancelled (tests).
void navReset();
