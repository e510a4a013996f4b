// What every bridge station shares: the one interface state of the
// full-screen screens (stations, the main menu over space flight, the
// dialog pictures and movies, the history screen), the station loops'
// input poll, the ship callbacks that end a screen when its ship dies or
// goes, the "leaveStation" region, the looping background sound, the pan
// and zoom buttons of the star map and the object view, the health colour
// of a ship part, and a ship's selectable resources with their row of
// buttons (station pictures: station/image.h).
//
// A screen nested inside another (a station entered while another
// full-screen screen is up) saves the outer screen's state and gives it
// back when it ends (systemsSaveOuter, systemsRestoreOuter): while nested,
// the outer screen's ship stays protected by the died and delete
// callbacks, and an abort reaches every screen that is up.
#pragma once

#include "host/types.h"
#include "toolkit/sysimage.h"
#include "toolkit/winbutton.h"

struct Object3D;
struct Region;
struct ShipRecord;
struct View3D;
struct ShipResource;
struct SoundRecord;

// The station pointer set, the stations' text font, the first body type
// number of a planet (below it: stars), and the pan steps of the star map
// and the object view: a held pan button's step grows from the start by the
// growth each poll up to the limit.
constexpr const char* kStationPointers = "default.mdf";
constexpr int kStationFont = 8;
constexpr int kFirstPlanetType = 8;
constexpr int kPanStart = 2, kPanGrowth = 5, kPanLimit = 100;

// A rectangle of a station screen.
struct ScreenArea {
    int x, y, width, height;
};

// The interface state. Flags start at 0, the ship at null; the two
// selections (-1 = none) are written by the stations before use.
struct SystemsState {
    u8 systemsLeaveFlag;       // the entry loop ends after the current screen
    u8 systemsScreenExitFlag;  // the running screen leaves its loop
    i32 systemsAbortFlag;      // end without touching the ship again
    i32 systemsActiveFlag;     // 1 while a full-screen screen is shown
    ShipRecord* systemsInterfaceShip;
    i32 systemsBridgeAfterWarp;   // a screen ended while its ship warped
    i32 systemsRedrawFlag;        // polled by the communications screen
    u8 systemsLibraryMode;        // doScience shows the library station
    u8 systemsDamageControlMode;  // doEng shows damage control
    i32 stationSelection;
    i32 stationButtonSelection;
    i32 systemsShipLostFlag;  // a screen ended while its ship was being destroyed
};
SystemsState& systemsState();

// ---- the interface state ----------------------------------------------------
int systemsIsActive();
// Sets the leave and screen-exit flags; 1.
int systemsExitInterface();
// Sets the abort flag and both exit flags, for every screen that is up.
void systemsAbortInterface();
void systemsRequestRedraw();
// The station loops' input poll (the frame tick runs inside it): the key
// code, -1 when none (the clock then moves on a millisecond); Escape (27)
// also sets both exit flags.
int systemsCheckEscape();
// Registered while a screen is up: the interface ship's death ends the
// screen, its deletion aborts it.
void systemsShipDiedCallback(ShipRecord* ship);
void systemsShipDeletedCallback(ShipRecord* ship);
// The callback of the "leaveStation" region (5, 460)-(635, 480), argument
// 99: release leaves the screen, enter and leave switch the pointer.
void systemsLeaveStationCallback(Region* region, i32 argument, int event);
// Adds that region with its callback.
void systemsAddLeaveRegion();
// The palette of the raw picture just shown (pictureGetPalette): builds the
// inverse map for it without entry 0 and entries `firstHigh`-255 and
// copies it, in 6-bit components, to `out` (768 bytes) to be set later. No
// picture: nothing.
void systemsTakePicturePalette(u8* out, int firstHigh = 252);
// Sets a station view's background picture, scaled to the view's size
// (width x height) when its own size differs; null clears it.
void systemsSetViewBackground(View3D* view, int viewWidth, int viewHeight, const u8* picture,
                              int width, int height);
// A button laid out on the 640 x 480 design and scaled to the screen, with
// its two pictures and its callback.
void systemsAddScaledButton(const char* name, int x, int y, int w, int h, u32 flags, i32 code,
                            const char* down, const char* up, WindowButtonCallback callback);

// A station's entry: without a ship the interface is left at once;
// otherwise the screen is set up for the ship, its pass runs until it
// returns false, and the screen is taken down.
void systemsRunStation(ShipRecord* ship, void (*setUp)(ShipRecord*), bool (*pass)(),
                       void (*tearDown)());
// The camera paths of the listed resources back to the first frame of
// their current clip, applied (a station's leaving). Nothing while the
// screen is aborted: the ship may be gone with its parts.
void systemsRewindPaths(ShipResource* const* resources, int count);

// A screen entered while another is up: the outer state is saved (and the
// background sound's file) before the inner screen takes the state, and
// restored when it ends; the outer screen's ship keeps its protection.
void systemsSaveOuter();
void systemsRestoreOuter();
// The number of outer screens saved.
int systemsNestingDepth();

// ---- the background sound ---------------------------------------------------
// A looping streamed sound at the effects volume; a file that does not
// load leaves no sound. A sound already playing is deleted first.
void systemsStartBackgroundSound(const char* name);
void systemsStopBackgroundSound();
SoundRecord* systemsBackgroundSound();

// ---- pan and zoom -----------------------------------------------------------
// Button callbacks (code 0 up, 1 down, 2 left, 3 right, 4 zoom in, 5 zoom
// out; event 0 pressed or repeated, 1 released). A held pan button steps
// 2, 7, 12 ... up to 100; a held zoom button 0.05 up to 0.5.
void systemsMapPanZoom(i32 code, int event);
void systemsObjectPanZoom(i32 code, int event);
// Turns a camera that circles the origin at `distance` by a mouse drag of
// (dx, dy) pixels (a drag across the screen turns it 2 radians) and puts
// it back at that distance behind its new heading; false when it does not
// turn (no camera, no drag).
bool systemsTurnCamera(Object3D* camera, int dx, int dy, float distance);

// ---- colours ----------------------------------------------------------------
// The palette index nearest to green (health from 0.75), yellow (from 0.5)
// or red; `highlighted` is ignored.
u8 systemsStatusColor(const ShipResource* resource, int highlighted);
// The object view's after-frame hook of the stations: nothing.
void systemsEmptyCallback();

// ---- selectable systems and their buttons -----------------------------------
// The ship's resources without a parent and without the hidden flag, in
// the ship's order, in a tracked zeroed array the caller frees; null and 0
// when there are none.
void systemsGetUsableSystems(const ShipRecord* ship, ShipResource*** list, int* count);

constexpr u32 kSystemButtonsOneColumn = 0x1000;
constexpr u16 kNoHoverImage = 0xFFFF;

// The look of a row of system buttons: image positions in the picture,
// the button size and the column gap in 640 x 480 units.
struct SystemButtonLayout {
    u16 downX, downY;
    u16 upX, upY;
    u16 hoverX, hoverY;  // kNoHoverImage: none
    i32 width, height;
    i32 gap;
    StationImage image;
};
// One button per resource, named by it and showing its display name, in
// two columns (one with kSystemButtonsOneColumn), positions and sizes
// scaled to the screen rounding up; the buttons form one radio group.
// `ids` gets a tracked array of the platform button ids (null for a count
// of 0); the callback receives (index, event).
void systemsCreateSystemButtons(int** ids, ShipResource* const* resources, int count, int x, int y,
                                const SystemButtonLayout* layout, WindowButtonCallback callback,
                                u32 flags);
// The default layout (down at (0, 18), up at (0, 0), no hover, 113 x 14,
// gap 4) over the picture.
void systemsCreateSystemButtonsDefault(int** ids, ShipResource* const* resources, int count, int x,
                                       int y, const StationImage* image,
                                       WindowButtonCallback callback, u32 flags);
// Deletes the current window's buttons named by the resources (and then
// the button "Back").
void systemsDeleteButtons(ShipResource* const* resources, int count);
void systemsDeleteButtonsAndBack(ShipResource* const* resources, int count);
// A station's row of system buttons made by systemsCreateSystemButtons:
// by the resources' names, or, while the screen is aborted (the ship may
// be gone with its parts), by the platform ids that the row was given.
void systemsDeleteSystemButtons(ShipResource* const* resources, const int* ids, int count);

// A 640 x 480 coordinate scaled to the screen, rounding up.
int systemsScaleX(int x);
int systemsScaleY(int y);

// Everything back to the start, the background sound deleted (tests).
void systemsReset();
