/*
 * Returns key codes unchanged; both beep functions do nothing.
 */
#include "game/toolkit/controls.h"

int getInputKey(int key) { return key; }
void playBeepSound() {}
void playBeeperSound() {}
