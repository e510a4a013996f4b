/*
 * Runs the helm screen by handing systemsRunStation a set-up, a pass and a tear-down function,
 * which share their state in g_helm. One rectangle shows either the target ship (kind 1) or the
 * star map (kind 2). Button callbacks mostly set `wanted` or ask the ship for a change; the next
 * pass compares that, and the ship's alert and shields, with what is drawn and brings the screen
 * into line. Films and timed events also change g_helm through callbacks, so they are closed or
 * removed before the state is dropped. The system buttons depend on the records list and must go
 * before it does.
 */
#include "station/helm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine3d/bitmap.h"
#include "engine3d/light.h"
#include "engine3d/view.h"
#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/ui/button.h"
#include "media/flic.h"
#include "shell/event.h"
#include "shell/pcx.h"
#include "ship/bridge/dispbuf.h"
#include "ship/bridge/readout.h"
#include "ship/bridge/scrollbox.h"
#include "ship/bridge/target.h"
#include "ship/combat/disable.h"
#include "ship/combat/tractorbeam.h"
#include "ship/control/alert.h"
#include "ship/core/catalog.h"
#include "ship/core/range.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"
#include "station/engineer.h"
#include "station/objint.h"
#include "station/scan.h"
#include "station/sysint.h"
#include "station/systems.h"
#include "toolkit/mousemgr.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"
#include "toolkit/winoutput.h"
#include "toolkit/winregion.h"
#include "toolkit/wintext.h"

namespace {

constexpr int kGerman = 2;
constexpr u32 kTextFlags = kTextFlagTransparent;

// The target view.
constexpr int kViewX = 262, kViewY = 131, kViewWidth = 178, kViewHeight = 181;
// Ambient light while a target ship is in the view; the level found at set-up comes back for the
// star map and on leaving.
constexpr float kObjectAmbient = 0.1f;
// Bands up to 3 list the target's systems, 4 to 8 show the ship without them, and 9 or more give
// only a text in place of the view.
constexpr int kDetailBand = 3;
constexpr int kUnreadableBand = 9;
// The status line.
constexpr int kStatusLineX = 261, kStatusLineY = 115, kStatusLineWidth = 178,
              kStatusLineHeight = 17;
constexpr int kStatusClearY = 114, kStatusClearHeight = 14;
constexpr int kNoTargetX = 262;
constexpr int kStatusFont = 102;
constexpr u32 kBlinkMs = 250;
constexpr int kAcquireBlinks = 10;
// Eight steps of 250 ms last 2000 ms, the same as kNoTargetMs, so the text flashes for as long as
// it stands.
constexpr int kNoTargetBlinks = 8;
constexpr u32 kNoTargetMs = 2000;
// The gauges.
constexpr int kBarX = 44, kBarY = 77, kBarWidth = 14, kBarHeight = 190;
// The column of the button picture that holds the gauge track; the generator bar and both weapon
// sliders are cut from it.
constexpr int kBarImageX = 199, kBarImageWidth = 8;
constexpr int kSliderWidth = 14, kSliderHeight = 190;
constexpr int kKnobWidth = 15, kKnobHeight = 9;
constexpr int kPercentBackgroundY = 258, kPercentY = 262;
constexpr int kPercentBackgroundWidth = 31, kPercentWidth = 29, kPercentHeight = 16;
struct Bank {
    int sliderX, percentX;
};
constexpr Bank kBanks[2] = {{135, 149}, {88, 102}};  // primary, secondary
// The system buttons.
constexpr int kSystemButtonsX = 363, kSystemButtonsY = 342;
// The alert display and the shields.
constexpr int kAlertX = 512, kAlertY = 225, kAlertWidth = 96, kAlertHeight = 85;
constexpr int kShieldX = 451, kShieldY = 131, kShieldWidth = 158, kShieldHeight = 83;

constexpr i32 kCodeNext = 257, kCodePrev = 258, kCodeScan = 259, kCodeDisable = 260;
constexpr i32 kCodeRed = 261, kCodeYellow = 262, kCodeGreen = 263, kCodeTractor = 264;

// The rows stand in the order of alertIndex's results, as do the names in kAlertButtons; all three
// must change together.
struct HelmAlert {
    char file[16];
    u32 animated;
};
constexpr HelmAlert kHelmAlerts[3] = {{"ralert.flc", 1}, {"yalert.flc", 1}, {"galert.gfx", 0}};
constexpr const char* kAlertButtons[3] = {"RedAlert", "YellowAlert", "GreenAlert"};

// Colours: (82, 115, 231) / 255 and (49, 72, 137) / 255.
constexpr float kLabel[3] = {82.0f / 255.0f, 115.0f / 255.0f, 231.0f / 255.0f};
constexpr float kDim[3] = {49.0f / 255.0f, 72.0f / 255.0f, 137.0f / 255.0f};
constexpr float kWarningRed[3] = {1.0f, 0.0f, 0.0f};

// The status text with its place and colour, kept so that the timer step can redraw it without the
// caller.
struct BlinkText {
    char text[128] = {};
    int x = 0, y = 0, width = 0, height = 0;
    float r = 0, g = 0, b = 0;
    int font = 0;
    int align = kJustifyCentre;
    // Flash steps still to come; 0 for a steady text.
    int count = 0;
    bool visible = true;
    EventHandle event = kNoEvent;
};

struct HelmModule {
    ShipRecord* ship = nullptr;
    // The view asked for. Callbacks write only this, and helmPass does the closing and opening
    // when it differs from `shown`.
    int wanted = 0;
    int shown = 0;
    int kind = 0;  // the view open: 0 none, 1 object view, 2 star map
    // The ship the view was opened for; targetViewStep compares it with the current target to
    // notice a change.
    ShipRecord* target = nullptr;
    bool detail = false;
    // Owned, tracked array of the target's listed systems; null when the filter leaves none.
    ShipResource** records = nullptr;
    int recordCount = 0;
    // Runs parallel to `records`: the same index gives a system and its button.
    int* buttonIds = nullptr;
    // Index into `records` of the system picked last, -1 for none; helmShowLocked makes this one
    // the sub-target.
    int lastSelection = -1;
    int alertShown = -1;
    DisplayBuffer* alertBuffer = nullptr;
    // Holds 0 or 1 once drawn. The -1 matches neither, so the first pass draws the shields.
    int shieldShown = -1;
    DisplayBuffer* shieldBuffer = nullptr;
    // Set by the film's end callback and acted on in the next pass, so the buffer is not destroyed
    // from within its own callback.
    bool shieldFinished = false;
    StationImage border, border2, guide, buttons, knob;
    DisplayBuffer* icon = nullptr;
    DisplayBuffer* lights = nullptr;
    FlicPlayer* acquire = nullptr;
    FlicPlayer* locked = nullptr;
    bool acquireEnded = false;
    // Window pixels saved from under the generator bar, put back before each redraw.
    u8* barStrip = nullptr;
    u8* percentBackground[2] = {};
    ScrollBox* sliders[2] = {};
    ShipResource* banks[2] = {};
    int statusKind = kHelmStatusMap;
    BlinkText blink;
    EventHandle noTarget = kNoEvent;
    float savedAmbient = 0.0f;
    u8 palette[kPaletteBytes] = {};
    int savedFont = 0;
};

HelmModule g_helm;

u8 colourIndex(const float c[3]) {
    return static_cast<u8>(windowRgbIndex(windowFractionComponent(c[0]),
                                          windowFractionComponent(c[1]),
                                          windowFractionComponent(c[2])));
}

int textWidth(const char* t, int font) {
    const FontScope scope(font);
    // text_width is a function pointer; while it is null, text counts as 0 wide.
    return text_width ? text_width(t) : 0;
}

// Text wrapped into a box of the window.
void boxText(const char* t, int x, int y, int w, int h, int align, int font, const float c[3]) {
    const FontScope scope(font);
    windowPrintRect(windowGetCurrentId(), t, w, h, x, y, kTextFlags | colourIndex(c), align);
}

void lightsAll(bool on) {
    // A null argument starts the walk at the first light, and a null result ends it.
    for (Light3D* l = lightNext(nullptr); l; l = lightNext(l)) on ? lightOn(l) : lightOff(l);
}

bool isShipTarget(const ShipRecord* ship) {
    const TargetRecord* t = shipGetCurrentTarget(ship);
    // Type 1 marks the pointer as a ship. The cast in shipTarget relies on this test, since a
    // target record can hold other kinds.
    return t && t->type == 1 && t->pointer;
}

ShipRecord* shipTarget(const ShipRecord* ship) {
    return isShipTarget(ship) ? static_cast<ShipRecord*>(shipGetCurrentTarget(ship)->pointer)
                              : nullptr;
}

// ---- the status line ----------------------------------------------------------------------

void drawBlink(bool visible) {
    BlinkText& b = g_helm.blink;
    if (!visible) {
        // Clears 4 rows less than the text box: from y 115 that is 13 rows, ending at 127. The
        // full 17 would reach row 131, the first row of the target view.
        windowFillRect(b.x, b.y, b.width, std::max(b.height - 4, 0), 0.0f, 0.0f, 0.0f);
    } else {
        const float c[3] = {b.r, b.g, b.b};
        boxText(b.text, b.x, b.y, b.width, b.height, b.align, b.font, c);
    }
    windowRefreshRect(b.x, b.y, b.x + b.width, b.y + b.height);
}

// Drops the pending step and counts the text as visible again; nothing is redrawn here, so callers
// draw what should follow.
void stopBlink() {
    if (g_helm.blink.event != kNoEvent) eventRemove(g_helm.blink.event);
    g_helm.blink.event = kNoEvent;
    g_helm.blink.count = 0;
    g_helm.blink.visible = true;
}

// One flash step. With 8 steps the first hides the text and leaves 7; the eighth leaves 0, draws
// the text and is not rescheduled, 2 seconds after the start.
void helmBlinkStatus(void* /*argument*/) {
    BlinkText& b = g_helm.blink;
    b.visible = !b.visible;
    if (b.count > 0) --b.count;
    // The last step always draws: the text ends visible.
    drawBlink(b.count == 0 || b.visible);
    if (b.count != 0)
        EVENT_RESCHEDULE(b.event, kBlinkMs);
    else
        b.event = kNoEvent;
}

// A status text; with blinks it flashes that many times 250 ms apart.
void statusText(const char* t, int x, const float c[3], int blinks) {
    // The old step must be removed first: its handle is overwritten below, and it would go on
    // counting down and flashing the new text.
    stopBlink();
    windowFillRect(kStatusLineX, kStatusClearY, kStatusLineWidth, kStatusClearHeight, 0.0f, 0.0f,
                   0.0f);
    BlinkText& b = g_helm.blink;
    // The text is copied, cut to 127 characters, because later steps draw it after the caller has
    // returned.
    std::snprintf(b.text, sizeof b.text, "%s", t);
    b.x = x;
    b.y = kStatusLineY;
    b.width = kStatusLineWidth;
    b.height = kStatusLineHeight;
    b.r = c[0];
    b.g = c[1];
    b.b = c[2];
    b.font = kStatusFont;
    b.align = kJustifyCentre;
    b.count = blinks;
    b.visible = true;
    drawBlink(true);
    if (blinks > 0) b.event = EVENT_ADD(helmBlinkStatus, nullptr, kBlinkMs);
}

// Chooses the line from the open view first; statusKind counts only in the object view. Both
// fields must therefore be set before the call.
void helmShowStatus() {
    if (g_helm.kind == 1) {
        switch (g_helm.statusKind) {
            case kHelmStatusAcquiring:
                statusText(gameText(166), kStatusLineX, kWarningRed, kAcquireBlinks);
                break;
            case kHelmStatusLocked:
                statusText(gameText(165), kStatusLineX, kWarningRed, 0);
                break;
            default:
                statusText(gameText(164), kStatusLineX, kLabel, 0);
                break;
        }
    } else {
        statusText(gameText(167), kStatusLineX, kDim, 0);
    }
}

void noTargetOver(void* /*argument*/) {
    // The event has fired, so its handle is forgotten; helmNoTargetPending then reports false, and
    // nobody tries to remove it again.
    g_helm.noTarget = kNoEvent;
    stopBlink();
    helmShowStatus();
}

void helmShowNoTarget() {
    statusText(gameText(183), kNoTargetX, kWarningRed, kNoTargetBlinks);
    // A second request while the notice stands restarts the full 2 seconds instead of letting the
    // first timer cut it short.
    if (g_helm.noTarget != kNoEvent) eventRemove(g_helm.noTarget);
    g_helm.noTarget = EVENT_ADD(noTargetOver, nullptr, kNoTargetMs);
}

// ---- the target animations ----------------------------------------------------------------

void closePlayer(FlicPlayer*& player) {
    if (player) flicClose(player);
    player = nullptr;
}

void setBackground(const StationImage& image) {
    // The two views have separate background calls, so `kind` must already name the open view;
    // with no view open nothing happens.
    if (g_helm.kind == 1)
        objintSetBackground(image.pixels, image.width, image.height);
    else if (g_helm.kind == 2)
        sysintSetBackground(image.pixels, image.width, image.height);
}

// Ends any acquiring or locked state: the status falls back to the idle or map line, the object
// view gets its plain border again, and both films are closed. The ship's sub-target is left
// alone; callers clear it where needed.
void stopTargetAnimations() {
    if (g_helm.kind == 1) {
        g_helm.statusKind = kHelmStatusIdle;
        setBackground(g_helm.border);
    } else {
        g_helm.statusKind = kHelmStatusMap;
    }
    helmShowStatus();
    closePlayer(g_helm.acquire);
    closePlayer(g_helm.locked);
}

void helmShowLocked() {
    // The acquire film is only marked as ended, not closed, since this runs as that film's own
    // callback. The drawing hook skips it from now on, and the next stop or start closes it.
    g_helm.acquireEnded = true;
    g_helm.statusKind = kHelmStatusLocked;
    helmShowStatus();
    closePlayer(g_helm.locked);
    g_helm.locked = flicLoad("locked.flc");
    if (g_helm.locked) flicPreload(g_helm.locked);
    const int last = g_helm.lastSelection;
    // The ship gets its sub-target only now that acquiring is over. The index is checked because
    // the list may have been freed while the film ran.
    if (g_helm.ship && g_helm.records && last >= 0 && last < g_helm.recordCount)
        shipSetSubtarget(g_helm.ship, g_helm.records[last], 1);
    setBackground(g_helm.border2);
}

// Begins the lock on the picked system: red flashing status, acquire film, and no sub-target until
// helmShowLocked runs at the film's end. The caller must have set lastSelection by then.
void startAcquiring() {
    closePlayer(g_helm.acquire);
    closePlayer(g_helm.locked);
    g_helm.statusKind = kHelmStatusAcquiring;
    helmShowStatus();
    g_helm.acquireEnded = false;
    g_helm.acquire = flicLoad("acquire.flc");
    if (g_helm.acquire) {
        // A looping film would not come to an end, and the end callback is what turns acquiring
        // into locked.
        flicClearFlags(g_helm.acquire, kFlicLoop);
        flicSetEndCallback(g_helm.acquire, helmShowLocked);
    }
    setBackground(g_helm.border2);
    if (g_helm.ship) shipSetSubtarget(g_helm.ship, nullptr, 0);
}

// A frame of an animation over the view, colour 0 transparent.
void overlay(FlicPlayer* player) {
    const FlicImage* image = flicGetImage(player);
    View3D* view = viewCurrent();
    // Without a frame or a view buffer there is nothing to draw on, so this frame is skipped.
    if (!image || !image->pixels || !view || !view->pixels) return;
    // Only the part common to both images is copied, so a film larger than the view cannot write
    // past its buffer.
    const int w = std::min(image->width, view->width);
    const int h = std::min(image->height, view->height);
    for (int y = 0; y < h; ++y) {
        const u8* from = image->pixels + static_cast<size_t>(y) * image->rowLength;
        u8* to = view->pixels + static_cast<size_t>(y) * view->pitch;
        for (int x = 0; x < w; ++x)
            if (from[x]) to[x] = from[x];
    }
}

// After each frame of either view: the border, then the animations.
void helmDrawTargetAnimations() {
    // The background has to come first, or it would cover the films drawn below.
    if (viewCurrent() && viewCurrent()->background) bitmapDrawBackground();
    if (g_helm.acquire && !g_helm.acquireEnded) {
        flicNextFrame(g_helm.acquire, nullptr, 0);
        // The end callback may have closed it and opened the lock.
        if (g_helm.acquire && !g_helm.acquireEnded) overlay(g_helm.acquire);
    }
    if (g_helm.locked) {
        flicNextFrame(g_helm.locked, nullptr, 0);
        overlay(g_helm.locked);
    }
    bitmapInvalidate();
}

// ---- the target view ----------------------------------------------------------------------

u8 pureGreen() { return color_inverse_map[31 << 5]; }

void freeRecords() {
    // Pointer and count are cleared together, so index checks against recordCount fail once the
    // list is gone.
    if (g_helm.records) TRACKED_FREE(g_helm.records);
    g_helm.records = nullptr;
    g_helm.recordCount = 0;
}

// Needs `records` and its count to find the buttons, so it must run before freeRecords.
void deleteSystemButtons() {
    systemsDeleteButtons(g_helm.records, g_helm.recordCount);
    if (g_helm.buttonIds) TRACKED_FREE(g_helm.buttonIds);
    g_helm.buttonIds = nullptr;
}

// An index of -1 or one past the list is ignored, which lets callers pass lastSelection without
// testing it.
void releaseButton(int index) {
    if (g_helm.buttonIds && index >= 0 && index < g_helm.recordCount)
        button_set_state(g_helm.buttonIds[index], 0, kButtonStatePost);
}

void pressButton(int index) {
    if (g_helm.buttonIds && index >= 0 && index < g_helm.recordCount)
        button_set_state(g_helm.buttonIds[index], 1, kButtonStatePost);
}

// Gives the open object view a new part list without closing it, then sets the drawing hook,
// lighting mode and border again. A null list with count 0 shows the ship without pickable parts.
void objectViewOf(ShipRecord* target, ShipResource** records, int count) {
    objintSetObject(target, records, count, pureGreen(), nullptr, nullptr, nullptr);
    objintSetAfterDrawHook(helmDrawTargetAnimations);
    objintSetExclusiveLighting(0);
    setBackground(g_helm.border);
}

// Closes whichever view is open and clears everything tied to it. The view and the system buttons
// are both handed the records list, so that is freed last. `wanted` and `target` stay as they are,
// for the caller to reopen from.
void closeView() {
    if (g_helm.kind == 1) {
        objintClose(g_helm.records, g_helm.recordCount);
        objintSetAfterDrawHook(nullptr);
        deleteSystemButtons();
    } else if (g_helm.kind == 2) {
        sysintClose();
    }
    freeRecords();
    g_helm.kind = 0;
    g_helm.shown = 0;
    g_helm.detail = false;
    g_helm.lastSelection = -1;
}

// Opens the asked view in the rectangle; closeView must have run before. The object view needs a
// ship as target, otherwise the star map opens instead.
void openView(int mode) {
    stopTargetAnimations();
    ShipRecord* target = shipTarget(g_helm.ship);
    if (mode == kHelmObjectView && target) {
        lightsAll(false);
        lightSetAmbient(kObjectAmbient);
        // Opened without a part list; showDetail supplies it once the sensor band allows.
        objintOpen(target, nullptr, 0, kViewX, kViewY, kViewWidth, kViewHeight, pureGreen(),
                   nullptr, nullptr, nullptr);
        g_helm.kind = 1;
        objintSetAfterDrawHook(helmDrawTargetAnimations);
        objintSetExclusiveLighting(0);
        setBackground(g_helm.border);
        g_helm.detail = false;
        g_helm.shown = kHelmObjectView;
    } else {
        // The star map is drawn with the lights on and the normal ambient level, undoing what an
        // earlier object view changed.
        lightsAll(true);
        lightSetAmbient(g_helm.savedAmbient);
        sysintOpen(g_helm.ship, kViewX, kViewY, kViewWidth, kViewHeight, helmDrawTargetAnimations);
        g_helm.kind = 2;
        setBackground(g_helm.border2);
        // `wanted` is corrected too: if it still asked for the object view, helmPass would see a
        // difference and reopen the map on every pass.
        g_helm.shown = g_helm.wanted = kHelmStarMap;
    }
    stopTargetAnimations();  // the status of the view now open
}

void unreadable() {
    windowFillRect(kViewX, kViewY, kViewWidth, kViewHeight, 0.0f, 0.0f, 0.0f);
    const float green[3] = {0.0f, 1.0f, 0.0f};
    // Centres a 20-pixel line in the view: (181 - 20) / 2 = 80, so the text starts at y 211.
    boxText(gameText(99), kViewX, kViewY + (kViewHeight - 20) / 2, kViewWidth, 20, kJustifyCentre,
            8, green);
    const StationImage& b = g_helm.border2;
    // The view draws no frame in such a pass, so its border is copied into the window here,
    // clipped to the view's size.
    if (b.pixels)
        windowBlitTransparentAt(b.pixels, b.pitch, b.height, kViewX, kViewY,
                                std::min(b.width, kViewWidth), std::min(b.height, kViewHeight));
    windowRefreshRect(kViewX, kViewY, kViewX + kViewWidth, kViewY + kViewHeight);
}

// Switches the open object view to its detailed form: lists the systems, makes a button for each,
// and restores an existing lock. It runs when detail becomes available, not on every pass.
void showDetail(ShipRecord* target) {
    SystemsState& st = systemsState();
    if (!g_helm.records) {
        systemsGetUsableSystems(target, &g_helm.records, &g_helm.recordCount);
        engineerFilterList(g_helm.records, &g_helm.recordCount, helmSubtargetFilter);
        // With nothing left after filtering, `records` goes back to null and no buttons are made.
        // `detail` is still set at the end, so the search is not repeated on each pass.
        if (g_helm.recordCount == 0) freeRecords();
        objectViewOf(target, g_helm.records, g_helm.recordCount);
    }
    // Without the button picture the buttons are made all the same, only
    // without images.
    if (g_helm.records && !g_helm.buttonIds) {
        SystemButtonLayout layout{0, 0, 0, 14, kNoHoverImage, kNoHoverImage, 124, 14, 4, {}};
        layout.image = g_helm.buttons;
        // The buttons are made with font 101 current, and the former font is put back afterwards.
        const int before = windowGetFont();
        windowSetFont(101);
        systemsCreateSystemButtons(&g_helm.buttonIds, g_helm.records, g_helm.recordCount,
                                   kSystemButtonsX, kSystemButtonsY, &layout, helmSystemButton, 37);
        windowSetFont(before);
        windowRefreshRect(kSystemButtonsX, kSystemButtonsY, windowGetWidth(), windowGetHeight());
    }
    st.stationButtonSelection = -1;
    // A sub-target still set on the target is shown locked at once.
    const SubtargetRecord* sub = g_helm.ship ? g_helm.ship->subtarget : nullptr;
    if (sub && sub->type == 1 && sub->target) {
        const ShipResource* r = static_cast<const ShipResource*>(sub->target);
        // The sub-target may be a part inside a listed system, so the search climbs to its topmost
        // parent and compares that. The limit of 16 steps ends the loop even if the parents formed
        // a ring.
        for (int depth = 0; r && r->parent && depth < 16; ++depth) r = r->parent;
        for (int i = 0; r && i < g_helm.recordCount; ++i)
            if (g_helm.records[i] == r) {
                // View, button, lastSelection and status are all set directly, because no acquire
                // film plays for a lock that already exists.
                objintJumpToResource(g_helm.records, g_helm.recordCount, i);
                pressButton(i);
                g_helm.lastSelection = i;
                g_helm.statusKind = kHelmStatusLocked;
                helmShowStatus();
                break;
            }
    }
    g_helm.detail = true;
}

// One pass of the object view. Returns -1 when a changed target leaves no object view open, 0 when
// the target is unreadable, and otherwise the state from objintPickResource, which helmPass acts
// on.
int targetViewStep(ShipRecord* target) {
    SystemsState& st = systemsState();
    if (target != g_helm.target) {
        g_helm.target = target;
        // The list and buttons belong to the former target, so they go before the new one is
        // looked at.
        closeView();
        if (!target) {
            // Only the wish is set; the next helmPass opens the map.
            g_helm.wanted = kHelmStarMap;
            return -1;
        }
        openView(g_helm.wanted);
        if (g_helm.kind != 1) return -1;
    }
    // The band is worked out anew on each pass, so detail comes and goes with the distance while
    // the view stays open.
    const int band = scanSensorBand(g_helm.ship, scanObjectDistance(g_helm.ship, target, 32));
    const HelmTargetView view = helmTargetView(target, band);
    if (!view.detail) {
        if (g_helm.detail) {
            g_helm.detail = false;
            stopTargetAnimations();
            // Order matters: the button is released while its id still exists, the buttons are
            // deleted while the list still exists, and the view then gets an empty list.
            releaseButton(g_helm.lastSelection);
            g_helm.lastSelection = -1;
            deleteSystemButtons();
            freeRecords();
            objectViewOf(target, nullptr, 0);
        }
    } else if (!g_helm.detail) {
        showDetail(target);
    }
    if (view.readable)
        return objintPickResource(g_helm.records, g_helm.recordCount, &st.stationSelection);
    unreadable();
    return 0;
}

// ---- alert and shields --------------------------------------------------------------------

int alertIndex(const ShipRecord* ship) {
    // Red wins over yellow and yellow over green if more than one flag is set; -1 means no alert.
    if (ship->flags & kShipRedAlert) return 0;
    if (ship->flags & kShipYellowAlert) return 1;
    if (ship->flags & kShipGreenAlert) return 2;
    return -1;
}

void setButtonState(const char* name, int on) {
    const int id = windowGetButtonId(name);
    // An id of 0 or less is taken to mean that no such button exists.
    if (id > 0) button_set_state(id, on, kButtonStatePost);
}

void showAlert(int index) {
    destroyDisplayBuffer(&g_helm.alertBuffer);
    // Recorded before the range check, so that having no alert (-1) also counts as shown and is
    // not tried again on each pass.
    g_helm.alertShown = index;
    if (index < 0 || index > 2) return;
    const HelmAlert& row = kHelmAlerts[index];
    if (row.animated)
        g_helm.alertBuffer = createFlicBuffer(windowGetCurrentId(), row.file, kAlertX, kAlertY,
                                              kAlertWidth, kAlertHeight);
    else
        windowDrawPictureAt(row.file, kAlertX, kAlertY, kAlertWidth, kAlertHeight);
    windowRefreshRect(kAlertX, kAlertY, kAlertX + kAlertWidth, kAlertY + kAlertHeight);
    // Sets all three buttons, so the display also follows alerts that were not ordered from this
    // panel.
    for (int i = 0; i < 3; ++i) setButtonState(kAlertButtons[i], i == index ? 1 : 0);
}

void shieldEnded() { g_helm.shieldFinished = true; }

void showShields(int on) {
    destroyDisplayBuffer(&g_helm.shieldBuffer);
    g_helm.shieldShown = on;
    g_helm.shieldFinished = false;
    char name[48];
    const char* dir = g_helm.ship ? g_helm.ship->classDir : "";
    if (!on) {
        // The class directory is put in front without adding a separator; the whole name is cut at
        // 47 characters.
        std::snprintf(name, sizeof name, "%ssld.gfx", dir);
        windowDrawPictureAt(name, kShieldX, kShieldY, kShieldWidth, kShieldHeight);
        windowRefreshRect(kShieldX, kShieldY, kShieldX + kShieldWidth, kShieldY + kShieldHeight);
        return;
    }
    std::snprintf(name, sizeof name, "%ssld.flc", dir);
    g_helm.shieldBuffer = createFlicBuffer(windowGetCurrentId(), name, kShieldX, kShieldY,
                                           kShieldWidth, kShieldHeight);
    if (g_helm.shieldBuffer) {
        // The film plays once and its end is reported, which lets helmPass drop the buffer.
        clearBufferFlicFlags(g_helm.shieldBuffer, kFlicLoop);
        setBufferFlicEndCallback(g_helm.shieldBuffer, shieldEnded);
    }
}

int shieldsOn(const ShipRecord* ship) {
    // A ship without a shield resource counts as having its shields off.
    return ship->shields && (ship->shields->flags & kResOn) ? 1 : 0;
}

// ---- gauges -------------------------------------------------------------------------------

u8* saveArea(int x, int y, int w, int h) {
    const u8* window = windowGetBuffer();
    const int pitch = windowGetWidth();
    // An area not wholly inside the window gives null, which updateGauges takes as nothing to
    // restore. Otherwise the caller owns the block and must free it.
    if (!window || x < 0 || y < 0 || x + w > pitch || y + h > windowGetHeight()) return nullptr;
    u8* area = static_cast<u8*>(TRACKED_MALLOC(static_cast<size_t>(w) * h));
    for (int row = 0; row < h; ++row)
        std::memcpy(area + static_cast<size_t>(row) * w,
                    window + static_cast<size_t>(y + row) * pitch + x, static_cast<size_t>(w));
    return area;
}

i32 getResourceSliderRange(ShipResource* r, i32* requested, i32* need, i32* range, i32* upper,
                           i32* lower) {
    return getResourceReadout(r, requested, need, range, upper, lower);
}

// Builds the 15 x 9 slider knob from two pieces, each 6 wide, found side by side in the button
// picture. They land in columns 0 to 5 and 8 to 13; columns 6, 7 and 14 keep the zeros from the
// allocation.
void makeKnob() {
    const int size = kKnobWidth * kKnobHeight;
    g_helm.knob.pixels = static_cast<u8*>(TRACKED_CALLOC(static_cast<size_t>(size), 1));
    g_helm.knob.width = g_helm.knob.pitch = kKnobWidth;
    g_helm.knob.height = kKnobHeight;
    const StationImage& b = g_helm.buttons;
    for (int piece = 0; piece < 2; ++piece) {
        const u8* from = systemsImagePixel(&b, piece * 6, 52);
        // A piece that does not lie wholly inside the picture is left out, and its columns stay
        // zero.
        if (!from || piece * 6 + 6 > b.width || 52 + kKnobHeight > b.height) continue;
        for (int y = 0; y < kKnobHeight; ++y)
            std::memcpy(g_helm.knob.pixels + y * kKnobWidth + piece * 8, from + y * b.pitch, 6);
    }
}

void createGauges(ShipRecord* ship) {
    // These areas must be saved before any bar or number is drawn, or the restored background
    // would contain old readings.
    g_helm.barStrip = saveArea(kBarX, kBarY, kBarWidth, kBarHeight);
    for (int i = 0; i < 2; ++i)
        g_helm.percentBackground[i] = saveArea(kBanks[i].percentX, kPercentBackgroundY,
                                               kPercentBackgroundWidth, kPercentHeight);
    makeKnob();
    const u8* track = systemsImagePixel(&g_helm.buttons, kBarImageX, 0);
    // The track is used only if the picture holds columns 199 to 206 over 190 rows; otherwise the
    // sliders get none.
    const bool trackWhole = track && g_helm.buttons.width >= kBarImageX + kBarImageWidth &&
                            g_helm.buttons.height >= kSliderHeight;
    g_helm.banks[0] = ship->primaryWeapon;
    g_helm.banks[1] = ship->secondaryWeapon;
    u8* window = windowGetBuffer();
    const int pitch = windowGetWidth();
    for (int i = 0; i < 2; ++i) {
        // A ship lacking this weapon gets no slider, and updateGauges then skips its percentage as
        // well.
        if (!g_helm.banks[i]) continue;
        const int x = kBanks[i].sliderX;
        // The boxes are given pointers into the knob and button pictures, so those must outlive
        // the boxes; tearDownHelm keeps that order.
        g_helm.sliders[i] = createScrollBox(
            g_helm.banks[i], x, kBarY, kSliderWidth, kSliderHeight,
            kScrollBoxVertical | kScrollBoxTransparent, g_helm.knob.pixels, kKnobWidth, kKnobHeight,
            0, trackWhole ? track : nullptr, kBarImageWidth, kSliderHeight, g_helm.buttons.pitch,
            window ? window + static_cast<size_t>(kBarY) * pitch + x : nullptr, pitch,
            getResourceSliderRange, setResourceLevel);
    }
}

void updateGauges() {
    ShipRecord* ship = g_helm.ship;
    // The generator: the capacity its load leaves free, from the bottom.
    if (g_helm.barStrip) {
        // The bar is shorter when less capacity is free, so the old one is wiped with the saved
        // background first.
        windowBlitAt(g_helm.barStrip, kBarWidth, kBarHeight, kBarX, kBarY, kBarWidth, kBarHeight);
        const ShipGenerator* g = ship->primaryGenerator;
        // The number of empty rows at the top. With 50 of 200 units in use it is 190 * 50 / 200 =
        // 47, so 143 rows are drawn from y 77 + 47 = 124. Without a generator it is 190 and no bar
        // appears.
        const int k = g ? helmGeneratorRow(g->unitsInUse, g->output) : kBarHeight;
        const u8* bar = systemsImagePixel(&g_helm.buttons, kBarImageX, k);
        if (bar && k < kBarHeight && g_helm.buttons.width >= kBarImageX + kBarImageWidth &&
            g_helm.buttons.height >= kBarHeight)
            windowBlitAt(bar, g_helm.buttons.pitch, kBarHeight - k, kBarX, kBarY + k,
                         kBarImageWidth, kBarHeight - k);
        windowRefreshRect(kBarX, kBarY, kBarX + kBarWidth, kBarY + kBarHeight);
    }
    for (int i = 0; i < 2; ++i) {
        if (!g_helm.sliders[i]) continue;
        updateScrollBox(g_helm.sliders[i]);
        const int x = kBanks[i].percentX;
        // The text is drawn transparent, so without this the new digits would lie over the old
        // ones.
        if (g_helm.percentBackground[i])
            windowBlitAt(g_helm.percentBackground[i], kPercentBackgroundWidth, kPercentHeight, x,
                         kPercentBackgroundY, kPercentBackgroundWidth, kPercentHeight);
        char percent[16];
        // The fraction is cut, not rounded: 0.5 shows 50 and 0.999 shows 99.
        std::snprintf(percent, sizeof percent, "%3d",
                      static_cast<int>(getResourceEfficiency(g_helm.banks[i]) * 100.0f));
        const float white[3] = {1.0f, 1.0f, 1.0f};
        boxText(percent, x, kPercentY, kPercentWidth, kPercentHeight, kJustifyRight, 100, white);
        windowRefreshRect(x, kPercentBackgroundY, x + kPercentBackgroundWidth,
                          kPercentY + kPercentHeight);
    }
}

// ---- set-up -------------------------------------------------------------------------------

struct HelmButton {
    const char* name;
    int x, y, w, h;
    u32 flags;
    // Top-left corners of the two images in the button picture; each is w by h, unscaled.
    int upX, upY, downX, downY;
    i32 code;
};
constexpr HelmButton kHelmButtons[] = {
    {"NextTarget", 310, 388, 34, 12, 0, 0, 40, 0, 28, kCodeNext},
    {"PrevTarget", 268, 388, 34, 12, 0, 0, 40, 0, 28, kCodePrev},
    {"ScanToggle", 272, 408, 68, 28, 0, 34, 56, 34, 28, kCodeScan},
    {"RedAlert", 455, 252, 49, 16, 5, 102, 48, 102, 32, kCodeRed},
    {"YellowAlert", 455, 272, 49, 16, 5, 150, 48, 150, 32, kCodeYellow},
    {"GreenAlert", 455, 291, 49, 16, 5, 150, 64, 102, 64, kCodeGreen},
    {"ZeltorDisable", 107, 410, 90, 20, 33, 0, 154, 0, 176, kCodeDisable},
    {"TractorActivate", 35, 404, 62, 27, 32, 63, 109, 0, 109, kCodeTractor},
};

void buttonText(const char* name, const char* t, int font, int dy) {
    windowSetFont(font);
    windowSetTextFlags(kTextFlags);
    windowSetTextColor(0.0f, 0.0f, 0.0f);
    windowDrawButtonText(name, t, 0, dy, 0, dy);
    windowResetTextStyle();
}

void createHelmButtons(ShipRecord* ship) {
    for (const HelmButton& b : kHelmButtons) {
        // Place and size are scaled to the window, while the images below are cut at their
        // unscaled size.
        windowAddButton(b.name, systemsScaleX(b.x), systemsScaleY(b.y), systemsScaleX(b.w),
                        systemsScaleY(b.h), b.flags);
        // Without the picture the buttons still exist and work, only without images.
        if (g_helm.buttons.pixels)
            windowSetButtonImages(b.name,
                                  systemsImageBlock(&g_helm.buttons, b.downX, b.downY, b.w, b.h),
                                  systemsImageBlock(&g_helm.buttons, b.upX, b.upY, b.w, b.h),
                                  nullptr, b.w, b.h, g_helm.buttons.pitch);
        windowSetButtonCallback(b.name, helmButton, b.code);
    }
    buttonText("TractorActivate", gameText(187), 100, 2);
    buttonText("NextTarget", gameText(179), 100, 2);
    buttonText("PrevTarget", gameText(180), 100, 2);
    // Two texts on the view switch; the German layout swaps them.
    const bool german = kb_get_layout() == kGerman;
    const int firstEntry = german ? 37 : 42, firstFont = german ? 101 : 102;
    const int secondEntry = german ? 42 : 37, secondFont = german ? 102 : 101;
    // The second line is placed from the height of its own font, as the two layouts use different
    // fonts for it.
    const int h = textFontHeight(secondFont);
    buttonText("ScanToggle", gameText(firstEntry), firstFont, -2);
    buttonText("ScanToggle", gameText(secondEntry), secondFont, h - 5);
    buttonText("ZeltorDisable", gameText(174), secondFont, 2);
    // The ship may already be set to disabling when the station opens, so the toggle must start
    // pressed.
    if (ship->primaryFlags & kWeaponDisabling) setButtonState("ZeltorDisable", 1);
}

struct ViewButton {
    const char* name;
    int x, y, w, h;
    // The image has its own size since it can differ from the button: RotationPanDown is 41 wide
    // with an image of 40.
    int upX, upY, downX, downY, imageW, imageH;
};
// The position in this table is the code handed to helmViewButton, so the rows must not be
// reordered.
constexpr ViewButton kViewButtons[6] = {
    {"RotationPanUp", 283, 321, 41, 20, 8, 32, 8, 5, 41, 20},
    {"RotationPanDown", 282, 360, 41, 20, 8, 83, 8, 59, 40, 20},
    {"RotationPanLeft", 274, 330, 20, 41, 80, 5, 56, 5, 20, 41},
    {"RotationPanRight", 313, 330, 20, 41, 80, 48, 56, 48, 20, 41},
    {"RotationZoomIn", 290, 337, 27, 14, 104, 21, 104, 5, 27, 14},
    {"RotationZoomOut", 290, 350, 27, 13, 104, 64, 104, 48, 27, 13},
};

void createViewButtons() {
    for (int i = 0; i < 6; ++i) {
        const ViewButton& b = kViewButtons[i];
        windowAddButton(b.name, systemsScaleX(b.x), systemsScaleY(b.y), systemsScaleX(b.w),
                        systemsScaleY(b.h), 32);
        windowSetButtonImages(
            b.name, systemsImageBlock(&g_helm.guide, b.downX, b.downY, b.imageW, b.imageH),
            systemsImageBlock(&g_helm.guide, b.upX, b.upY, b.imageW, b.imageH), nullptr, b.imageW,
            b.imageH, g_helm.guide.pitch);
        windowSetButtonCallback(b.name, helmViewButton, i);
    }
}

// Writes one letter per line, ending at lastY. With 5 letters and a step of 10, a lastY of 261
// puts the first letter at 221.
void helmDrawVerticalText(const char* t, int x, int lastY, int font, const float c[3]) {
    const int step = textFontHeight(font) + 1;
    const int n = static_cast<int>(std::strlen(t));
    int y = lastY - (n - 1) * step;
    for (int i = 0; i < n; ++i, y += step) {
        const char one[2] = {t[i], '\0'};
        const int w = textWidth(one, font);
        // The box is 2 pixels wider than the letter, which leaves one on each side.
        boxText(one, x - w / 2 - 1, y, w + 2, step, kJustifyCentre, font, c);
    }
}

void helmDrawLabels() {
    boxText(gameText(169), 294, 81, 306, 40, kJustifyCentre, 104, kLabel);
    boxText(gameText(168), 451, 116, 156, 20, kJustifyCentre, 101, kLabel);
    boxText(gameText(172), 107, 379, 88, 20, kJustifyCentre, 102, kLabel);
    boxText(gameText(173), 107, 392, 88, 20, kJustifyCentre, 102, kLabel);
    boxText(gameText(185), 35, 379, 62, 20, kJustifyCentre, 100, kLabel);
    boxText(gameText(186), 35, 392, 62, 20, kJustifyCentre, 100, kLabel);
    boxText(gameText(170), 451, 226, 56, 20, kJustifyCentre, 100, kLabel);
    boxText(gameText(171), 451, 236, 56, 20, kJustifyCentre, 100, kLabel);
    boxText(gameText(177), 47, 37, 128, 22, kJustifyCentre, 100, kLabel);
    boxText(gameText(178), 47, 47, 128, 22, kJustifyCentre, 100, kLabel);
    // The width is measured so that the text ends at x 179 whatever its length; the last label
    // does the same at 601.
    const int w162 = textWidth(gameText(162), 100);
    boxText(gameText(162), 179 - w162, 278, w162, 22, kJustifyRight, 100, kLabel);
    helmDrawVerticalText(gameText(181), 151, 261, 100, kWarningRed);
    helmDrawVerticalText(gameText(182), 104, 261, 100, kWarningRed);
    helmDrawVerticalText(gameText(184), 60, 261, 100, kWarningRed);
    boxText(gameText(163), 368, 325, 240, 20, kJustifyCentre, 103, kDim);
    const int w161 = textWidth(gameText(161), 103);
    boxText(gameText(161), 601 - w161, 427, w161, 22, kJustifyRight, 103, kDim);
}

// Builds the screen before the first pass. The button picture must be loaded before the buttons
// and gauges that are cut from it, and the gauges come after the labels because they save window
// pixels.
void setUpHelm(ShipRecord* ship) {
    g_helm.ship = ship;
    shipGameHooks().setStationView(nullptr);  // the space view closes
    viewSetCurrent(nullptr);
    windowDeleteRegion(nullptr);
    // Paired with the pop in tearDownHelm, as the saved ambient level and font are with their
    // restoring there.
    color_push_palette();
    g_helm.savedAmbient = lightGetAmbient();
    g_helm.savedFont = windowGetFont();

    windowDisplayRawPicture("weapons.gfx");
    systemsTakePicturePalette(g_helm.palette, 255);

    const int window = windowGetCurrentId();
    g_helm.icon = createFlicBuffer(window, "helmicon.flc", 263, 77, 27, 26);
    g_helm.lights = createFlicBuffer(window, "helmlgts.flc", 266, 0, 129, 23);
    systemsLoadImage("wborder.gfx", &g_helm.border);
    systemsLoadImage("wborder2.gfx", &g_helm.border2);
    systemsLoadImage("guide.gfx", &g_helm.guide);
    // The screen is kept black while the controls are drawn; setting the picture's palette near
    // the end reveals them all at once.
    color_set_black_palette();

    systemsLoadImage("wbuttons.gfx", &g_helm.buttons);
    createHelmButtons(ship);
    helmDrawLabels();
    createGauges(ship);
    systemsAddLeaveRegion();
    if (g_helm.guide.pixels) createViewButtons();

    // Resets what a previous visit left. The alert is drawn just below, the shields in the first
    // pass.
    g_helm.alertShown = g_helm.shieldShown = -1;
    showAlert(alertIndex(ship));
    mouse_show();
    mouseLoad(kStationPointers);
    windowRefresh();
    color_set_palette(g_helm.palette);

    // No view is open yet; the first helmPass sees that `wanted` differs and opens it.
    g_helm.shown = 0;
    g_helm.kind = 0;
    g_helm.target = nullptr;
    g_helm.wanted = isShipTarget(ship) ? kHelmObjectView : kHelmStarMap;
    g_helm.detail = false;
    SystemsState& st = systemsState();
    st.systemsScreenExitFlag = 0;
    st.stationSelection = -1;
    g_helm.lastSelection = -1;
}

void tearDownHelm() {
    const bool abort = systemsState().systemsAbortFlag != 0;
    win_register_remove_window(windowGetCurrentId());
    // The view goes first, while the border pictures given to it as background still exist.
    closeView();
    destroyDisplayBuffer(&g_helm.alertBuffer);
    destroyDisplayBuffer(&g_helm.shieldBuffer);
    destroyDisplayBuffer(&g_helm.icon);
    destroyDisplayBuffer(&g_helm.lights);
    closePlayer(g_helm.acquire);
    closePlayer(g_helm.locked);
    windowDeleteRegion("leaveStation");
    // The same test as in setUpHelm, as these buttons were made only when the guide picture
    // loaded.
    if (g_helm.guide.pixels)
        for (const ViewButton& b : kViewButtons) windowDeleteButton(b.name);
    for (const HelmButton& b : kHelmButtons) windowDeleteButton(b.name);
    // The sliders must go before the images below, because they were given pointers to the knob
    // and track pixels.
    for (ScrollBox*& s : g_helm.sliders) {
        destroyScrollBox(s);
        s = nullptr;
    }
    if (g_helm.barStrip) TRACKED_FREE(g_helm.barStrip);
    g_helm.barStrip = nullptr;
    for (u8*& b : g_helm.percentBackground) {
        if (b) TRACKED_FREE(b);
        b = nullptr;
    }
    for (StationImage* image :
         {&g_helm.border, &g_helm.border2, &g_helm.guide, &g_helm.buttons, &g_helm.knob})
        systemsFreeImage(image);
    // A timer left running would draw into the window after the station has closed.
    stopBlink();
    if (g_helm.noTarget != kNoEvent) eventRemove(g_helm.noTarget);
    g_helm.noTarget = kNoEvent;
    lightsAll(true);
    lightSetAmbient(g_helm.savedAmbient);
    windowSetFont(g_helm.savedFont);
    color_set_black_palette();
    // After an abort the palette saved in setUpHelm is not put back here, and the screen stays
    // black.
    if (!abort) color_pop_palette();
    // A null ship makes helmButton and requestAlert return at once should a button event still
    // arrive.
    g_helm.ship = nullptr;
    g_helm.target = nullptr;
}

// One turn of the station loop: bring views and displays into line with the ship, let the open
// view react, then redraw the gauges. Returns false to leave the station.
bool helmPass() {
    SystemsState& st = systemsState();
    ShipRecord* ship = g_helm.ship;
    ShipRecord* target = shipTarget(ship);
    if (g_helm.wanted != g_helm.shown) {
        closeView();
        // Stored before opening, so targetViewStep does not take the same target for a new one and
        // open the view twice.
        g_helm.target = target;
        openView(g_helm.wanted);
    }
    if (alertIndex(ship) != g_helm.alertShown) showAlert(alertIndex(ship));
    if (shieldsOn(ship) != g_helm.shieldShown) showShields(shieldsOn(ship));
    if (g_helm.shieldFinished) {
        destroyDisplayBuffer(&g_helm.shieldBuffer);  // its last frame stays
        g_helm.shieldFinished = false;
    }

    if (g_helm.shown == kHelmObjectView) {
        const int state = targetViewStep(target);
        // A selection can come from the view or from helmSystemButton. Either way the matching
        // button is pressed and remembered for the lock.
        if (st.stationSelection != -1 && g_helm.kind == 1) {
            pressButton(st.stationSelection);
            g_helm.lastSelection = st.stationSelection;
        }
        // Turning or leaving the picked system gives up the lock: buttons out, films closed and
        // the ship's sub-target cleared.
        if (state == kObjintFlyOut || state == kObjintRelease || state == kObjintDrag) {
            releaseButton(st.stationButtonSelection);
            releaseButton(g_helm.lastSelection);
            st.stationButtonSelection = -1;
            g_helm.lastSelection = -1;
            stopTargetAnimations();
            shipSetSubtarget(ship, nullptr, 0);
        } else if (state == kObjintPathStarted) {
            // lastSelection was set a few lines above, so the lock will find the newly picked
            // system when the acquire film ends.
            stopTargetAnimations();
            startAcquiring();
        }
    } else if (g_helm.shown == kHelmStarMap) {
        const int state = sysintSetView(ship, kHelmMapFlags);
        if (state == kMapPicked) {
            void* item = nullptr;
            int kind = 0;
            sysintGetSelection(&item, &kind);
            // Only ships can become targets from the map, and picking one's own ship does nothing.
            if (item && kind == kMapKindShip && item != ship) {
                shipSetCurrentTarget(ship, item, 1);
                g_helm.wanted = kHelmObjectView;
            }
        }
    }
    systemsCheckEscape();
    // An abort leaves at once, without touching the gauges again.
    if (st.systemsAbortFlag) return false;
    updateGauges();
    return !st.systemsScreenExitFlag;
}

// Run after the target may have changed: shows the target if it is a ship, else the star map with
// the flashing notice.
void afterTargetStep(ShipRecord* ship) {
    if (isShipTarget(ship)) {
        g_helm.wanted = kHelmObjectView;
    } else {
        g_helm.wanted = kHelmStarMap;
        helmShowNoTarget();
    }
}

void requestAlert(int index, u32 word) {
    ShipRecord* ship = g_helm.ship;
    // Nothing to ask for if this alert is already in force, which is also the case when showAlert
    // itself presses the button.
    if (!ship || alertIndex(ship) == index) return;
    for (int i = 0; i < 3; ++i)
        if (i != index) setButtonState(kAlertButtons[i], 0);
    // The ship is only asked; the picture changes when helmPass sees its flags change.
    shipRequestAlert(ship, word);
}

}  // namespace

void helmInterface(ShipRecord* ship, ShipSystem* /*system*/) {
    systemsRunStation(ship, setUpHelm, helmPass, tearDownHelm);
}

// Event 0 is a press and 1 a release. The disabling toggle uses both, alert buttons act on the
// press, and the remaining buttons on the release; other events are ignored.
void helmButton(i32 code, int event) {
    ShipRecord* ship = g_helm.ship;
    if (!ship) return;
    if (event == 0) {
        switch (code) {
            case kCodeDisable:
                shipSetDisabling(ship, 1);
                break;
            case kCodeRed:
                requestAlert(0, kShipRedAlert);
                break;
            case kCodeYellow:
                requestAlert(1, kShipYellowAlert);
                break;
            case kCodeGreen:
                requestAlert(2, kShipGreenAlert);
                break;
            default:
                break;
        }
        return;
    }
    if (event != 1) return;
    switch (code) {
        case kCodeNext:
            shipTargetNext(ship);
            afterTargetStep(ship);
            break;
        case kCodePrev:
            shipTargetPrev(ship);
            afterTargetStep(ship);
            break;
        case kCodeScan:
            // Tests the wish, not the view on screen, so two clicks before the next pass cancel
            // each other.
            if (g_helm.wanted == kHelmObjectView)
                g_helm.wanted = kHelmStarMap;
            else
                afterTargetStep(ship);
            break;
        case kCodeDisable:
            shipSetDisabling(ship, 0);
            break;
        case kCodeTractor:
            shipToggleTractor(ship);
            break;
        default:
            break;
    }
}

void helmViewButton(i32 code, int event) {
    // The same six buttons serve both views; with none open the event is dropped.
    if (g_helm.kind == 1)
        systemsObjectPanZoom(code, event);
    else if (g_helm.kind == 2)
        systemsMapPanZoom(code, event);
}

void helmSystemButton(i32 index, int event) {
    if (event != 0 || !g_helm.buttonIds) return;
    // Only records the choice. The next pass hands it to the object view and presses the button.
    systemsState().stationSelection = index;
    systemsState().stationButtonSelection = index;
}

// Returns 1 if the resource's name, ignoring case, is in the ship's sub-target order. The entries
// "Zeltors" and "Photons" stand for the owner's primary and secondary weapon and are replaced by
// their actual names; without an owner they are compared as written.
int helmSubtargetFilter(const ShipResource* resource) {
    if (!resource) return 0;
    int count = 0;
    const i32* kinds = nullptr;
    const char* const* names = shipGetSubtargetOrder(&kinds, &count);
    const ShipRecord* owner = resource->ship;
    for (int i = 0; names && i < count; ++i) {
        const char* name = names[i];
        if (!name) continue;
        if (owner && host::equalNoCase(name, "Zeltors"))
            name = owner->primaryName;
        else if (owner && host::equalNoCase(name, "Photons"))
            name = owner->secondaryName;
        if (host::equalNoCase(resource->name, name)) return 1;
    }
    return 0;
}

HelmTargetView helmTargetView(const ShipRecord* target, int band) {
    if (!target) return {kHelmStarMap, false, true};
    // Band 2 gives detail and a readable view, band 5 a readable view alone, and band 9 neither.
    return {kHelmObjectView, band <= kDetailBand, band < kUnreadableBand};
}

int helmGeneratorRow(i32 load, i32 capacity) {
    // No capacity shows nothing; a load outside 0..capacity stays on the bar.
    if (capacity <= 0) return kBarHeight;
    // Multiplied in 64 bits so a large load cannot overflow. A load of 250 on a capacity of 200
    // gives 237, which is held to 190; a negative load gives 0.
    const i64 k = static_cast<i64>(kBarHeight) * load / capacity;
    return static_cast<int>(std::clamp<i64>(k, 0, kBarHeight));
}

int helmWantedMode() { return g_helm.wanted; }
int helmShownMode() { return g_helm.shown; }
int helmViewKind() { return g_helm.kind; }
bool helmDetail() { return g_helm.detail; }
int helmStatusKind() { return g_helm.statusKind; }
bool helmStatusVisible() { return g_helm.blink.visible; }
int helmBlinksLeft() { return g_helm.blink.count; }
bool helmNoTargetPending() { return g_helm.noTarget != kNoEvent; }

void helmReset() {
    // Events are removed before the state is overwritten, as their handles would be lost with it.
    if (g_helm.blink.event != kNoEvent) eventRemove(g_helm.blink.event);
    if (g_helm.noTarget != kNoEvent) eventRemove(g_helm.noTarget);
    destroyDisplayBuffer(&g_helm.alertBuffer);
    destroyDisplayBuffer(&g_helm.shieldBuffer);
    destroyDisplayBuffer(&g_helm.icon);
    destroyDisplayBuffer(&g_helm.lights);
    closePlayer(g_helm.acquire);
    closePlayer(g_helm.locked);
    for (ScrollBox* s : g_helm.sliders) destroyScrollBox(s);
    if (g_helm.barStrip) TRACKED_FREE(g_helm.barStrip);
    for (u8* b : g_helm.percentBackground)
        if (b) TRACKED_FREE(b);
    for (StationImage* image :
         {&g_helm.border, &g_helm.border2, &g_helm.guide, &g_helm.buttons, &g_helm.knob})
        systemsFreeImage(image);
    freeRecords();
    if (g_helm.buttonIds) TRACKED_FREE(g_helm.buttonIds);
    // Clears every pointer freed above in one go, so the loops need not null them one by one.
    g_helm = HelmModule{};
}
