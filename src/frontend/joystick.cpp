#include "frontend/joystick.h"

void joystickInit() {}
void joystickSetRange(int /*joystick*/, int /*xRange*/, int /*yRange*/) {}
int joystickIsPresent(int /*joystick*/) { return 0; }
namespace {
struct JoystickStandIn {
    int buttons = 0;
    int x = 0;
    int y = 0;
    bool calibrated = false;
    int closePromptCalls = 0;
};
JoystickStandIn g_stick;
}  // namespace

int joystickIsCalibrated(int /*joystick*/) { return g_stick.calibrated ? 1 : 0; }
int calibrateJoystick(int /*joystick*/) { return g_stick.calibrated ? 1 : 0; }
void joystickGetPosition(int joystick, int* x, int* y, int* buttons) {
    const bool known = joystick == 0 || joystick == 1;
    *x = known ? g_stick.x : 0;
    *y = known ? g_stick.y : 0;
    if (buttons) *buttons = 0;
}
void joystickOnEnable(int /*joystick*/) {}
void joystickOnDisable(int /*joystick*/) {}
void joystickShutdown() {}
void joystickClosePrompt() { ++g_stick.closePromptCalls; }
int joystickStandInClosePromptCalls() { return g_stick.closePromptCalls; }

void joystickGetRawPosition(int joystick, int* buttons) {
    if (!buttons) return;
    *buttons = joystick == 0 || joystick == 1 ? g_stick.buttons : 0;
}
void joystickStandInSetButtons(int buttons) { g_stick.buttons = buttons; }
void joystickStandInSetPosition(int x, int y) {
    g_stick.x = x;
    g_stick.y = y;
}
void joystickStandInSetCalibrated(bool calibrated) { g_stick.calibrated = calibrated; }
void joystickStandInReset() { g_stick = JoystickStandIn{}; }
