// The engineering station: the first of the two panels of the ship's
// engineering system (damage control, station/damctrl.h, is the other;
// doEng shows one or the other). The panel shows the ship in the object
// view with its power-using resources pickable, a button per resource, the
// ship's power use, the picked resource's health and power slider, the
// alert buttons and picture, the switch of the picked resource, emergency
// power and the transporter. The simulation runs on while it is open.
//
// Also here: emergency power (the key function and the ship model's call
// when the last repair ends), the list tests and filter the helm and the
// bridge submenus use, and what the two panels share (the station list,
// the slider track picture, the transporter animation).
#pragma once

#include "host/types.h"
#include "toolkit/sysimage.h"

struct ShipRecord;
struct ShipResource;
struct ShipSystem;
struct ScrollBox;

// Alert words of the ship's flag word.
// The engineering panels' pointer set and label flags (cut at the edge,
// background kept).
constexpr const char* kEngineerPointers = "vondrake.mdf";
constexpr u32 kEngineerLabelFlags = 0x6000000;

constexpr u32 kEngineerRedAlert = 0x20000;
constexpr u32 kEngineerYellowAlert = 0x40000;
constexpr u32 kEngineerGreenAlert = 0x80000;

// Button codes of the two panels.
constexpr i32 kCodeEmergencyPower = 79;
constexpr i32 kCodeEngageSystem = 80;
constexpr i32 kCodeGreenAlert = 81;
constexpr i32 kCodeYellowAlert = 82;
constexpr i32 kCodeRedAlert = 83;
constexpr i32 kCodeTransporter = 84;
constexpr i32 kCodeReset = 85;
constexpr i32 kCodeNothing = 89;
constexpr i32 kCodeOtherPanel = 99;

// What the engineering and damage-control panels share.
struct EngineerShared {
    // The station list: the panel's resources (tracked array; count 0 and
    // null when there is none).
    ShipResource** list = nullptr;
    int count = 0;
    ShipRecord* ship = nullptr;  // the ship shown
    int selected = -1;           // the resource whose close-up is shown
    // The slider rectangle, in window pixels.
    int sliderX = 0, sliderY = 0, sliderWidth = 0, sliderHeight = 0;
    // The slider track, loaded by the first panel that needs it and freed
    // by whichever closes; null pixels when none is loaded.
    StationImage track;
    bool panelOpen = false;  // a panel is on the screen
};
EngineerShared& engineerShared();
// Frees the station list (count 0).
void engineerFreeList();
// Frees the shared track picture and clears it.
void engineerFreeTrack();

// ---- the panel --------------------------------------------------------------------------

// The panel; returns when the screen-exit flag is set or the station is
// aborted.
void engineerInterface(ShipRecord* ship, ShipSystem* system);
// The panel's button callback: event 0 pressed (a toggle switched on), 1
// released (a toggle switched off); other events are ignored.
void engineerButtonHandler(i32 code, int event);
// The power slider's callbacks: the selected resource's current level,
// with its requested level (a), need (b), the capacity of its connected
// links (range), its level limit (upper) and 0 (lower); and a move of the
// knob, which changes the requested level of a resource that is on.
int engineerPowerSliderRange(ShipResource* resource, i32* a, i32* b, i32* range, i32* upper,
                             i32* lower);
void engineerPowerSliderSet(ShipResource* resource, int value);
// The power source's use of the ship: its used units over its capacity,
// 0 for a capacity of 0, -1 (a blank readout) without a power source.
float engineerPowerUse(const ShipRecord* ship);
// The three readouts for the resource (null: none selected).
void engineerDrawReadouts(ShipResource* resource);
// A readout's text: "%03d%%" of value x 100, at most 999; empty for a
// negative value (the field is left blank).
void engineerReadoutText(float value, char* text, int size);
// A readout field (40 x 10 at x, y) cleared and given that text.
void engineerDrawReadoutField(int x, int y, float value);
// Entry `entry` of "zor_" in the font and flags, `width` wide; centred in
// that width when asked.
void engineerDrawLabel(int entry, int font, u32 flags, int x, int y, int width, bool centred);
// Shows the alert picture of an alert word (others do nothing).
void engineerShowAlert(u32 alert);

// ---- emergency power --------------------------------------------------------------------

// Connects every emergency link of a resource with a repair pending;
// with at least one, the flag goes on and the player's ship plays
// "emerpowr".
void engineerEmergencyPowerOn(ShipRecord* ship);
// Disconnects every emergency link; the flag goes off, and "powrdown"
// plays for the player's ship when a link was connected.
void engineerEmergencyPowerOff(ShipRecord* ship);
// 1 when an emergency link of any of the ship's resources is connected.
int engineerEmergencyPowerState(const ShipRecord* ship);
int engineerEmergencyPowerFlag();

// ---- lists ------------------------------------------------------------------------------

using EngineerListTest = int (*)(const ShipResource* resource);
// The engineering list's test: not hidden, and a power need or a
// sub-resource that passes.
int engineerSystemTreeTest(const ShipResource* resource);
// Removes in place every entry the test refuses, keeping the order.
void engineerFilterList(ShipResource** list, int* count, EngineerListTest test);

// ---- the transporter --------------------------------------------------------------------

// Mode 1 from engineering, 2 from damage control: the ship's
// "Transporter" switched on or used, then its animation.
void engineerTransporterAnimation(int mode);
// The panels' pass: a finished animation's window and buffer go.
void engineerTransporterStep();
// A running animation stopped (the panels' leaving).
void engineerTransporterStop();

// The power display wants a redraw (the player's ship died).
void engineerMarkPowerDirty();

// The colour the interface draws the parts in.
u8 engineerInterfaceColour();

// Everything freed and back to the start (tests).
void engineerReset();
