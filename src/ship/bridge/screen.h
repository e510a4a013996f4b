// A ship's bridge screens: the level stack in the ship record, the screens
// of a level (background, hot-spot regions, the 3D view rectangle, flic
// displays, crew animation groups, interfaces) and the calls that a bridge
// screen definition file makes to build them. Rectangles are given in
// 640 x 480 coordinates and stored scaled to the screen.
#pragma once

#include "host/types.h"
#include "shell/event.h"

struct ShipRecord;
struct ShipGlitchState;
struct DisplayBuffer;
struct MovieSprite;

constexpr int kBridgeNameSize = 32;
constexpr int kInterfaceNameSize = 16;
constexpr int kFlicNameSize = 16;
constexpr int kAnimGroupNameSize = 16;
constexpr int kFlicPreload = 40000;  // bytes a bridge flic preloads

// Interface modes (the low 13 bits of the valid-mode mask).
constexpr u32 kModeRadar = 0x1;
constexpr u32 kModeTargetDamage = 0x2;
constexpr u32 kModePlayerDamage = 0x4;
constexpr u32 kModeSubmenu = 0x8;
constexpr u32 kModeAlert = 0x10;
constexpr u32 kModeSpeed = 0x20;
constexpr u32 kModeZeltor = 0x40;
constexpr u32 kModeFZeltor = 0x80;
constexpr u32 kModePhoton = 0x100;
constexpr u32 kModeFPhoton = 0x200;
constexpr u32 kModeBillboard = 0x400;
constexpr u32 kModeFNumPhoton = 0x800;
constexpr u32 kModeNumPhoton = 0x1000;
constexpr u32 kModeMask = 0x1FFF;

struct BridgeRegion {
    i16* points;  // x, y pairs
    i16 pointCount;
    char name[kBridgeNameSize];
    char text1[kBridgeNameSize];
    char text2[kBridgeNameSize];
    i32 value;
};

struct BridgeView3D {
    i32 x, y, width, height;
    char name[kBridgeNameSize];
};

struct FlicDisplay {
    i16 rect[4];  // x, y, width, height
    char file[kFlicNameSize];
    DisplayBuffer* buffer;  // while the screen is shown
};

struct AnimGroup {
    char name[kAnimGroupNameSize];
    i16 x, y;
    char** movies;
    i32 movieCount;
    i32 shown;  // -1 none
    MovieSprite* sprite;
    EventHandle timer;
    i32 ended;
    ShipRecord* ship;  // the owner, while its movies play
};

// Graphic kinds.
constexpr i32 kGraphicNone = 0;
constexpr i32 kGraphicPicture = 1;
constexpr i32 kGraphicFlic = 2;

struct InterfaceGraphic {
    i32 kind;
    i32 width, height;
    void* data;
};

struct BridgeInterface {
    char name[kInterfaceNameSize];
    i16 x, y, width, height;
    char* frameName;  // owned, may be null
    InterfaceGraphic* graphics;
    char** graphicNames;  // owned, entries may be null
    u16 graphicCount;
    u16 pitch;         // the window buffer's width
    u8* windowBuffer;  // while shown: pitch x windowHeight bytes
    i16 windowHeight;  // every copy into the buffer is clipped to it
    u8* panel;         // width x height, owned
    i32 window;        // -1 until shown
    u8* framePicture;  // while shown; frameWidth x frameHeight
    i32 frameWidth, frameHeight;
    u32 validModes;
    u32 currentMode;
    u16 kind;
    u16 dirty;
    ShipGlitchState* glitch;
    u16 glitching;  // the target panel is marked for the glitch
};

struct BridgeScreen {
    char name[kBridgeNameSize];
    char background[kBridgeNameSize];
    BridgeRegion* regions;
    u16 regionCount;
    BridgeView3D* view;
    FlicDisplay* displays;
    u16 displayCount;
    AnimGroup* anims;
    u16 animCount;
    BridgeInterface* interfaces;
    i32 interfaceCount;
};

struct ScreenLevel {
    BridgeScreen* current;
    BridgeScreen* screens;
    i32 screenCount;
    i32 window;   // -1 until known
    i16 rect[4];  // x, y, width, height in screen pixels
};

// 640 x 480 coordinates to the screen's: (size x v + 639) / 640 and
// (size x v + 479) / 480.
int shipScaleX(int x);
int shipScaleY(int y);

// The base level of a new ship: 640 x 480 (scaled), no window, one screen
// "default".
void shipInitScreenLevels(ShipRecord* ship);
// Frees the screens of the current level with everything they hold.
void shipFreeScreens(ShipRecord* ship);

// A screen of the current level by name (case-blind); null gives the
// current screen.
BridgeScreen* shipFindScreen(ShipRecord* ship, const char* name);
// Finds or appends the screen; copies the name and the background.
BridgeScreen* shipDefineScreen(ShipRecord* ship, const char* name, const char* background);
void shipSelectScreen(ShipRecord* ship, const char* name);
int shipSetBridgeInterface(ShipRecord* ship, const char* screen, const char* name, int kind, int x,
                           int y, int width, int height, const char* frame);
BridgeInterface* shipFindInterface(BridgeScreen* screen, const char* name);
// ORs the mode bits into the interface's valid modes; graphics names are
// kept when the interface has none yet.
int shipAddInterfaceModes(ShipRecord* ship, const char* screen, const char* interfaceName, u32 high,
                          u32 low, int count, const char* const* names);
int shipAddAnimGroup(ShipRecord* ship, const char* screen, const char* group, const char* file,
                     int x, int y);
int shipAddAnimFile(ShipRecord* ship, const char* screen, const char* group, const char* file);
int shipAddFlicDisplay(ShipRecord* ship, const char* screen, const int rect[4], const char* file);
int shipSetScreenView(ShipRecord* ship, const char* screen, const char* name, const int rect[4]);
int shipAddRegion(ShipRecord* ship, const char* screen, const char* name, int x, int y);
int shipSetRegionTexts(ShipRecord* ship, const char* screen, const char* name, const char* text1,
                       const char* text2, int value);

// The first interface of the ship's current screen whose current mode is
// `mode` is marked for redraw.
void shipMarkInterfaceDirty(ShipRecord* ship, u32 mode);
// The player's target readout (the interface showing mode 0x2).
void shipRefreshTargetName();

// ---- the level stack ----------------------------------------------------
// A full-screen overlay pushes a level (at most four in all): it copies the
// current level, takes the window and rectangle (640 x 480 coordinates),
// releases what the screen showed, closes the station view, sets flag
// 0x4000 and the camera mode 0. 0 when the stack is full.
int shipPushScreen(ShipRecord* ship, int window, int x, int y, int width, int height);
// The level below takes over the screens (and any added meanwhile); 0 at
// the base level.
int shipPopScreen(ShipRecord* ship);
void shipSetScreenLevelWindow(ShipRecord* ship, int window, int x, int y, int width, int height);

// ---- the bridge and the player's ship ---------------------------------------
// Shows the ship's bridge (making it the player's ship), drawing its
// current level with setupStationScreen; the palette (768 bytes, or null)
// is the station screen's. While a full-screen interface is up it asks it
// to exit and tries again 50 ms later.
void shipEnterBridgeScreen(ShipRecord* ship, const u8* palette);
void shipEnterBridge(ShipRecord* ship);
// A ship that goes away takes a pending retry with it.
void shipForgetBridgeRetry(const ShipRecord* ship);
// Null: no player ship.
void shipMakePlayer(ShipRecord* ship);
// Loads what a screen shows (flic displays, crew animations, the
// interfaces' places, frames and graphics) and frees it again.
void shipShowScreen(BridgeScreen* screen);
void shipReleaseScreen(BridgeScreen* screen);
// The player's radar panel: the interface with mode 0x1 of the screen shown.
BridgeInterface* shipRadarPanel();

// ---- interface modes (the player's current screen) --------------------------
BridgeInterface* shipFindInterfaceByMode(ShipRecord* ship, u32 bits);
// The current mode, or -1 for an unknown interface.
i32 shipGetInterfaceMode(const char* name);
void shipSetInterfaceMode(const char* name, u32 mode);
// The next higher (up) or lower valid mode within `allowed`, wrapping;
// mode 0x2 only while the player has a target.
void shipCycleInterfaceMode(const char* name, int up, u32 allowed);
void shipClearPanel(BridgeInterface* face);
// Copies width x height pixels (rows `sourcePitch` apart) to the panel's
// place in its window buffer, clipped to the buffer; with `transparent`
// colour 0 leaves the buffer's pixel.
void shipCopyToWindow(const BridgeInterface* face, const u8* pixels, int width, int height,
                      int sourcePitch, bool transparent);
// x or y -1 centres the text; the box is clipped to the panel.
void shipPanelText(BridgeInterface* face, const char* text, int x, int y, int font, int colour);
// Flips flag 0x2000 (long radar range).
void shipToggleRadarRange(ShipRecord* ship);

// The module's state back to the start (tests).
void shipScreenReset();
