// The science station: one target at a time, a ship (its model in the
// object view with a button per system when it is close, and the ship
// scan text) or a celestial body (its picture, name and a typed-out
// description, and the celestial scan text). Beside it the star map shows
// the surroundings from the ship or from one of its probes, and a target
// can be picked there. The buttons step through targets and probes,
// launch a probe, scan the target, switch the map's range and go to the
// reference library.
//
// Buttons stand where the screen is laid out (640 x 480), the pan and zoom
// buttons and the system buttons scaled to the screen; everything else in
// window pixels.
#pragma once

#include <string>

#include "host/types.h"

struct ShipRecord;
struct ShipSystem;
struct SpaceObject;

// Kinds of targets.
constexpr int kScienceShip = 32;
constexpr int kSciencePlanet = 128;
constexpr int kScienceMoon = 256;
constexpr int kScienceSun = 512;
constexpr int kScienceAsteroid = 1024;

// Button codes.
constexpr i32 kScienceNextTarget = 101;
constexpr i32 kSciencePrevTarget = 102;
constexpr i32 kScienceScanTarget = 103;
constexpr i32 kScienceNextProbe = 104;
constexpr i32 kSciencePrevProbe = 105;
constexpr i32 kScienceLaunchProbe = 106;
constexpr i32 kScienceGotoLibrary = 107;
constexpr i32 kScienceShortRange = 108;
constexpr i32 kScienceLongRange = 109;
constexpr i32 kScienceSystemRange = 110;

// The map's view flags at the start: short range, every kind of object,
// drop lines and the three walls.
constexpr u32 kScienceMapFlags = 0x7FF0;

// The screen function of the science entry.
void scienceInterface(ShipRecord* ship, ShipSystem* system);
// The callback of every science button: codes above and the system
// buttons' indices (event 0 press, 1 release).
void scienceButtonHandler(i32 code, int event);
// Makes an object the target (nothing for null or the target itself).
void scienceSetTarget(void* object, int kind);
// The picture of a celestial target: "sci%02dplt.gfx" for a planet or
// moon (its type number - 7), "sci01ast.gfx", "sci%02dsun.gfx" (type
// number + 1), else "scilogo.gfx" (also for a body without data, and for
// a planet or moon of a star's type number).
std::string scienceTargetPictureName(const SpaceObject* object);
// The science kind of a space object's type (1 planet, 2 asteroid, 3 moon,
// 4 sun), 0 for others.
int scienceKindOfType(u32 type);
// A message in the readout area, held `holdMs` before the scan text comes
// back.
void scienceMessage(const char* text, u32 holdMs, float red, float green, float blue);

// What tests read: the target and its kind, the observer, the current
// probe, the map flags, whether the target's model shows and its system
// buttons, the selected system, the typing state and the lines typed.
struct ScienceView {
    void* target;
    int kind;
    ShipRecord* observer;
    ShipRecord* probe;
    u32 mapFlags;
    int visible;
    int buttonsShown;
    int systemCount;
    int selectedSystem;
    int typingState;
    int typedChars;
    const char* message;  // the message shown last, null none
};
ScienceView scienceView();

// Everything back to the start (tests).
void scienceReset();
