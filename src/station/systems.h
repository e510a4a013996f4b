// The stations' system screens: the image loader and pixel address the
// interface utilities use (toolkit/sysimage.h), and whether a full-screen
// interface is up.
// STAND-IN until the module is built: systemsIsActive answers what a test
// sets, systemsExitInterface and systemsAbortInterface count their calls;
// the rest of the module is missing. Listed under "Stand-ins" in
// docs/STANDINS.md.
#pragma once

#include "host/types.h"
#include "toolkit/sysimage.h"

// 1 while a full-screen interface (a station, a menu, a dialog picture) is
// up; systemsExitInterface makes the running station loop exit, and
// systemsAbortInterface also marks it aborted.
int systemsIsActive();
void systemsExitInterface();
void systemsAbortInterface();
// For tests: the answer of systemsIsActive, and the exit calls since the
// last reset.
void systemsStandInSetActive(int active);
int systemsStandInExitCalls();
int systemsStandInAbortCalls();
void systemsStandInReset();
