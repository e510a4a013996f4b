// Joysticks 0 and 1 (the host's joystick devices): found at start, read as
// a button mask and a stick position, and turned into a calibrated,
// dead-zoned, scaled position for steering.
//
// Button mask: buttons 1-4 are bits 0x1-0x8 and buttons 5-8 bits
// 0x100-0x800; on a device with a hat, exactly one of 0x10 (forward,
// 0 hundredths of a degree), 0x20 (right, 9000), 0x40 (back, 18000) and
// 0x80 (left, 27000) is set while the hat points exactly that way; a
// diagonal or centred hat sets none.
//
// Calibration takes the two corners and the centre, each marked by a
// button press, and writes them to "options.cfg" as one line ("joystick =
// number, low x, low y, high x, high y, centre x, centre y"). The dead zone
// is the inner fifth of the travel on each side of the centre; outside it
// the position grows to the range (64) at the corners. Reading errors are
// debug lines and read as zero: the game never stops for a joystick.
#pragma once

#include "host/types.h"

constexpr int kJoysticks = 2;
constexpr int kJoystickDefaultRange = 64;

// Mask bits.
constexpr int kJoyHatForward = 0x10;
constexpr int kJoyHatRight = 0x20;
constexpr int kJoyHatBack = 0x40;
constexpr int kJoyHatLeft = 0x80;
constexpr int kJoyButtonBits = 0xF0F;  // buttons 1-8

// A joystick's state; all positions in the raw position's units.
struct JoystickRecord {
    bool present = false;  // the device answered at start
    bool calibrated = false;
    bool hasHat = false;
    int lowX = 0, lowY = 0, highX = 0, highY = 0;  // the calibration corners
    int centreX = 0, centreY = 0;
    int rangeX = kJoystickDefaultRange, rangeY = kJoystickDefaultRange;
    int deadLowX = 0, deadLowY = 0, deadHighX = 0, deadHighY = 0;
};

// Probes joysticks 0 and 1 (their records start afresh).
void joystickInit();
// Present = the device gives its capabilities and one reading.
void joystickProbe(int joystick);
// 0 for a number other than 0 and 1.
int joystickIsPresent(int joystick);
int joystickIsCalibrated(int joystick);
void joystickSetRange(int joystick, int xRange, int yRange);
// A high limit equal to its low limit is raised by 1; the dead zone
// follows from the limits and the centre.
void joystickSetCalibration(int joystick, int lowX, int lowY, int highX, int highY, int centreX,
                            int centreY, int xRange, int yRange);

// The button mask; 0 when absent, out of range or on a reading error.
int joystickGetButtons(int joystick);
// The raw position (0-65535) and the mask; zeros when absent or on an error.
void joystickGetRawPosition(int joystick, int* x, int* y, int* buttons);
// The mask alone (the form the input layer's controls read).
void joystickGetRawPosition(int joystick, int* buttons);
// The calibrated position (-range ... range each way) and the mask.
void joystickGetPosition(int joystick, int* x, int* y, int* buttons);

// The three-step calibration with its prompts and a preview of the stick:
// 1 done (or no joystick), 0 cancelled by Esc or when one already runs.
// While it runs the windows beneath the preview see no mouse.
int calibrateJoystick(int joystick);

// The prompt of calibration and the controls page: a small window showing
// one text, which closes itself after three seconds or when the next one
// opens.
void joystickShowPrompt(const char* text);
void joystickClosePrompt();
// The open prompt's text, or null when none is open.
const char* joystickPromptText();
// The stick preview's window while calibration runs, else -1.
int joystickPreviewWindow();

// Hooks at shutdown and when steering is switched on and off: nothing to do.
void joystickShutdown();
void joystickOnEnable(int joystick);
void joystickOnDisable(int joystick);

// The record of joystick 0 or 1, or null (tests).
const JoystickRecord* joystickRecord(int joystick);
// Closes the prompt and the preview and forgets both joysticks (tests).
void joystickModuleReset();
