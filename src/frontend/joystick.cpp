#include "frontend/joystick.h"

void joystickInit() {}
void joystickSetRange(int /*joystick*/, int /*xRange*/, int /*yRange*/) {}
int joystickIsPresent(int /*joystick*/) { return 0; }
int joystickIsCalibrated(int /*joystick*/) { return 0; }
int calibrateJoystick(int /*joystick*/) { return 0; }
void joystickGetPosition(int joystick, int* x, int* y, int* buttons) {
    (void)joystick;
    *x = *y = 0;
    if (buttons) *buttons = 0;
}
void joystickOnEnable(int /*joystick*/) {}
void joystickOnDisable(int /*joystick*/) {}
void joystickShutdown() {}

namespace {
int g_buttons = 0;
}  // namespace

void joystickGetRawPosition(int joystick, int* buttons) {
    if (!buttons) return;
    *buttons = joystick == 0 || joystick == 1 ? g_buttons : 0;
}
void joystickStandInSetButtons(int buttons) { g_buttons = buttons; }
void joystickStandInReset() { g_buttons = 0; }
