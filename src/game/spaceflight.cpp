/*
 * Carries a flight from its start to its end, keeping its state in g_flight. gameEnterSpace
 * prepares the mission's data and calls gameStartSpaceModules, which raises the in-space flag,
 * starts the modules in order while the loading bar moves, and creates the scene light and the
 * placeholder ship. gameLeaveSpace takes this down through gameStopSpaceModules, then resets keys,
 * sound and history. In between, gameOpen3DView places a 3D view in the current script window's
 * buffer, and the window hooks recognise that window by its stored name and close the view when it
 * is deleted or resized.
 */
#include "game/spaceflight.h"

#include <algorithm>
#include <cstdlib>
#include <numbers>

#include "engine3d/bitmap.h"
#include "engine3d/light.h"
#include "engine3d/object.h"
#include "engine3d/view.h"
#include "frontend/dialog.h"
#include "frontend/key.h"
#include "frontend/keybind.h"
#include "frontend/message.h"
#include "game/gameloop.h"
#include "game/scriptops/intsound.h"
#include "krx/core/textfield.h"
#include "media/music.h"
#include "media/voice.h"
#include "net/netmisc.h"
#include "net/network.h"
#include "shell/config.h"
#include "shell/frameclock.h"
#include "shell/gamespeed.h"
#include "shell/misc.h"
#include "shell/steptrace.h"
#include "ship/core/catalog.h"
#include "ship/core/ship.h"
#include "ship/ship.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"
#include "space/effects/cloak.h"
#include "space/effects/fire.h"
#include "space/effects/pointmgr.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"
#include "space/world/starfield.h"
#include "space/world/viewchain.h"
#include "toolkit/history.h"
#include "toolkit/window.h"
#include "toolkit/winoutput.h"
#include "toolkit/wintext.h"

namespace {

constexpr const char* kBar = "loading";
constexpr const char* kFullscreenWindow = "fullscreen";
// The create hook takes these bits from the fullscreen window, then adds kFullscreenSet; flags of
// 0x181 become 0x142, and 0x42 once kAlignFlag is cleared too.
constexpr u32 kFullscreenClear = 0x1 | 0x80;
constexpr u32 kFullscreenSet = 0x2 | 0x40;
constexpr u32 kAlignFlag = 0x100;
constexpr int kFlightFont = 100;

constexpr float kSceneLightIntensity = 0.75f;
constexpr float kSceneLightX = 743.0f, kSceneLightY = -1296.0f, kSceneLightZ = 875.0f;
constexpr float kAmbientLight = 0.5f;
constexpr const char* kNullObject = "nullobj";
constexpr float kNullObjectX = 1000.0f;

constexpr float kFieldOfView = static_cast<float>(std::numbers::pi / 3.0);
constexpr float kNearDistance = 2.0f;
constexpr float kFarDistance = 80000.0f;
constexpr float kHazeStart = 0.5f;

struct FlightState {
    int inSpace = 0;
    // Separate from inSpace: it guards the light and the placeholder ship, so that they are made
    // once and gameFreeLights runs once for them.
    int nullObject = 0;
    Light3D* sceneLight = nullptr;
    View3D* view = nullptr;
    // A copy of the name, not a slot pointer, so it does not depend on the slot staying in place.
    // Empty means that no window holds a view.
    char viewWindow[kWindowNameSize] = {};
};

FlightState g_flight;

void bar(float share) { GAME_STEP(win_statusbar_increment(kBar, __FILE__, share, __LINE__)); }

// A flight's own ship-delete callback: nothing to forget yet.
void spaceFlightShipDeleted(ShipRecord* /*ship*/) {}

// The view's copies to the screen go through its window's slot.
int refreshViewRect(u32 context, int left, int top, int right, int bottom) {
    // The context is the window index that gameOpen3DView gave to viewCreate as an unsigned value.
    return windowRefreshRectOf(static_cast<int>(context), left, top, right, bottom);
}

// Frees the space view (the camera with it), makes no view current and
// forgets the view's window.
void closeSpaceView() {
    // The view is detached from its ship and taken out of use as the current view before it is
    // freed, so neither is left pointing at freed memory. The camera id and the window name are
    // reset even when there was no view.
    if (g_flight.view) {
        GAME_STEP(viewAttachToShip(g_flight.view, nullptr));
        if (viewCurrent() == g_flight.view) GAME_STEP(viewSetCurrent(nullptr));
        GAME_STEP(viewFree(g_flight.view));
        g_flight.view = nullptr;
    }
    gameSetSpaceViewCamera(-1);
    g_flight.viewWindow[0] = '\0';
}

bool isViewWindow(const char* name) {
    // The first test keeps an unset name from matching a window whose own name is empty.
    return g_flight.viewWindow[0] != '\0' && windowNameEquals(g_flight.viewWindow, name);
}

}  // namespace

// ---- entering and leaving -------------------------------------------------------------------

void gameEnterSpace() {
    // The flag is not set here but by gameStartSpaceModules, so the mission's data is prepared
    // while gameInSpace still returns 0.
    if (g_flight.inSpace) return;
    GAME_STEP(prepareMissionData());
    GAME_STEP(gameStartSpaceModules());
    GAME_STEP(lightSetSpecular(optionsTestFlag(kOptSpecular) ? 1 : 0));
    GAME_STEP(keyLoadBindings());
    if (GAME_STEP(networkIsOpen())) GAME_STEP(netmiscMuteMusic());
    GAME_STEP(gameClearLastSimulatedTick());
    GAME_STEP(windowSetFont(kFlightFont));
}

void gameLeaveSpace() {
    // gameStopSpaceModules clears this flag, so a second call returns here and the mission is not
    // reset twice.
    if (!g_flight.inSpace) return;
    GAME_STEP(gameStopSpaceModules());
    GAME_STEP(keyReset());
    GAME_STEP(gameClearLastSimulatedTick());
    GAME_STEP(resetCurrentMission());
    GAME_STEP(intlibStopAllSounds());
    GAME_STEP(netmiscEndOptions());
    GAME_STEP(musicStop());
    GAME_STEP(historyClear());
    GAME_STEP(voiceStopSound());
    GAME_STEP(mmSetEnabled(1));
    // Reads the configured speed again through applyGameSpeed, so that a speed set during the
    // flight gives way to the configured one.
    GAME_STEP(readConfigKey("options.cfg", "gamespeed", applyGameSpeed));
}

int gameInSpace() { return g_flight.inSpace; }

void applyGameSpeed(const char* value) {
    if (!value) return;
    setGameSpeed(static_cast<float>(std::strtod(value, nullptr)));
}

// ---- the modules of a flight -----------------------------------------------------------------

void gameStartSpaceModules() {
    if (g_flight.inSpace) {
        bar(1.0f);
        return;
    }
    // Raised before the modules start, so code they call already sees gameInSpace as 1, and a
    // nested start returns above.
    g_flight.inSpace = 1;
    GAME_STEP(shipInit());
    bar(0.55f);
    GAME_STEP(objmgrInit());
    bar(0.60f);
    // The placeholder ship's loading moves the bar within the range from
    // where it stands to the 60 % point; then the bar is put back.
    int position = 0, start = 0, end = 0;
    GAME_STEP(win_statusbar_get(kBar, __FILE__, &position, &start, &end, __LINE__));
    // With a bar from 100 to 300 the point is 100 + 200 * 0.60 = 220, and loading the ship cannot
    // take the bar's end beyond it.
    const int point = start + static_cast<int>(static_cast<float>(end - start) * 0.60f);
    GAME_STEP(win_statusbar_set(kBar, __FILE__, position, point, __LINE__));
    GAME_STEP(gameCreateNullObject());
    GAME_STEP(win_statusbar_modify(kBar, __FILE__, position, start, end, __LINE__));
    bar(0.60f);
    GAME_STEP(fireStart());
    bar(0.65f);
    GAME_STEP(spaceResetLocation());
    bar(0.70f);
    GAME_STEP(spaceInitStarfield());
    bar(0.75f);
    GAME_STEP(initZeltor());
    bar(0.80f);
    GAME_STEP(pointmgrClear());
    bar(0.85f);
    GAME_STEP(shotInit());
    bar(0.90f);
    GAME_STEP(cloakInit());
    bar(0.95f);
    GAME_STEP(shipDeleteCallback(spaceFlightShipDeleted));
}

void gameStopSpaceModules() {
    if (!g_flight.inSpace) return;
    // Cleared first, so a nested stop returns at once. The modules then go down in nearly the
    // reverse of their starting order, with the objects and ships last because the others may
    // still refer to them.
    g_flight.inSpace = 0;
    // The view's camera rides on the player's ship, which goes below.
    closeSpaceView();
    GAME_STEP(networkClose());
    GAME_STEP(sayQuit());
    GAME_STEP(cloakExit());
    GAME_STEP(shotExit());
    GAME_STEP(pointmgrClear());
    GAME_STEP(zeltorExit());
    GAME_STEP(fireClearAll());
    GAME_STEP(spaceReleaseStarObjects());
    GAME_STEP(spaceForgetLocation());
    GAME_STEP(gameFreeLights());
    GAME_STEP(objmgrDeleteAll());
    GAME_STEP(shipExit());
    GAME_STEP(mmStopAll());
    // Taken off after shipExit, so the callback is still registered while the ships are removed.
    GAME_STEP(shipRemoveDeleteCallback(spaceFlightShipDeleted));
}

// ---- the scene light and the placeholder ship ----------------------------------------------

void gameCreateNullObject() {
    if (g_flight.nullObject) return;
    // Set before anything is created: if shipCreate returns null, the flight goes on without the
    // external camera, and there is no second attempt until gameFreeLights clears the flag.
    g_flight.nullObject = 1;
    g_flight.sceneLight =
        GAME_STEP(lightCreate(kSceneLightIntensity, kSceneLightX, kSceneLightY, kSceneLightZ));
    GAME_STEP(lightSetAmbient(kAmbientLight));
    GAME_STEP(objectSetLoadDivisor(1));
    if (ShipRecord* ship = GAME_STEP(shipCreate(kNullObject, kNullObjectX, 0.0f, 0.0f)))
        GAME_STEP(shipSetExternalCamera(ship));
}

void gameFreeLights() {
    if (!g_flight.nullObject) return;
    g_flight.nullObject = 0;
    // The scene light is one of the library's lights.
    GAME_STEP(lightFreeAll());
    // Already freed by lightFreeAll; with null here, gameSetLightPosition does nothing until the
    // next light is created.
    g_flight.sceneLight = nullptr;
}

void gameSetLightPosition(const Point3D* position) {
    if (g_flight.sceneLight && position) lightSetPositionV(g_flight.sceneLight, position);
}

void gameSetLightDirection(const Point3D* direction) { gameSetLightPosition(direction); }

// ---- the space view ---------------------------------------------------------------------------

View3D* gameOpen3DView(int x, int y, int width, int height) {
    // The old view goes before the checks, so a refused request leaves no view open.
    if (g_flight.view) closeSpaceView();
    ShipRecord* player = shipGetPlayer();
    if (!player) return nullptr;
    if (x == 0 && y == 0 && (width == 0 || height == 0)) return nullptr;
    const WindowSlot* window = windowCurrentUsed();
    u8* buffer = windowGetBuffer();
    if (!window || !buffer) return nullptr;
    // The view draws into the window's buffer: only what lies inside it.
    const i64 left = std::max<i64>(x, 0), top = std::max<i64>(y, 0);
    // The sum is taken in 64 bits so that a large x and width cannot overflow. For x = -10 and
    // width = 100 in a 640-wide window, left is 0 and right is 90, which leaves a width of 90.
    const i64 right = std::min<i64>(static_cast<i64>(x) + width, window->width);
    const i64 bottom = std::min<i64>(static_cast<i64>(y) + height, window->height);
    if (right <= left || bottom <= top) return nullptr;
    x = static_cast<int>(left);
    y = static_cast<int>(top);
    width = static_cast<int>(right - left);
    height = static_cast<int>(bottom - top);

    // The stored name is what the delete, resize and display hooks compare with to find the view's
    // window.
    copyTextField(g_flight.viewWindow, window->name);
    const int screenWidth = windowGetScreenWidth(), screenHeight = windowGetScreenHeight();
    // A 640 x 480 screen gives 4/3 * 480/640 = 1.0 and a 1280 x 720 one gives 0.75; the fallback
    // avoids dividing by zero.
    const float aspect =
        screenWidth > 0 && screenHeight > 0
            ? 4.0f / 3.0f * static_cast<float>(screenHeight) / static_cast<float>(screenWidth)
            : 1.0f;
    // The start address steps by the full window width for each row: x = 5, y = 2 in a 640-wide
    // window is byte 1285. The same width is passed on beside the clipped size.
    g_flight.view = GAME_STEP(viewCreate(
        static_cast<u32>(windowGetCurrent()), buffer + static_cast<size_t>(y) * window->width + x,
        x, y, width, height, window->width, refreshViewRect, width / 2, height / 2, kFieldOfView,
        aspect, kNearDistance, kFarDistance, kHazeStart, 0.0f));
    // The camera: the player's ship (its script handle names it).
    gameSetSpaceViewCamera(player->scriptHandle);
    return g_flight.view;
}

View3D* gameSpaceView() { return g_flight.view; }

int gameSpaceViewWindow() {
    if (g_flight.viewWindow[0] == '\0') return -1;
    for (int i = 0; i < kWindowSlots; ++i) {
        const WindowSlot* slot = windowSlotAt(i);
        // Looks the window up by name on each call and skips unused slots, so a closed window
        // gives -1.
        if (slot && slot->used() && windowNameEquals(slot->name, g_flight.viewWindow)) return i;
    }
    return -1;
}

// Drops the pointer without freeing it, since the owner already has; calling closeSpaceView
// instead would free the view twice.
void gameForgetSpaceView() {
    g_flight.view = nullptr;
    g_flight.viewWindow[0] = '\0';
}

// ---- the script windows' hooks ------------------------------------------------------------------

void gameWindowCreateHook(int /*index*/, WindowSlot* slot, u32* flags) {
    // The align bit is cleared for every window, the other bits change just for the fullscreen
    // one.
    if (!flags) return;
    if (slot && windowNameEquals(slot->name, kFullscreenWindow)) {
        *flags &= ~kFullscreenClear;
        *flags |= kFullscreenSet;
    }
    *flags &= ~kAlignFlag;
}

void gameWindowDeleteHook(int /*index*/, const char* name) {
    if (isViewWindow(name)) closeSpaceView();
}

// Even a larger size closes the view, because its buffer address and row width were fixed when it
// opened; it has to be opened again.
void gameWindowResizeHook(int /*index*/, const char* name) {
    if (isViewWindow(name)) closeSpaceView();
}

void gameWindowDisplayHook(int /*index*/, WindowSlot* slot, const u8* /*pixels*/, int /*width*/,
                           int /*height*/) {
    // A picture shown in another window leaves the bitmap state alone.
    if (slot && isViewWindow(slot->name)) GAME_STEP(bitmapInvalidate());
}

void spaceflightReset() {
    // Stops no modules: the in-space flag simply drops to 0, so a later gameStopSpaceModules would
    // return at once.
    if (g_flight.view) viewFree(g_flight.view);
    g_flight = FlightState{};
}
