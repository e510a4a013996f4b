// The game-flow operations: the main menu, pause, entering and leaving
// space flight, leaving a station, quitting, the credits, the difficulty
// and version, missions and their objectives, the mission score, the game
// date, the script timer, the star systems' enter and exit calls, the
// script key submenu and the custom-mission query.
#pragma once

#include "host/types.h"

void intflowRegisterOperations();
// The mission score: set to 0 at the registration; every chosen dialog
// option adds its score (the dialog module's option callback).
void intflowSetScore(i32 score);
void intflowAddOptionScore(int score);
// The score and the timer back to 0 (tests).
void intflowReset();
