// Keypad and joystick controls, beeps and interface utilities.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

int getInputKey(int key);
void playBeepSound();
void playBeeperSound();
