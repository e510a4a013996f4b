// Joysticks.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

void joystickInit();
void joystickSetRange(int joystick, int xRange, int yRange);
int joystickIsPresent(int joystick);
int joystickIsCalibrated(int joystick);
int calibrateJoystick(int joystick);
void joystickGetPosition(int joystick, int* x, int* y, int* buttons);
void joystickOnEnable(int joystick);
void joystickOnDisable(int joystick);
void joystickShutdown();
// Closes the prompt that calibration shows, if one is open (the stand-in
// counts its calls).
void joystickClosePrompt();
int joystickStandInClosePromptCalls();
// Clears the word, then fills it with joystick 0's or 1's button bits
// (bit k: button k). The stand-in reports the word a test set.
void joystickGetRawPosition(int joystick, int* buttons);
void joystickStandInSetButtons(int buttons);
// The stick's position (both sticks alike) and whether it counts as
// calibrated (calibration then succeeds).
void joystickStandInSetPosition(int x, int y);
void joystickStandInSetCalibrated(bool calibrated);
void joystickStandInReset();
