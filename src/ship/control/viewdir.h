// The view direction of the player's camera: forward (3), aft (1) and the
// two sides (0 and 2), turning the camera about its vertical axis while it
// rides on something. A ship in tailgunner mode (state2 bit 0x1) leaves
// the rear to the player while the player looks aft and covers it itself
// otherwise.
#pragma once

#include "host/types.h"

struct ShipRecord;

constexpr int kViewSide = 0;
constexpr int kViewAft = 1;
constexpr int kViewOtherSide = 2;
constexpr int kViewForward = 3;
constexpr int kViewDirections = 4;

// Only while the current view's camera hangs from something.
void shipSetViewDirection(int direction);
// 3 without a current view or while the camera hangs from nothing.
int shipGetViewDirection();
// Forward again (the view was attached to a ship).
void shipResetViewDirection();
void shipSetTailgunner(ShipRecord* ship, int on);

void shipViewReset();
