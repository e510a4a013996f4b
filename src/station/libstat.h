// The library station: the full-screen browser of the ship's reference
// library "VestraneLib", the science station's second screen. A sorted
// topic list with its scroll bar (arrow keys and type-ahead choose a row,
// which is shown once the list's activation delay has run out), the
// topic's text and, by its type, a picture, an animation or a turning
// model of a ship in the object view, and the topic's cross-references:
// pressing one previews it, releasing the button over the list (or Enter)
// follows it to its topic. "GoToScience" hands back to the science screen
// within the same station entry; Escape or "leaveStation" leaves.
//
// The screen lays out everything scaled from 640 x 480 (rounding up). Its
// background is "library.gfx", black without it.
#pragma once

#include "host/types.h"

struct ListDevice;
struct ScrollDevice;
struct ShipRecord;
struct ShipSystem;

// The screen function of the science entry in library mode: builds the
// screen, runs it until it ends, tears it down and clears library mode.
void libraryStationInterface(ShipRecord* ship, ShipSystem* system);
// Shows the topic of a row of the topic list or of the cross-reference
// list (nothing when that row is already shown).
void libstatShowEntry(ListDevice* list, int index);
// Refills the cross-reference list from the topic at a row of the list.
void libstatGetEntry(ListDevice* topicList, int index);

// What tests read of the screen: the lists, the model ship shown (null
// none), the rows shown (-1 none) and the cross-reference mode.
struct LibstatView {
    ScrollDevice* bar;
    ListDevice* topics;
    ListDevice* crossRefs;
    ShipRecord* modelShip;
    int shownTopic;
    int shownCrossRef;
    int showingCrossRef;
    int entriesBuilt;       // how many times an entry was drawn
    const char* lastError;  // the error text of the entry shown, null for none
};
LibstatView libstatView();

// Start-up: the module back to its start.
void libstatInit();
// The same (tests).
void libstatReset();
