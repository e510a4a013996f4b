// The stations' system screens: the image loader and pixel address the
// interface utilities use (toolkit/sysimage.h), and the interface state
// that every full-screen screen shares.
// STAND-IN until the module is built: the interface state's flags are
// kept, systemsExitInterface and systemsAbortInterface set them and count
// their calls, the ship callbacks end or abort the screen of their ship;
// the stations themselves are missing. Listed under "Stand-ins" in
// docs/STANDINS.md.
#pragma once

#include "host/types.h"
#include "toolkit/sysimage.h"

struct ShipRecord;

// The interface state. Flags start at 0, the ship at null.
struct SystemsState {
    u8 systemsLeaveFlag;       // the entry loop ends after the current screen
    u8 systemsScreenExitFlag;  // the running screen leaves its loop
    i32 systemsAbortFlag;      // end without touching the ship again
    i32 systemsActiveFlag;     // 1 while a full-screen screen is shown
    ShipRecord* systemsInterfaceShip;
    i32 systemsBridgeAfterWarp;  // a screen ended while its ship warped
    i32 systemsRedrawFlag;       // polled by the communications screen
};
SystemsState& systemsState();

// 1 while a full-screen interface (a station, a menu, a dialog picture) is
// up; systemsExitInterface makes the running station loop exit (both exit
// flags), and systemsAbortInterface also marks it aborted.
int systemsIsActive();
void systemsExitInterface();
void systemsAbortInterface();
void systemsRequestRedraw();
// Registered while a screen is up: the interface ship's death ends the
// screen, its deletion aborts it.
void systemsShipDiedCallback(ShipRecord* ship);
void systemsShipDeletedCallback(ShipRecord* ship);
// For tests: the active flag, and the exit calls since the last reset.
void systemsStandInSetActive(int active);
int systemsStandInExitCalls();
int systemsStandInAbortCalls();
void systemsStandInReset();
