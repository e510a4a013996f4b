/*
 * Puts a ship's current station screen into its window and answers the mouse on its controls.
 * setupStationScreen draws the background, opens the 3D view and, on the base level, builds one
 * region per control. Each region carries the control's index and the ship's script handle, from
 * which interfaceControlRegionCallback finds both again at every event. A released control either
 * switches to the screen it names or goes on to the handler in g_screen, by default
 * interfaceControlFunction, which runs commands and ship systems.
 */
#include "game/screen.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/view.h"
#include "frontend/historyscreen.h"
#include "frontend/key.h"
#include "frontend/submenu.h"
#include "game/gameloop.h"
#include "game/spaceflight.h"
#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/gfx/color.h"
#include "krx/input/mouse.h"
#include "krx/ui/wm.h"
#include "media/moviesprite.h"
#include "net/netchat.h"
#include "script/intship.h"
#include "shell/pcx.h"
#include "shell/scale.h"
#include "ship/bridge/dispbuf.h"
#include "ship/bridge/screen.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/ship.h"
#include "space/world/viewchain.h"
#include "station/stations.h"
#include "toolkit/controls.h"
#include "toolkit/mousemgr.h"
#include "toolkit/region.h"
#include "toolkit/widget.h"
#include "toolkit/window.h"
#include "toolkit/winoutput.h"
#include "toolkit/winregion.h"
#include "toolkit/winsys.h"

namespace {

constexpr int kLayoutWidth = 640;
constexpr int kLayoutHeight = 480;
constexpr const char* kDefaultPointer = "default.mdf";
constexpr u32 kRed15 = 0x7C00;
// Ship flags that hold the controls' functions back (warping out, in warp
// on the network).
constexpr u32 kControlsBlocked = kShipWarpingOut | kShipHyperspace;

using ControlHandler = void (*)(Region* region, i32 index, int code);

// Holds a handle instead of a pointer, so a ship deleted since the last setup is noticed by
// shipOfHandle and not dereferenced.
struct ScreenState {
    u32 ship = 0;  // script handle of the ship set up last; 0 none
    ControlHandler handler = interfaceControlFunction;
};

ScreenState g_screen;

// The ship behind a script handle while it is still a ship that is not
// marked for deletion.
ShipRecord* shipOfHandle(u32 handle) {
    // The tag and validity tests come before the lookup, so a zero, stale or foreign handle ends
    // as null here.
    if ((handle & kTagShip) != kTagShip || !interpretHandleValid(handle)) return nullptr;
    ShipRecord* ship = interpretGetShip(handle);
    return ship && !(shipGetFlags(ship) & kShipDeleted) ? ship : nullptr;
}

// A line from (x0, y0) to (x1, y1) in the window's buffer; only its pixels
// inside the window are written.
void clippedLine(const WindowSlot* slot, int x0, int y0, int x1, int y1, u8 colour) {
    u8* buffer = wm_get_buffer(slot->windowId);
    if (!buffer) return;
    // Bresenham's method with dy kept negative: both tests use the same doubled error, so one pass
    // can step in x, in y or in both. From (0,0) to (3,1) the error starts at 2 and the pixels are
    // (0,0), (1,0), (2,1) and (3,1).
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        // Clipping is per pixel, so the walk goes on outside the window and still ends at the
        // exact end point.
        if (x0 >= 0 && y0 >= 0 && x0 < slot->width && y0 < slot->height)
            buffer[static_cast<size_t>(y0) * slot->width + x0] = colour;
        if (x0 == x1 && y0 == y1) break;
        const int twice = 2 * error;
        if (twice >= dy) error += dy, x0 += sx;
        if (twice <= dx) error += dx, y0 += sy;
    }
}

// Without a background picture: blue with a red cross over the screen's size.
void drawMissingBackground() {
    const WindowSlot* slot = windowCurrentUsed();
    if (!slot) return;
    windowFill(0.0f, 0.0f, 1.0f);
    const int w = windowGetScreenWidth(), h = windowGetScreenHeight();
    const u8 red = color_inverse_map[kRed15];
    clippedLine(slot, 0, 0, w - 1, h - 1, red);
    clippedLine(slot, w - 1, 0, 0, h - 1, red);
}

// The view area scaled from a full-screen level into the level's rectangle.
void openScreenView(ShipRecord* ship, const ScreenLevel* level, const BridgeView3D* area) {
    // A screen without a view area closes the 3D view, so the one of the previous screen doesn't
    // stay current.
    if (!area) {
        gameOpen3DView(0, 0, 0, 0);
        viewSetCurrent(nullptr);
        return;
    }
    // The lower bound of 1 keeps the divisions below from dividing by zero, and 64-bit values keep
    // the products from overflowing. On a 640-wide screen, a level at x 320 with width 320 puts an
    // area at x 100 with width 200 at 320 + 100 * 320 / 640 = 370 with width 100.
    const i64 sw = std::max(windowGetScreenWidth(), 1), sh = std::max(windowGetScreenHeight(), 1);
    const i64 lx = level->rect[0], ly = level->rect[1], lw = level->rect[2], lh = level->rect[3];
    const int x = static_cast<int>(lx + area->x * lw / sw);
    const int y = static_cast<int>(ly + area->y * lh / sh);
    const int width = static_cast<int>(area->width * lw / sw);
    const int height = static_cast<int>(area->height * lh / sh);
    View3D* view = gameOpen3DView(x, y, width, height);
    viewSetCurrent(view);
    if (!view) return;
    if (area->name[0] != '\0') {
        int pw = 0, ph = 0;
        u8* picture = pictureLoadRemapped(area->name, &pw, &ph);
        if (picture) {
            int vx = 0, vy = 0, vw = 0, vh = 0;
            viewGetRect(view, &vx, &vy, &vw, &vh);
            // The sizes are compared with the rectangle the view reports, not with the one asked
            // for above. A picture of another size is stretched first; the resized pixels last
            // only for that block, and picture only until the free below.
            if (pw == vw && ph == vh) {
                bitmapSetBackground(view, picture, pw, ph);
            } else if (vw > 0 && vh > 0) {
                std::vector<u8> resized(static_cast<size_t>(vw) * vh);
                windowScaleImage(resized.data(), vw, vh, picture, pw, ph);
                bitmapSetBackground(view, resized.data(), vw, vh);
            }
            TRACKED_FREE(picture);
        }
    }
    viewAttachToShip(view, ship);
}

// The controls of the base level: one region per control, its points
// scaled from 640 x 480 and rounded up.
void buildControls(ShipRecord* ship, const BridgeScreen* screen, u32 handle) {
    // The old regions go even when there is no screen, since their indices belong to the previous
    // screen's controls.
    windowDeleteRegion(nullptr);
    if (!screen) return;
    const i64 sw = windowGetScreenWidth(), sh = windowGetScreenHeight();
    int built = 0;
    for (int i = 0; i < screen->regionCount; ++i) {
        const BridgeRegion& control = screen->regions[i];
        windowBeginRegion(control.pointCount);
        windowNameRegion(control.name);
        for (int p = 0; p < control.pointCount; ++p) {
            const i64 x = control.points[2 * p], y = control.points[2 * p + 1];
            // Adding 639 or 479 before the division rounds up: on an 800-wide screen x 101 gives
            // 80800 / 640 = 126.25, so 127. At 640 x 480 the points stay unchanged.
            windowAddRegionPoint(static_cast<int>((sw * x + kLayoutWidth - 1) / kLayoutWidth),
                                 static_cast<int>((sh * y + kLayoutHeight - 1) / kLayoutHeight), 0);
        }
        windowEndRegion();
        // The index must be the control's place in screen->regions, because controlOf uses it to
        // find the control again.
        windowSetRegionCallback(control.name, interfaceControlRegionCallback, i);
        windowSetRegionUserData(control.name, static_cast<intptr_t>(handle));
        ++built;
    }
    (void)ship;
    if (built == 0) return;
    // A control under the mouse is entered at once.
    int mx = 0, my = 0;
    mouse_get_position(&mx, &my);
    // When no region takes the mouse, the default pointer replaces a shape left by a control of
    // the previous screen.
    if (!windowProcessRegionMouse(windowGetCurrent(), mx, my, mouse_get_buttons()))
        mouseSetFrame(kDefaultPointer, 0);
}

// The control of a region event: the ship and its current screen's region.
const BridgeRegion* controlOf(ShipRecord* ship, i32 index) {
    // The index is read against the screen that is current now, which may differ from the one the
    // region was built for, hence the bounds check.
    const BridgeScreen* screen = ship->screens ? ship->screens->current : nullptr;
    if (!screen || index < 0 || index >= screen->regionCount) return nullptr;
    return &screen->regions[index];
}

}  // namespace

// ---- the screen system --------------------------------------------------------------------

void initScreenSystem() {
    clearDisplayBufferTextures();
    win_widgets_init();
    windowAddInputFilter(win_register_filter);
}

// Undoes initScreenSystem with the widgets first and the textures after them.
void closeScreenSystem() {
    win_widgets_shutdown();
    clearDisplayBufferTextures();
}

// With a screen this only shows it. Null means leaving the station view: an active network chat is
// switched off and reset, then the 3D view is closed and no view stays current.
void setStationView(BridgeScreen* screen) {
    if (screen) {
        shipShowScreen(screen);
        return;
    }
    if (netchatIsActive()) {
        netchatSetActive(0);
        netchatReset();
    }
    gameOpen3DView(0, 0, 0, 0);
    viewSetCurrent(nullptr);
}

void setupStationScreen(ShipRecord* ship, const u8* palette) {
    if (!ship || !ship->screens) {
        setStationView(nullptr);
        g_screen.ship = 0;
        return;
    }
    ScreenLevel* level = ship->screens;
    // If the level's window can't be selected, nothing is drawn and the remembered ship stays as
    // it was.
    if (!windowSelectIndex(level->window)) return;
    BridgeScreen* screen = level->current;

    int pw = 0, ph = 0;
    u8* picture =
        screen && screen->background[0] ? pictureLoad(screen->background, &pw, &ph) : nullptr;
    setStationView(screen);
    if (picture) {
        windowBlitScaledAt(picture, pw, ph, level->rect[0], level->rect[1], level->rect[2],
                           level->rect[3]);
        TRACKED_FREE(picture);
    } else {
        drawMissingBackground();
    }

    openScreenView(ship, level, screen ? screen->view : nullptr);

    const u32 handle = interpretFindShipHandle(ship);
    // Only the base level has controls; a higher level leaves the existing regions alone.
    if (level == &ship->screenLevels[0]) buildControls(ship, screen, handle);

    g_screen.ship = handle;
    // With a palette given, the display is black while the new picture goes out, and the real
    // colours come last, so the picture isn't seen in the wrong ones. Without one the colours are
    // left alone.
    if (palette) color_set_black_palette();
    bitmapDrawBackground();
    // The far corner is inclusive: a rectangle at 0, 0 of 640 x 480 refreshes up to 639, 479.
    windowRefreshRect(level->rect[0], level->rect[1], level->rect[0] + level->rect[2] - 1,
                      level->rect[1] + level->rect[3] - 1);
    mouseRefresh();
    movieSpriteUpdateAll();  // restores the backgrounds first
    movieSpriteFlushAll();
    if (palette) color_set_palette(palette);
}

// ---- the controls ---------------------------------------------------------------------------

void interfaceControlRegionCallback(Region* region, i32 index, int code) {
    // The ship and control are looked up anew at each event, so an event for a deleted ship or a
    // control that is gone is dropped.
    if (!region) return;
    ShipRecord* ship = shipOfHandle(static_cast<u32>(region->userData));
    if (!ship) return;
    const BridgeRegion* control = controlOf(ship, index);
    if (!control) return;
    switch (code) {
        case kRegionRelease: {
            keyResetSubmenu();
            const ScreenLevel* level = ship->screens;
            // Screen names are tried before the handler, ignoring case, so a control named like a
            // screen of this level switches to it and never reaches the handler. The switch also
            // works while kControlsBlocked holds the handler back.
            for (int i = 0; i < level->screenCount; ++i) {
                if (!host::equalNoCase(level->screens[i].name, control->text1)) continue;
                // The target is copied: selecting and showing the screen
                // rebuilds the regions and may move the screens.
                char target[kBridgeNameSize];
                copyTextField(target, control->text1);
                shipSelectScreen(ship, target);
                shipEnterBridgeScreen(ship, color_current_palette);
                return;
            }
            g_screen.handler(region, index, code);
            return;
        }
        case kRegionEnter:
            // A control with an empty text2 has no pointer of its own, so entering and leaving it
            // change nothing.
            if (control->text2[0]) mouseSetFrame(control->text2, control->value);
            return;
        case kRegionLeave:
            if (control->text2[0]) mouseSetFrame(kDefaultPointer, 0);
            return;
        default:
            return;
    }
}

void interfaceControlFunction(Region* region, i32 index, int code) {
    if (!region || code != kRegionRelease) return;
    ShipRecord* ship = shipOfHandle(static_cast<u32>(region->userData));
    // Either of the two flags is enough to make the release do nothing.
    if (!ship || (shipGetFlags(ship) & kControlsBlocked)) return;
    const BridgeRegion* control = controlOf(ship, index);
    if (!control) return;
    char target[kBridgeNameSize];
    // The name is copied because the actions below may change the screens that control points
    // into.
    copyTextField(target, control->text1);
    // The actions may select another window, so the current one is noted here and selected again
    // at the end.
    const int window = windowGetCurrent();
    if (host::equalNoCase(target, "ExitGame")) {
        gameQuit();
    } else if (host::equalNoCase(target, "ExitMission")) {
        keyExitMission();
    } else if (host::equalNoCase(target, "History")) {
        // The fixed commands are compared before the ship's systems, so a system with one of these
        // names can't be reached by its own name. "Library" needs the ship to have a "Science"
        // system and otherwise only logs a message.
        doHistoryInterface();
    } else if (host::equalNoCase(target, "Library")) {
        if (ShipSystem* science = shipFindSystem(ship, "Science")) {
            playBeepreSound();
            doLibrary(ship, science);
        } else {
            debug_printf("Couldn't find science system\n");
        }
    } else if (ShipSystem* system = shipFindSystem(ship, target)) {
        // A system without a station function is only logged, and a name that matches no system is
        // ignored silently.
        if (system->station) {
            playBeepreSound();
            system->station(ship, system);
        } else {
            debug_printf("No interface control function for %s\n", target);
        }
    }
    windowSelectIndex(window);
}

// Checks the handle on each call, so the result turns null once the ship is deleted, even without
// a new setup.
ShipRecord* stationScreenShip() { return shipOfHandle(g_screen.ship); }

// Forgets the ship and puts interfaceControlFunction back as the handler; windows and regions
// aren't touched.
void stationScreenReset() { g_screen = ScreenState{}; }
