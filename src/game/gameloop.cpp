/*
 * Turns input events into key handling or chat, and advances the script, sound, windows,
 * simulation and drawing from a callback of the input poll. Both halves share g_loop: its quit
 * flag ends the loop in gameRun, its pause flag cuts a tick short after the windows, and its
 * camera id chooses between drawing space and only servicing the movie sprites. Within a tick the
 * updates of ships, objects and shots come before the collision pass, and drawing follows both.
 * While windows are redrawn over the space view, the video copy functions are swapped for wrappers
 * and then put back.
 */
#include "game/gameloop.h"

#include "ai/plans/squadron.h"
#include "engine3d/bitmap.h"
#include "engine3d/hwpoly.h"
#include "engine3d/poly.h"
#include "engine3d/render.h"
#include "engine3d/view.h"
#include "frontend/joystick.h"
#include "frontend/key.h"
#include "frontend/message.h"
#include "game/gamemain.h"
#include "game/spaceflight.h"
#include "host/clock.h"
#include "host/process.h"
#include "krx/core/location.h"
#include "krx/core/random.h"
#include "krx/gfx/screen.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "media/moviesprite.h"
#include "media/music.h"
#include "media/sound.h"
#include "media/voice.h"
#include "net/netchat.h"
#include "net/network.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "shell/event.h"
#include "shell/frameclock.h"
#include "shell/steptrace.h"
#include "ship/effects/warp.h"
#include "ship/ship.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"
#include "space/effects/cloak.h"
#include "space/effects/fire.h"
#include "space/effects/pointmgr.h"
#include "space/world/objframe.h"
#include "space/world/objmgr.h"
#include "space/world/starfield.h"
#include "space/world/viewchain.h"
#include "station/objint.h"
#include "toolkit/controls.h"
#include "toolkit/window.h"
#include "toolkit/winoutput.h"
#include "toolkit/winsys.h"

namespace {

// A ship with one of these flags is left out of the collision pass, both as the first and as the
// second of a pair.
constexpr u32 kOutOfPlay = kShipHidden | kShipDeleted | kShipOutOfPlay;
// A stick reading of 64 asks for the full maximum angular velocity, 32 for half of it.
constexpr float kJoystickScale = 1.0f / 64.0f;
// The interference level is kept in whole units of 0.0025 so that it meets
// its ends exactly: 0 to 0.25 by one unit per frame at first, then by two.
constexpr float kGlitchUnit = 0.0025f;
constexpr int kGlitchTop = 100;
constexpr int kGlitchFirstStep = 1;
constexpr int kGlitchStep = 2;

struct SavedBlits {
    VideoBlitFunction screen = nullptr;
    VideoBlitFunction cursor = nullptr;
    VideoBlitTransFunction cursorTrans = nullptr;
    bool hooked = false;
};

struct LoopState {
    int quit = 0;
    int paused = 0;
    int cameraId = -1;
    int joystickSteering = 0;
    int glitchLevel = 0;  // units of kGlitchUnit
    int glitchStep = kGlitchFirstStep;
    // What the last windowGetInput returned; -1 lets gameRun sleep.
    int lastEvent = -1;
    SavedBlits blits;
    int viewX = 0;  // the view's origin while the copies are hooked
    int viewY = 0;
    bool ending = false;  // a request to end is being carried out
};

LoopState g_loop;

// Marks what a copy covers in the view's bitmap, in view coordinates.
void markCopy(int width, int height, int dx, int dy) {
    // The right and bottom edges are inclusive: a copy 10 wide at dx 50 with viewX 40 marks
    // columns 10 to 19.
    const int left = dx - g_loop.viewX;
    const int top = dy - g_loop.viewY;
    bitmapMarkRedraw(left, top, left + width - 1, top + height - 1);
}

void viewScreenBlit(const u8* source, int pitch, int height, int sx, int sy, int width, int h,
                    int dx, int dy) {
    markCopy(width, h, dx, dy);
    if (g_loop.blits.screen) g_loop.blits.screen(source, pitch, height, sx, sy, width, h, dx, dy);
}

void viewCursorBlit(const u8* source, int pitch, int height, int sx, int sy, int width, int h,
                    int dx, int dy) {
    markCopy(width, h, dx, dy);
    if (g_loop.blits.cursor) g_loop.blits.cursor(source, pitch, height, sx, sy, width, h, dx, dy);
}

void viewCursorBlitTrans(const u8* source, int pitch, int height, int sx, int sy, int width, int h,
                         int dx, int dy, int key) {
    markCopy(width, h, dx, dy);
    if (g_loop.blits.cursorTrans)
        g_loop.blits.cursorTrans(source, pitch, height, sx, sy, width, h, dx, dy, key);
}

bool outOfPlay(const ShipRecord* ship) { return (shipGetFlags(ship) & kOutOfPlay) != 0; }

bool sameLocation(const GalaxyLocation* a, const GalaxyLocation* b) {
    // A missing location matches nothing, not even another missing one.
    return a && b && sameGalaxyLocation(*a, *b);
}

bool collidesWithPlayer(int type) {
    return type == kObjPlanet || type == kObjAsteroid || type == kObjMoon || type == kObjSun;
}

// The bridge interference over the view (step 11 of the space frame).
void drawInterference(View3D* view) {
    ShipRecord* player = shipGetPlayer();
    if (!player || !shipShieldsBlocked()) return;
    ShipGlitchState** state = shipGetInterference(player);
    if (!state || !viewContains(shipGetObject3D(player))) return;
    // Taken before the step, so the first frame is drawn with level 0 although the level moves on
    // to 1. The climb from 0 to 100 takes 100 frames; after that each way takes 50.
    const float before = gameGlitchLevel();
    g_loop.glitchLevel += g_loop.glitchStep;
    if (g_loop.glitchLevel >= kGlitchTop) {
        g_loop.glitchLevel = kGlitchTop;
        g_loop.glitchStep = -kGlitchStep;
    } else if (g_loop.glitchLevel <= 0) {
        g_loop.glitchLevel = 0;
        g_loop.glitchStep = kGlitchStep;
    }
    // A level of 40 units is 0.1, so the strength starts at 0.35; a random value of 32767 adds
    // 0.15 and makes it 0.5.
    float strength = before + 0.25f + static_cast<float>(randomNext()) * 0.15f / 32767.0f;
    if (strength < 0.0f) strength = 0.0f;
    int width = 0, height = 0, pitch = 0;
    u8* buffer = viewGetBuffer(view, &width, &height, &pitch);
    if (GAME_STEP(shipSensorGlitch(player, buffer, width, height, pitch, state, kGlitchLines,
                                   strength, 0)))
        GAME_STEP(bitmapMergeDirty());
}

}  // namespace

// ---- The run ----

void gameRun() {
    // Registered before the script starts, so that a poll made during the start already runs the
    // tick.
    GAME_STEP(input_add_background(frameProcess));
    GAME_STEP(interpretStartProgram(kMainScriptFile));
    while (!mainLoopStep()) {
        // Nothing waiting: give the processor back for a moment.
        if (g_loop.lastEvent == -1) host::clock().sleep(1);
    }
}

int mainLoopStep() {
    const int event = windowGetInput();
    g_loop.lastEvent = event;
    if (event == keycode::kEnter) {
        GAME_STEP(intlibSetKeysEnabled(0));
        GAME_STEP(netchatSetActive(1));
    }
    // The Enter that opens the chat reaches this test too. While the chat is active it takes each
    // event and keyDispatch is not reached; a 0 from its handler closes it and enables the keys
    // again.
    if (netchatIsActive()) {
        if (GAME_STEP(netchatHandleKey(event)) == 0) {
            GAME_STEP(netchatSetActive(0));
            GAME_STEP(intlibSetKeysEnabled(1));
        }
        return g_loop.quit;
    }
    GAME_STEP(intlibSetKeysEnabled(1));
    // With nothing waiting the event is -1, and it is dispatched all the same.
    GAME_STEP(keyDispatch(getInputKey(event)));
    return g_loop.quit;
}

void frameProcess() {
    // A request to end is taken here, between two ticks, where no module is
    // half way through its work; the polls of the close tick no more.
    if (host::endRequested()) {
        if (!g_loop.ending) {
            // Set before the call, because a poll made inside the shutdown comes back to this
            // function and would start the shutdown again.
            g_loop.ending = true;
            gameEndOnRequest();
        }
        return;
    }
    GAME_STEP(interpretUpdate());
    GAME_STEP(voiceUpdate());
    GAME_STEP(soundUpdate());
    GAME_STEP(musicUpdate());

    // The objint setting wins even over a pause; without it, flipping needs an open space view and
    // a running game.
    const bool flip = objintGetPageFlip() ? true : g_loop.paused ? false : g_loop.cameraId != -1;
    GAME_STEP(hwpolySetPageFlip(flip ? 1 : 0));

    const u32 frameDelta = frameClockStart();

    GAME_STEP(windowUpdate());

    if (g_loop.paused) {
        GAME_STEP(win_register_run_timers());
        // The step is closed without simulating, while the early return below leaves it open.
        frameClockEndStep();
        return;
    }
    // Too early for a step. As the step is not ended, the elapsed time goes on growing: with polls
    // at 4, 8 and 12 ms, the third one steps, by the whole 12 ms.
    if (frameDelta < kSimulationStep) {
        GAME_STEP(movieSpriteFlushAll());
        GAME_STEP(win_register_run_timers());
        return;
    }

    joystickSteer();
    GAME_STEP(playerData());
    GAME_STEP(TickSquadrons());
    GAME_STEP(shipUpdateAll());
    GAME_STEP(objmgrUpdateAll());
    GAME_STEP(shotUpdateAll());
    GAME_STEP(zeltorUpdateAll());
    // Runs after the updates above, so that it tests the state they left in this step.
    checkCollisions();
    GAME_STEP(eventUpdate());
    GAME_STEP(fireUpdateAll());
    GAME_STEP(pointmgrUpdateAll());
    GAME_STEP(networkFlushDamageQueue());

    if (g_loop.cameraId != -1) {
        drawSpaceFrame();
    } else {
        // drawSpaceFrame counts its own frame, so the branch without a space view has to count one
        // here.
        frameClockCountFrame();
        GAME_STEP(movieSpriteUpdateAll());
        GAME_STEP(movieSpriteFlushAll());
    }

    frameClockEndStep();
    GAME_STEP(win_register_run_timers());
}

void gameQuit() { g_loop.quit = 1; }
int gameQuitRequested() { return g_loop.quit; }

// ---- Pause and frame timing ----

void gamePause(int pause) {
    // Any nonzero value becomes 1, so the comparison below finds a repeated pause or resume and
    // leaves the clocks alone.
    const int on = pause ? 1 : 0;
    if (g_loop.paused != on) {
        // The game clocks stop and start in the same order.
        if (on) {
            GAME_STEP(interpretPauseBegin());
            GAME_STEP(windowSuspendInput());
        } else {
            GAME_STEP(interpretPauseEnd());
            GAME_STEP(windowResumeInput());
        }
        GAME_STEP(eventPause(on));
        GAME_STEP(shipPauseTimers(on));
        GAME_STEP(mmSetSuspended(on));
        g_loop.paused = on;
    }
    // Outside the test above: a resume restarts the timing even if the game was not paused.
    if (!on) gameResetFrameTimer();
}

int gamePaused() { return g_loop.paused; }

// ---- Joystick steering ----

int gameJoystickEnabled() { return g_loop.joystickSteering; }

void gameToggleJoystick(int joystick) {
    if (g_loop.joystickSteering) {
        g_loop.joystickSteering = 0;
        joystickOnDisable(joystick);
        return;
    }
    // A stick without calibration must first pass calibrateJoystick; if that returns 0, steering
    // stays off.
    if (!joystickIsCalibrated(joystick) && !calibrateJoystick(joystick)) return;
    g_loop.joystickSteering = 1;
    joystickOnEnable(joystick);
}

void gameSetJoystickSteering(int on) { g_loop.joystickSteering = on ? 1 : 0; }

void joystickSteer() {
    ShipRecord* ship = shipGetPlayer();
    if (!ship || !g_loop.joystickSteering) return;
    int x = 0, y = 0, buttons = 0;
    GAME_STEP(joystickGetPosition(0, &x, &y, &buttons));
    // Axis 0 follows the stick's y with the sign turned, so y = 32 gives minus half the maximum;
    // axis 1 follows x with its sign kept.
    GAME_STEP(shipSetAngularVelocity(
        ship, 0, static_cast<float>(y) * shipGetMaxAngularVelocity(ship, 0) * -kJoystickScale));
    GAME_STEP(shipSetAngularVelocity(
        ship, 1, static_cast<float>(x) * shipGetMaxAngularVelocity(ship, 1) * kJoystickScale));
}

// ---- Collisions ----

bool sameStarSystem(const ShipRecord* a, const ShipRecord* b) {
    return sameLocation(shipGetLocation(a), shipGetLocation(b));
}

bool shipInObjectSystem(const ShipRecord* ship, const SpaceObject* object) {
    return sameLocation(shipGetLocation(ship), objmgrGetLocation(object));
}

void checkCollisions() {
    ShipRecord* player = shipGetPlayer();
    // The tests of a pair before the call only read, so their order is free:
    // unless the steps are recorded (each call is a step), a pair whose
    // ships surely do not touch is passed over first, for it would do
    // nothing.
    const bool everyPair = stepTraceRecorded();
    for (ShipRecord* a = shipGetNext(nullptr); a; a = shipGetNext(a)) {
        if (outOfPlay(a)) continue;
        // Weapon hits are tested wherever the ship is, so this stands before the location filter.
        GAME_STEP(shipCheckWeaponHits(a));
        // Ships collide only where the player is (anywhere without one).
        if (player && !sameStarSystem(a, player)) continue;
        // Starting behind a in the list tests each pair once and never a ship against itself.
        for (ShipRecord* b = a->next; b; b = b->next) {
            if (!everyPair && shipsSurelyApart(a, b)) continue;
            if (!outOfPlay(b) && sameStarSystem(a, b)) GAME_STEP(shipCollidePair(a, b));
        }
    }
    // The space objects are tested against the player's ship alone, so without a player there is
    // nothing left to do.
    if (!player) return;
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o)) {
        if (collidesWithPlayer(objmgrGetType(o)) && shipInObjectSystem(player, o))
            GAME_STEP(shipCheckSpaceObjectCollision(player, o));
    }
}

// ---- One frame of space ----

void drawSpaceFrame() {
    View3D* view = gameSpaceView();
    // Mode 0 takes a short path that leaves the device frame, the copy hooks and the flip
    // untouched.
    if (polyGetRenderMode() == 0) {
        GAME_STEP(shipDrawAll());
        GAME_STEP(shipDrawBridge());
        GAME_STEP(movieSpriteUpdateAll());
        frameClockCountFrame();
        return;
    }
    const bool pointerWasShown = mouseVisible();
    if (pointerWasShown) GAME_STEP(mouse_hide());

    GAME_STEP(hwpolyBeginFrame());
    // A view without fog gets the current space fog colour set again; a colour of 0 sets nothing.
    if (!viewHasFog(view)) {
        const int colour = spaceGetFog();
        if (colour) GAME_STEP(spaceSetFog(colour));
    }
    GAME_STEP(movieSpriteUpdateAll());

    GAME_STEP(viewSetCurrent(view));
    GAME_STEP(renderEndFrame());
    GAME_STEP(renderClearBackground());
    GAME_STEP(shipPreDraw());
    GAME_STEP(polySetCamera());

    // The starfield is drawn in mode 6 whatever the fill mode is. The saved mode must be back
    // before the ships are drawn, or they would use mode 6 too.
    const int mode = polyGetRenderMode();
    GAME_STEP(polySetRenderMode(6));
    GAME_STEP(showStarfield(view));
    GAME_STEP(polySetRenderMode(mode));

    GAME_STEP(shipDrawAll());
    GAME_STEP(objmgrDrawAll());
    GAME_STEP(zeltorDrawAll());
    GAME_STEP(pointmgrDrawAll());
    GAME_STEP(fireDrawAll());
    GAME_STEP(warpAnimateEffects(0));
    GAME_STEP(shotQueueFlares());
    GAME_STEP(shipDrawTargetMarkers());

    // This rectangle serves the rest of the frame: it is the dirty area, the area in which windows
    // are refreshed, and the origin markCopy works from.
    int x = 0, y = 0, width = 0, height = 0;
    viewGetRect(viewCurrent(), &x, &y, &width, &height);
    GAME_STEP(renderFlushTranslucent());
    GAME_STEP(spaceDrawFlares(0));
    GAME_STEP(hwpolyEndScene());

    // The second pass of warp effects and flares, after the end of the scene. The shots queue
    // their flares again because each spaceDrawFlares call is preceded by its own queueing.
    GAME_STEP(warpAnimateEffects(1));
    GAME_STEP(shotQueueFlares());
    GAME_STEP(cloakDrawAll());
    GAME_STEP(spaceDrawFlares(1));

    drawInterference(view);

    GAME_STEP(renderDrawBackground());
    GAME_STEP(shipDrawBridge());

    const Rect rect{x, y, x + width - 1, y + height - 1};
    GAME_STEP(movieSpriteRedrawRect(rect));
    GAME_STEP(hwpolyAddDirtyRect(rect));
    GAME_STEP(hwpolySyncBackBuffer());
    // A frame drawn by the 3D device lives only in the back buffer: the
    // windows above it are laid over it there.
    const bool hardware = hwpolyIsActive() != 0;
    GAME_STEP(hwpolyEndFrame());

    // Set before the hooks go in, since markCopy subtracts this origin from each copy.
    g_loop.viewX = x;
    g_loop.viewY = y;
    GAME_STEP(hookViewBlits());
    GAME_STEP(windowRefreshAbove(gameSpaceViewWindow(), rect, hardware));
    // The pointer comes back while the copies are still hooked, so its drawing over the view is
    // marked for redraw as well.
    if (pointerWasShown) GAME_STEP(mouse_show());
    GAME_STEP(unhookViewBlits());
    // The flip waits for the windows and the pointer, so that the frame shown includes them.
    GAME_STEP(hwpolyFlip());

    frameClockCountFrame();
}

void hookViewBlits() {
    // A second hooking would save the wrappers as the originals, and each wrapper would then call
    // itself without end.
    if (g_loop.blits.hooked) return;
    g_loop.blits.screen = video_screen_blit;
    g_loop.blits.cursor = video_cursor_blit;
    g_loop.blits.cursorTrans = video_cursor_blit_trans;
    g_loop.blits.hooked = true;
    video_screen_blit = viewScreenBlit;
    video_cursor_blit = viewCursorBlit;
    // Outside the 16-bit mode there is no transparent cursor copy to wrap.
    if (video_cursor_blit_trans) video_cursor_blit_trans = viewCursorBlitTrans;
}

void unhookViewBlits() {
    if (!g_loop.blits.hooked) return;
    video_screen_blit = g_loop.blits.screen;
    video_cursor_blit = g_loop.blits.cursor;
    video_cursor_blit_trans = g_loop.blits.cursorTrans;
    g_loop.blits = SavedBlits{};
}

// ---- Space view ----

int gameSpaceViewCamera() { return g_loop.cameraId; }
void gameSetSpaceViewCamera(int id) { g_loop.cameraId = id; }

float gameGlitchLevel() { return static_cast<float>(g_loop.glitchLevel) * kGlitchUnit; }
float gameGlitchStep() { return static_cast<float>(g_loop.glitchStep) * kGlitchUnit; }

void gameLoopReset() {
    // Unhooked first: clearing g_loop forgets the saved functions, and wrappers left installed
    // would have nothing to forward to.
    unhookViewBlits();
    g_loop = LoopState{};
}
