// Station screens and interface controls. The player's bridge is drawn as
// a station screen: the ship's current screen level shows its screen's
// background picture scaled into the level's rectangle of a script window
// (a blue field with a red cross when there is none), an optional space
// view inside it, and on the ship's base level the screen's interface
// controls: polygon regions (laid out for 640 x 480) that switch to
// another bridge screen of the level or run a function (leave the game or
// the mission, the history, the library, a ship system's station).
//
// The screen system's start clears the display buffers' texture slots,
// starts the widgets and appends the registered outputs' input filter;
// it runs before the window system starts.
//
// A control's region keeps the ship's script handle, not its address: a
// click after the ship was deleted does nothing.
#pragma once

#include "host/types.h"

struct Region;
struct ShipRecord;
struct BridgeScreen;

void initScreenSystem();
void closeScreenSystem();
// With a screen the ship model opens its animations and gauges; with null
// the station view closes (the chat line, the space view, the current
// view).
void setStationView(BridgeScreen* screen);
// Draws the ship's current screen level; the palette (768 bytes, may be
// null) is set at the end under a black screen. Null closes the view.
void setupStationScreen(ShipRecord* ship, const u8* palette);
// Every control's region callback; `index` is the control's place in the
// screen.
void interfaceControlRegionCallback(Region* region, i32 index, int code);
// Runs a control's function (code 1 only).
void interfaceControlFunction(Region* region, i32 index, int code);

// The ship whose screen was set up last, while it exists (tests).
ShipRecord* stationScreenShip();
// Back to the start (tests).
void stationScreenReset();
