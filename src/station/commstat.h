// The communications station, entered through a ship's "Communications"
// system: the hail list of the ship's Comm resource with the "Hail" button,
// the chosen target (a turning ship in the object view, a body's picture or
// the logo), the ship's visible objectives in a scrolled text box, and the
// answers a script offers as script keys, chosen by their key. In a
// network game the chat's receiver buttons take the status animation's
// place.
//
// Only buttons are scaled to the screen; texts, pictures, the lists and
// the mouse tests stand in window pixels.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"
#include "toolkit/sysimage.h"

struct ScriptKey;
struct ShipRecord;
struct ShipSystem;
struct SpaceObject;

// The screen function of the communications entry; without a system it
// writes a debug line and returns at once.
void doSystemsInterface(ShipRecord* ship, ShipSystem* system);
// The buttons' callback: a release of 99 ("Hail") with a target chosen
// asks for a hail; the scroll arrows' codes 2 and 3 do nothing here.
void commButton(i32 code, int event);
// The key module's hook while the screen is up: a script key set shown
// (the object view closes) or cleared (the logo).
void commReceiveScriptKeys(const ScriptKey* keys, const char* title, int count);
// Runs the shown script key of that key code, when there is one.
void commScriptKeyPressed(int key);
// The picture of a hail target that is a space object: "complt%02d.gfx"
// for a planet or moon (its type number - 7; type numbers 8 on),
// "asteroid.gfx", else "commlogo.gfx".
const char* commTargetPictureName(const SpaceObject* object);

// The objectives box.
struct CommTextBox {
    i32 x, y, width, height;  // the text area
    i32 font;
    i32 spacing;  // between entries
    i32 top;      // the first entry index shown
    i32 barX, barY, barWidth, barHeight;
    i32 arrowSize;
    i32 thumbHeight;
    StationImage image;  // "commbtns.gfx"
};

// What tests read of the screen: the hail row (-1 none), whether a hail
// is asked for, the ship in the object view, the script keys shown, the
// objectives box and whether its scroll bar shows, the thumb's top.
struct CommStationView {
    int hailIndex;
    int hailRequested;
    ShipRecord* shownShip;
    int keyCount;
    const CommTextBox* box;
    int scrollShown;
    int thumbY;
    // The target list's rows drawn last, with their palette colours.
    std::vector<std::string> rows;
    std::vector<int> rowColours;
};
CommStationView commStationView();

// Everything back to the start (tests).
void commStationReset();
