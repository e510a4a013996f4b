/*
 * Runs the science station screen: the view and readout of one target, a star map, and the buttons
 * for targets, probes and map ranges. scienceInterface builds the screen, loops until an exit or
 * abort flag in the shared SystemsState is set, then tears it down. State between passes sits in
 * g_sci, whose observer (the player's ship or a probe) is the point distances and the map are
 * taken from. After the first target, changes go through scienceSetTarget, which swaps the system
 * list, buttons, model and text together. Button presses arrive through scienceButtonHandler,
 * while stepView, stepMap and periodicRefresh poll the model, the map and the clock.
 */
#include "station/science.h"

#include <cstdio>
#include <string>

#include "engine3d/lw.h"
#include "engine3d/view.h"
#include "host/clock.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/input/mouse.h"
#include "krx/ui/button.h"
#include "ship/bridge/dispbuf.h"
#include "ship/bridge/target.h"
#include "ship/control/probe.h"
#include "ship/core/range.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"
#include "space/world/objmgr.h"
#include "station/engineer.h"
#include "station/objint.h"
#include "station/scan.h"
#include "station/sysint.h"
#include "station/systems.h"
#include "toolkit/hooks.h"
#include "toolkit/mousemgr.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"
#include "toolkit/winoutput.h"
#include "toolkit/winregion.h"
#include "toolkit/wintext.h"

namespace {

// Also stands in for a target picture when a body has none.
constexpr const char* kScienceLogo = "scilogo.gfx";
constexpr u32 kRefreshMs = 1000;
constexpr u32 kTypeStepMs = 125;
constexpr u32 kMessageHoldMs = 2000;
// With bands 10 and 11 for useless or absent sensors, both limits fail, so such an observer gets
// neither systems nor model of another ship.
constexpr int kShortBand = 5;   // bands below it are short range
constexpr int kSensorBand = 9;  // bands below it are within sensor range

// Areas (window pixels).
constexpr ScreenArea kView{252, 151, 216, 142};
constexpr ScreenArea kReadout{514, 219, 110, 112};
constexpr ScreenArea kButtons{116, 300, 260, 90};
constexpr ScreenArea kMap{19, 120, 221, 154};

// Map flags of the three ranges.
constexpr u32 kSystemRangeBit = 0x4;
constexpr u32 kLongRangeBit = 0x8;
constexpr u32 kShortRangeBit = 0x10;
// Goes with the short and long ranges: pressRange sets it when the system range is left and clears
// it when that range is entered.
constexpr u32 kDropLines = 0x800;

// "zor_" texts.
constexpr int kNoData = 43, kNoTarget = 44, kScanNoTarget = 45, kScanning = 46;
constexpr int kLaunchNoTarget = 47, kNoProbes = 48, kNoProbeOut = 49, kLaunching = 50;
constexpr int kMapFromShip = 51, kMapFromProbe = 52;

// A pan or zoom button over the guide image. Position and size are scaled to the screen by
// makePanButtons, whereas the image offsets and sizes are pixels of the sheet and stay unscaled.
struct PanButton {
    const char* name;
    int x, y, width, height;
    // Can be a pixel less than the button's width: SystemPanDown is 41 wide with a 40 pixel image.
    int imageWidth;
    bool map;  // the star map's, else the object view's
    // Runs 0 to 5 in both groups, so the code alone does not tell map from object view; the map
    // field picks the callback that receives it.
    i32 code;
    int firstX, firstY, secondX, secondY;
};
constexpr PanButton kPanButtons[] = {
    {"SystemPanUp", 63, 307, 41, 20, 41, true, 0, 8, 32, 8, 5},
    {"SystemPanDown", 62, 346, 41, 20, 40, true, 1, 8, 83, 8, 59},
    {"SystemPanLeft", 54, 316, 20, 41, 20, true, 2, 80, 5, 56, 5},
    {"SystemPanRight", 93, 316, 20, 41, 20, true, 3, 80, 48, 56, 48},
    {"SystemZoomIn", 70, 323, 27, 14, 27, true, 4, 104, 21, 104, 5},
    {"SystemZoomOut", 70, 336, 27, 13, 27, true, 5, 104, 64, 104, 48},
    {"ShipPanUp", 388, 307, 41, 20, 41, false, 0, 8, 32, 8, 5},
    {"ShipPanDown", 387, 346, 41, 20, 40, false, 1, 8, 83, 8, 59},
    {"ShipPanLeft", 379, 316, 20, 41, 20, false, 2, 80, 5, 56, 5},
    {"ShipPanRight", 418, 316, 20, 41, 20, false, 3, 80, 48, 56, 48},
    {"ShipZoomIn", 395, 323, 27, 14, 27, false, 4, 104, 21, 104, 5},
    {"ShipZoomOut", 395, 336, 27, 13, 27, false, 5, 104, 64, 104, 48},
};

// A fixed button of the screen. Unlike the pan buttons it is placed unscaled, and its width and
// height also serve as the size of both image blocks cut from the sheet.
struct ScienceButton {
    const char* name;
    int x, y, width, height;
    u32 flags;
    i32 code;
    int firstX, firstY, secondX, secondY;
    // Number of the caption in the game strings.
    int text;
};
constexpr ScienceButton kScienceButtons[] = {
    {"ScanTarget", 509, 124, 118, 17, 0, kScienceScanTarget, 0, 30, 0, 48, 42},
    {"NextTarget", 568, 141, 59, 17, 0, kScienceNextTarget, 0, 66, 0, 84, 32},
    {"PrevTarget", 509, 141, 59, 17, 0, kSciencePrevTarget, 0, 66, 0, 84, 33},
    {"LaunchProbe", 509, 176, 118, 17, 0, kScienceLaunchProbe, 0, 30, 0, 48, 34},
    {"NextProbe", 568, 193, 59, 17, 0, kScienceNextProbe, 0, 66, 0, 84, 35},
    {"PrevProbe", 509, 193, 59, 17, 0, kSciencePrevProbe, 0, 66, 0, 84, 36},
    {"SystemRange", 72, 278, 56, 15, 5, kScienceSystemRange, 0, 122, 0, 106, 39},
    {"ShortRange", 128, 278, 56, 15, 5, kScienceShortRange, 0, 122, 0, 106, 40},
    {"LongRange", 184, 278, 56, 15, 5, kScienceLongRange, 0, 122, 0, 106, 41},
    {"GotoLibrary", 506, 358, 124, 41, 32, kScienceGotoLibrary, 0, 180, 0, 139, 53},
};

// A looping decoration and its place on the window; entry i belongs to animations[i] in the module
// state.
struct Animation {
    const char* name;
    ScreenArea area;
};
constexpr Animation kAnimations[] = {
    {"sciicon1.flc", {252, 120, 23, 22}},  {"sciicon2.flc", {445, 120, 23, 22}},
    {"scianim1.flc", {16, 306, 31, 53}},   {"scianim2.flc", {444, 306, 31, 53}},
    {"scianim3.flc", {508, 341, 122, 16}}, {"scianim4.flc", {446, 463, 135, 17}},
};
constexpr int kAnimationCount = static_cast<int>(sizeof kAnimations / sizeof kAnimations[0]);

// The whole state of the screen. buildScreen assigns a fresh one, which drops pointers without
// freeing them, so tearDownScreen has to have released the previous screen first.
struct ScienceModule {
    bool up = false;  // the screen is built
    ShipRecord* player = nullptr;
    // Whose sensors and map are in use: equal to player, or to probe while the map is seen from
    // one.
    ShipRecord* observer = nullptr;
    // Untyped because it may be a ship or a space object; kind must be checked before a cast, as
    // targetShip does, and the two are changed together.
    void* target = nullptr;
    int kind = 0;
    // Array owned by this module and released by freeSystems; null with a count of 0 for a
    // celestial target. The resources it points to are not freed here.
    ShipResource** systems = nullptr;
    int systemCount = 0;
    int buttonsShown = 0;
    // Ids parallel to systems, index for index, so both must come from the same target. Released
    // with TRACKED_FREE.
    int* buttonIds = nullptr;
    // Index into systems, -1 for none; it has no meaning once the list is replaced.
    int selectedSystem = -1;
    // 1 while the ship's model is shown, 0 while the logo covers the view because the target is
    // beyond sensor range.
    int visible = 1;
    ShipRecord* probe = nullptr;
    // Where the present round through the probes began; null while the next step would start a new
    // round.
    ShipRecord* firstProbe = nullptr;
    u32 mapFlags = kScienceMapFlags;
    // 0 means the texts are still to be fetched, 1 to 5 the line being typed, 6 finished.
    int typingState = 6;
    int typedChars = 0;
    u32 typeTime = 0;
    std::string lines[5];
    // May lie in the future: scienceMessage moves it ahead to hold its text, which is why
    // periodicRefresh compares it as a signed difference.
    u32 lastRefresh = 0;
    // Borrowed pointer to the message on show, null once the scan text has replaced it.
    const char* message = nullptr;
    StationImage buttons;  // "scibtns.gfx"
    StationImage guide;    // "guide.gfx"
    DisplayBuffer* animations[kAnimationCount] = {};
};

ScienceModule g_sci;

// ---- small pieces -----------------------------------------------------------------------

void fillBlack(const ScreenArea& a) {
    windowFillRect(a.x, a.y, a.width, a.height, 0.0f, 0.0f, 0.0f);
}
void refresh(const ScreenArea& a) {
    // The far corner is inclusive, hence the - 1: the readout at 514, 219 with 110 x 112 pixels
    // refreshes 514 to 623 by 219 to 330.
    windowRefreshRect(a.x, a.y, a.x + a.width - 1, a.y + a.height - 1);
}

bool isCelestial(int kind) {
    return kind == kSciencePlanet || kind == kScienceMoon || kind == kScienceSun ||
           kind == kScienceAsteroid;
}

// The checked way from the untyped target to a ship; null for a celestial target, which callers
// use as their test.
ShipRecord* targetShip() {
    return g_sci.kind == kScienceShip ? static_cast<ShipRecord*>(g_sci.target) : nullptr;
}

// The band of the target as the observer's sensors see it; a target is
// always in range of itself.
int bandOf(const void* object, int kind) {
    // This exception keeps the player's own ship on view even with its sensors off. It compares
    // with the observer, so from a probe the player's ship is measured like any other.
    if (!object || object == g_sci.observer) return 1;
    return scanSensorBand(g_sci.observer, scanObjectDistance(g_sci.observer, object, kind));
}
bool inShortRange(const void* object, int kind) { return bandOf(object, kind) < kShortBand; }
bool inSensorRange(const void* object, int kind) { return bandOf(object, kind) < kSensorBand; }

void setButtonState(const char* name, int on, u32 mode) {
    const int id = windowGetButtonId(name);
    if (id > 0) button_set_state(id, on, static_cast<int>(mode));
}

void setSystemButton(int index, int on, u32 mode) {
    // The range test matters: stepView passes the previous selection, which is -1 when nothing was
    // chosen.
    if (g_sci.buttonIds && index >= 0 && index < g_sci.systemCount)
        button_set_state(g_sci.buttonIds[index], on, static_cast<int>(mode));
}

// ---- texts in the readout and button areas --------------------------------------------

void drawScanText() {
    // The readout about to be drawn blacks out the area and so wipes a message, whatever was left
    // of its hold time.
    g_sci.message = nullptr;
    if (ShipRecord* ship = targetShip())
        scanShipText(g_sci.observer, ship, g_sci.systems, g_sci.systemCount, g_sci.selectedSystem);
    else if (isCelestial(g_sci.kind))
        scanCelestialText(g_sci.observer, static_cast<const SpaceObject*>(g_sci.target));
}

void drawNoDataText() {
    const int before = windowGetFont();
    windowSetFont(kStationFont);
    // Row 320 lies inside the button area (300 to 389), so the text takes the place of the system
    // buttons and the refresh below covers it.
    if (const char* text = stringsGet(kGameStrings, kNoData))
        windowPrintRect(windowGetCurrentId(), text, kButtons.width, 20, kButtons.x, 320,
                        engineerInterfaceColour() | kTextFlagTransparent, kJustifyCentre);
    windowSetFont(before);
    refresh(kButtons);
}

void drawLogo() {
    windowDrawPictureScaledAt(kScienceLogo, kView.x, kView.y, kView.width, kView.height);
    refresh(kView);
}

// ---- the system buttons -----------------------------------------------------------------

void removeSystemButtons() {
    // The buttons have to go while the list they were made from still exists, so this is called
    // before freeSystems.
    if (g_sci.buttonsShown) systemsDeleteButtons(g_sci.systems, g_sci.systemCount);
    if (g_sci.buttonIds) TRACKED_FREE(g_sci.buttonIds);
    g_sci.buttonIds = nullptr;
    g_sci.buttonsShown = 0;
    fillBlack(kButtons);
}

void makeSystemButtons() {
    // Makes the function repeatable: old buttons and ids are released first. If an image check
    // below then fails, buttonsShown stays 0 and periodicRefresh tries again while the ship is in
    // short range.
    removeSystemButtons();
    if (!g_sci.buttons.pixels) return;
    SystemButtonLayout layout{0, 0, 0, 15, kNoHoverImage, kNoHoverImage, 128, 15, 4, g_sci.buttons};
    // One test for both button images, which lie one above the other in the sheet: rows 0 to 14
    // and 15 to 29, each 128 wide.
    if (!systemsImageBlock(&g_sci.buttons, 0, 0, 128, 30)) return;
    const int before = windowGetFont();
    windowSetFont(101);
    systemsCreateSystemButtons(&g_sci.buttonIds, g_sci.systems, g_sci.systemCount, kButtons.x,
                               kButtons.y, &layout, scienceButtonHandler, 37);
    windowSetFont(before);
    g_sci.buttonsShown = 1;
    refresh(kButtons);
}

void freeSystems() {
    if (g_sci.systems) TRACKED_FREE(g_sci.systems);
    g_sci.systems = nullptr;
    g_sci.systemCount = 0;
}

// ---- the celestial target -----------------------------------------------------------------

void drawCelestial(const SpaceObject* object) {
    fillBlack(kView);
    const std::string picture = scienceTargetPictureName(object);
    windowDrawPictureScaledAt(picture.c_str(), kView.x, kView.y, kView.width, kView.height);
    const int before = windowGetFont();
    windowSetFont(101);
    windowPrintRect(windowGetCurrentId(), objmgrGetName(object), 208, 134, 256, 155,
                    color_inverse_map[0x7FFF] | kTextFlagTransparent, kJustifyLeft);
    windowSetFont(before);
    // Restarts the description. The texts are not fetched here because scienceSetTarget stores the
    // new target only after this returns; typeDescription reads it on a later pass.
    g_sci.typingState = 0;
    g_sci.typedChars = 0;
    g_sci.typeTime = host::ticks();
}

// One step of the description, at most every 125 ms: the five lines typed
// one character at a time.
void typeDescription() {
    // Suns and asteroids get a picture and a name but no typed lines; their typingState simply
    // stays at 0.
    if (g_sci.kind != kSciencePlanet && g_sci.kind != kScienceMoon) return;
    if (g_sci.typingState > 5) return;
    const u32 now = host::ticks();
    // The unsigned difference stays right when the tick counter wraps. A late pass still types a
    // single character, since typeTime restarts from now rather than catching up.
    if (now - g_sci.typeTime < kTypeStepMs) return;
    g_sci.typeTime = now;
    if (g_sci.typingState == 0) {
        const char* const* lines = scanBodyLines(static_cast<const SpaceObject*>(g_sci.target));
        // Copied into strings because scanBodyLines returns buffers that its next call overwrites,
        // and the typing goes on over many passes. A missing line becomes empty.
        for (int i = 0; i < 5; ++i) g_sci.lines[i] = lines && lines[i] ? lines[i] : "";
        g_sci.typingState = 1;
        g_sci.typedChars = 0;
    } else {
        const std::string& line = g_sci.lines[g_sci.typingState - 1];
        if (g_sci.typedChars < static_cast<int>(line.size())) {
            ++g_sci.typedChars;
            const std::string shown = line.substr(0, static_cast<size_t>(g_sci.typedChars));
            const int before = windowGetFont();
            windowSetFont(101);
            // The longer prefix is printed over the shorter one at the same spot. Rows run from
            // 231 for state 1 to 279 for state 5, within the view area refreshed below.
            windowPrintRect(windowGetCurrentId(), shown.c_str(), 208, 16, 256,
                            219 + 12 * g_sci.typingState,
                            color_inverse_map[0x7FFF] | kTextFlagTransparent, kJustifyLeft);
            windowSetFont(before);
        }
        if (g_sci.typedChars >= static_cast<int>(line.size())) {
            ++g_sci.typingState;
            g_sci.typedChars = 0;
        }
    }
    refresh(kView);
}

// ---- targets ------------------------------------------------------------------------------

void openMap() {
    sysintOpen(g_sci.observer, kMap.x, kMap.y, kMap.width, kMap.height, nullptr);
    // A freshly opened map is given the current target again, so reopening it for another observer
    // keeps the selection.
    sysintSetSelection(g_sci.target, g_sci.kind);
}

// The target of the ship's target record: a ship, an object with its kind,
// or the ship itself.
void targetOfRecord(void** object, int* kind) {
    const TargetRecord* t = shipGetCurrentTarget(g_sci.player);
    *object = g_sci.player;
    *kind = kScienceShip;
    // The outputs already hold the player's own ship, so no record, a null pointer or a record
    // type that is neither ship nor object all end with it.
    if (!t || !t->pointer) return;
    if (t->type == kTargetShip) {
        *object = t->pointer;
    } else if (t->type == kTargetObject) {
        *object = t->pointer;
        *kind = scienceKindOfType(static_cast<const SpaceObject*>(t->pointer)->type);
    }
}

}  // namespace

// Turns the type number of a space object into the kind used by the screen, 0 for an unlisted
// type. scienceTargetPictureName switches over the same numbers, so a new type needs a case in
// both.
int scienceKindOfType(u32 type) {
    switch (type) {
        case 1:
            return kSciencePlanet;
        case 2:
            return kScienceAsteroid;
        case 3:
            return kScienceMoon;
        case 4:
            return kScienceSun;
        default:
            return 0;
    }
}

// Picks the picture file from the object's type and body data. A null object counts as type 0 and
// gets the logo. The result is a std::string, so the local name buffer is copied out before it
// goes away.
std::string scienceTargetPictureName(const SpaceObject* object) {
    const u32 type = object ? object->type : 0;
    const int bodyType = scanBodyType(object);
    char name[32];
    switch (type) {
        case 1:
        case 3:
            // Planet pictures count from 1 for the first planet type; a
            // body without data, or with a star's type, has none.
            if (bodyType < kFirstPlanetType) return kScienceLogo;
            // kFirstPlanetType itself gives 1, so "sci01plt.gfx"; the next type gives
            // "sci02plt.gfx".
            std::snprintf(name, sizeof name, "sci%02dplt.gfx", bodyType - (kFirstPlanetType - 1));
            return name;
        case 2:
            return "sci01ast.gfx";
        case 4:
            if (bodyType < 0) return kScienceLogo;
            // Star types count from 0 but the files from 1: type 3 is "sci04sun.gfx". The test
            // above keeps -1, a body without data, from becoming number 0.
            std::snprintf(name, sizeof name, "sci%02dsun.gfx", bodyType + 1);
            return name;
        default:
            debug_printf("Unrecognizable type!\n.");
            return kScienceLogo;
    }
}

// Shows a text in the readout for holdMs by pushing the next periodic refresh back. With a hold of
// 2000 at tick 10000, lastRefresh becomes 11000, so the refresh comes at 12000, when 1000 ms have
// passed since it. The following of range by buttons and model waits as well. The text pointer is
// kept, not copied.
void scienceMessage(const char* text, u32 holdMs, float red, float green, float blue) {
    g_sci.message = text;
    const int before = windowGetFont();
    windowSetFont(kStationFont);
    windowSetTextColor(red, green, blue);
    fillBlack(kReadout);
    // A null text leaves the area black for the time of the hold.
    if (text)
        windowPrintRect(windowGetCurrentId(), text, 110, 100, 514, 221,
                        static_cast<u32>(windowGetTextColorIndex()) | kTextFlagTransparent,
                        kJustifyCentre);
    windowResetTextStyle();
    windowSetFont(before);
    refresh(kReadout);
    // The scan text comes back at the first refresh after the hold.
    g_sci.lastRefresh = host::ticks() + holdMs - kRefreshMs;
}

namespace {

void redMessage(int entry) {
    scienceMessage(stringsGet(kGameStrings, entry), kMessageHoldMs, 1, 0, 0);
}

}  // namespace

// Switches the screen to another target and redraws what depends on it. A null object or the
// target already shown changes nothing. It leaves the ship's target record and the map selection
// alone, so callers that need those in step set them themselves.
void scienceSetTarget(void* object, int kind) {
    if (!object || object == g_sci.target) return;
    const u8 colour = engineerInterfaceColour();
    if (kind == kScienceShip) {
        auto* ship = static_cast<ShipRecord*>(object);
        fillBlack(kView);
        ShipResource** list = nullptr;
        int count = 0;
        // Fetched into locals because g_sci must keep the old list until removeSystemButtons has
        // used it; only then is that list freed and the new one stored, with its ownership.
        systemsGetUsableSystems(ship, &list, &count);
        removeSystemButtons();
        freeSystems();
        g_sci.systems = list;
        g_sci.systemCount = count;
        // Three cases follow from the band. Band 3 gives the model with its systems and buttons,
        // band 7 the model without systems and the no-data text, band 10 the no-data text and the
        // logo.
        if (inShortRange(ship, kind)) {
            objintReplaceObject(ship, nullptr, 0, list, count, colour, systemsStatusColor,
                                systemsEmptyCallback, nullptr);
            makeSystemButtons();
            g_sci.visible = 1;
        } else {
            objintReplaceObject(ship, nullptr, 0, nullptr, 0, colour, systemsStatusColor,
                                systemsEmptyCallback, nullptr);
            drawNoDataText();
            g_sci.visible = inSensorRange(ship, kind) ? 1 : 0;
            if (!g_sci.visible) drawLogo();
        }
    } else if (isCelestial(kind)) {
        // Coming from a ship, the object view is first moved to the player's ship without systems,
        // so it no longer works with the list that freeSystems is about to release. Coming from
        // another body it is already there.
        if (g_sci.kind == kScienceShip)
            objintReplaceObject(g_sci.player, nullptr, 0, nullptr, 0, colour, systemsStatusColor,
                                systemsEmptyCallback, nullptr);
        removeSystemButtons();
        freeSystems();
        drawCelestial(static_cast<const SpaceObject*>(object));
    } else {
        debug_printf("Trying to display an object with an recognizable type!!!\n");
    }
    g_sci.target = object;
    g_sci.kind = kind;
    // An index into the old list would pick an unrelated system of the new target. It is cleared
    // before drawScanText, which reads target, kind and selection from g_sci.
    g_sci.selectedSystem = -1;
    drawScanText();
    refresh(kView);
    refresh(kButtons);
    refresh(kReadout);
}

namespace {

// The ship's current target shown after stepping.
void showCurrentTarget() {
    // Expects the ship's target record to have been stepped already and brings screen and map in
    // line with it. With no target the old one stays on show under the message.
    const TargetRecord* t = shipGetCurrentTarget(g_sci.player);
    if (!t || !t->pointer) {
        redMessage(kNoTarget);
        return;
    }
    if (t->type == kTargetShip)
        scienceSetTarget(t->pointer, kScienceShip);
    else if (t->type == kTargetObject)
        scienceSetTarget(t->pointer,
                         scienceKindOfType(static_cast<const SpaceObject*>(t->pointer)->type));
    else
        debug_printf("Error - Unrecognizable target type!\n");
    sysintSetSelection(g_sci.target, g_sci.kind);
}

// Moves the observer one probe on or back. With probes A and B: the first step goes to A and
// remembers it, the second goes to B, and the third arrives at A again, which returns the view to
// the ship and clears the memory, so a further step begins a new round.
void stepProbe(bool forward) {
    ShipRecord* next = forward ? shipNextProbe(g_sci.player, g_sci.probe)
                               : shipPrevProbe(g_sci.player, g_sci.probe);
    // The observer and the map stay as they were when there is no probe to step to.
    if (!next) {
        redMessage(kNoProbeOut);
        return;
    }
    // Coming round to the first probe reached brings the map back to the
    // ship.
    if (!g_sci.firstProbe) {
        g_sci.firstProbe = next;
    } else if (next == g_sci.firstProbe) {
        next = nullptr;
        g_sci.firstProbe = nullptr;
    }
    g_sci.probe = next;
    g_sci.observer = next ? next : g_sci.player;
    // The map is opened for one observer, so it is closed and opened again, after g_sci.observer
    // has been changed.
    sysintClose();
    openMap();
    g_sci.selectedSystem = -1;
    redMessage(g_sci.observer == g_sci.player ? kMapFromShip : kMapFromProbe);
}

// Treats the three range buttons as a radio group. The bit that is set names the old range; it is
// exchanged for the new one and the old button is released. Pressing the range already in force
// matches no branch and changes nothing. The new flags reach the map through sysintSetView on the
// next pass.
void pressRange(i32 code) {
    u32& f = g_sci.mapFlags;
    switch (code) {
        case kScienceShortRange:
            if (f & kLongRangeBit) {
                f = (f & ~kLongRangeBit) | kShortRangeBit;
                setButtonState("LongRange", 0, kButtonStatePost);
            } else if (f & kSystemRangeBit) {
                // Coming from the long range kDropLines is already as it should be, so it is added
                // only on the way out of the system range.
                f = (f & ~kSystemRangeBit) | kShortRangeBit | kDropLines;
                setButtonState("SystemRange", 0, kButtonStatePost);
            }
            break;
        case kScienceLongRange:
            if (f & kShortRangeBit) {
                f = (f & ~kShortRangeBit) | kLongRangeBit;
                setButtonState("ShortRange", 0, kButtonStatePost);
            } else if (f & kSystemRangeBit) {
                f = (f & ~kSystemRangeBit) | kLongRangeBit | kDropLines;
                setButtonState("SystemRange", 0, kButtonStatePost);
            }
            break;
        case kScienceSystemRange:
            if (f & kLongRangeBit) {
                f = (f & ~(kLongRangeBit | kDropLines)) | kSystemRangeBit;
                setButtonState("LongRange", 0, kButtonStatePost);
            } else if (f & kShortRangeBit) {
                f = (f & ~(kShortRangeBit | kDropLines)) | kSystemRangeBit;
                setButtonState("ShortRange", 0, kButtonStatePost);
            }
            break;
        default:
            break;
    }
}

void released(i32 code) {
    switch (code) {
        case kScienceNextTarget:
        case kSciencePrevTarget:
            if (code == kScienceNextTarget)
                shipTargetNext(g_sci.player);
            else
                shipTargetPrev(g_sci.player);
            showCurrentTarget();
            break;
        case kScienceScanTarget:
            // Without a target the scan stops here, before the sensors are used or the scan
            // handler is called.
            if (!shipGetCurrentTarget(g_sci.player)) {
                redMessage(kScanNoTarget);
                break;
            }
            redMessage(kScanning);
            // Both the sensors and their use function may be absent; the scan handler below is
            // called either way.
            if (ShipResource* sensors = g_sci.player->sensors; sensors && sensors->use)
                sensors->use(sensors);
            shipCallScanHandler(g_sci.player);
            break;
        case kScienceLaunchProbe:
            // A probe system and a torpedo left are tested before the target, so a ship lacking
            // both gets the no-probes message.
            if (g_sci.player->probe && g_sci.player->torpedoes > 0) {
                if (!shipGetCurrentTarget(g_sci.player)) {
                    redMessage(kLaunchNoTarget);
                } else {
                    redMessage(kLaunching);
                    shipUseProbe(g_sci.player);
                }
            } else {
                redMessage(kNoProbes);
            }
            break;
        case kScienceNextProbe:
        case kSciencePrevProbe:
            stepProbe(code == kScienceNextProbe);
            break;
        case kScienceGotoLibrary: {
            SystemsState& s = systemsState();
            s.systemsLeaveFlag = 0;
            s.systemsLibraryMode = 1;
            // Only flags are set here: the main loop finishes its pass, sees the exit flag and
            // tears the screen down.
            s.systemsScreenExitFlag = 1;
            break;
        }
        default:
            break;
    }
}

// ---- building and tearing down -----------------------------------------------------------

void makePanButtons() {
    systemsLoadImage("guide.gfx", &g_sci.guide);
    // Without the sheet no pan button is added, and tearDownScreen tests the same pixels before
    // deleting them.
    if (!g_sci.guide.pixels) return;
    for (const PanButton& b : kPanButtons) {
        windowAddButton(b.name, systemsScaleX(b.x), systemsScaleY(b.y), systemsScaleX(b.width),
                        systemsScaleY(b.height), 32);
        windowSetButtonImages(
            b.name, systemsImageBlock(&g_sci.guide, b.firstX, b.firstY, b.imageWidth, b.height),
            systemsImageBlock(&g_sci.guide, b.secondX, b.secondY, b.imageWidth, b.height), nullptr,
            b.imageWidth, b.height, g_sci.guide.pitch);
        windowSetButtonCallback(b.name, b.map ? systemsMapPanZoom : systemsObjectPanZoom, b.code);
    }
}

void scienceCreateButtons() {
    // The sheet stays loaded for the life of the screen because makeSystemButtons cuts its images
    // from it too. If it fails to load, the screen runs without fixed buttons and without system
    // buttons.
    systemsLoadImage("scibtns.gfx", &g_sci.buttons);
    if (!g_sci.buttons.pixels) return;
    // Captions are drawn in black and transparently, so the button image shows around the letters;
    // the style is reset once the loop is done.
    windowSetTextFlags(kTextFlagTransparent);
    windowSetTextColor(0.0f, 0.0f, 0.0f);
    for (const ScienceButton& b : kScienceButtons) {
        windowAddButton(b.name, b.x, b.y, b.width, b.height, b.flags);
        windowSetButtonImages(
            b.name, systemsImageBlock(&g_sci.buttons, b.firstX, b.firstY, b.width, b.height),
            systemsImageBlock(&g_sci.buttons, b.secondX, b.secondY, b.width, b.height), nullptr,
            b.width, b.height, g_sci.buttons.pitch);
        windowSetButtonCallback(b.name, scienceButtonHandler, b.code);
        const char* text = stringsGet(kGameStrings, b.text);
        if (b.code == kScienceGotoLibrary) {
            windowSetFont(102);
            windowDrawButtonText(b.name, text, 13, -6, 13, -6);
        } else if (b.code >= kScienceShortRange) {
            windowSetFont(101);
            windowDrawButtonText(b.name, text, 1, 3, 1, 3);
        } else {
            windowSetFont(102);
            windowDrawButtonText(b.name, text, 0, 2, 0, 2);
        }
    }
    windowResetTextStyle();
}

void drawScienceLabels() {
    struct Label {
        int entry, x, y, width, height, justification, font;
        float r, g, b;
    };
    // Colour parts are given as fractions of 1, hence the division of the byte values by 255.
    constexpr float k1r = 45.0f / 255, k1g = 105.0f / 255, k1b = 218.0f / 255;
    constexpr float k2r = 82.0f / 255, k2g = 115.0f / 255, k2b = 231.0f / 255;
    constexpr Label kLabels[] = {
        {31, 281, 122, 160, 24, kJustifyCentre, 104, k1r, k1g, k1b},
        {37, 508, 111, 118, 17, kJustifyCentre, 102, k1r, k1g, k1b},
        {38, 508, 163, 118, 17, kJustifyCentre, 102, k1r, k1g, k1b},
        {679, 23, 281, 60, 20, kJustifyLeft, 101, k2r, k2g, k2b},
    };
    windowSetTextFlags(kTextFlagTransparent);
    for (const Label& l : kLabels) {
        windowSetTextColor(l.r, l.g, l.b);
        windowSetFont(l.font);
        if (const char* text = stringsGet(kGameStrings, l.entry))
            windowPrint(text, l.x, l.y, l.width, l.height, l.justification);
    }
    windowResetTextStyle();
}

// Called when any ship goes, so that g_sci keeps no pointer to it. The observer is put right
// before the target, because scienceSetTarget measures the distance from the observer. The
// player's own ship is left out of both replacements, as it is the fallback itself.
void shipDeleted(ShipRecord* ship) {
    if (!ship || !g_sci.up) return;
    // A probe that goes takes the map back to the ship.
    if (ship == g_sci.firstProbe) g_sci.firstProbe = nullptr;
    if (ship == g_sci.observer && ship != g_sci.player) {
        g_sci.probe = nullptr;
        g_sci.observer = g_sci.player;
        sysintClose();
        openMap();
    } else if (ship == g_sci.probe) {
        g_sci.probe = nullptr;
    }
    if (ship == targetShip() && ship != g_sci.player) scienceSetTarget(g_sci.player, kScienceShip);
}

void objectDeleted(SpaceObject* object) {
    if (!object || !g_sci.up) return;
    // Ships are handled by shipDeleted; here only a celestial target can be the object that goes.
    if (isCelestial(g_sci.kind) && g_sci.target == object)
        scienceSetTarget(g_sci.player, kScienceShip);
}

void buildScreen(ShipRecord* ship) {
    shipGameHooks().setStationView(nullptr);  // the space view closes
    viewSetCurrent(nullptr);
    windowDeleteRegion(nullptr);
    // Balanced by the pop in tearDownScreen, which is left out when the station screens are being
    // aborted.
    color_push_palette();
    u8 palette[kPaletteBytes];
    if (windowDisplayRawPicture("science.gfx"))
        systemsTakePicturePalette(palette);
    else
        windowFill(0.0f, 0.0f, 0.0f);

    g_sci = ScienceModule{};
    g_sci.player = g_sci.observer = ship;
    g_sci.up = true;

    makePanButtons();
    scienceCreateButtons();
    drawScienceLabels();
    systemsAddLeaveRegion();
    const int window = windowGetCurrentId();
    for (int i = 0; i < kAnimationCount; ++i) {
        const ScreenArea& a = kAnimations[i].area;
        g_sci.animations[i] =
            createFlicBuffer(window, kAnimations[i].name, a.x, a.y, a.width, a.height);
    }

    // The first target.
    void* object = nullptr;
    int kind = 0;
    targetOfRecord(&object, &kind);
    if (!isCelestial(kind)) kind = kScienceShip;
    g_sci.target = object;
    g_sci.kind = kind;
    const u8 colour = engineerInterfaceColour();
    if (kind == kScienceShip) {
        auto* target = static_cast<ShipRecord*>(object);
        systemsGetUsableSystems(target, &g_sci.systems, &g_sci.systemCount);
        // Decides as scienceSetTarget does, but that function cannot be used yet: it replaces the
        // object in a view that objintOpen has still to open.
        if (inShortRange(target, kind)) {
            makeSystemButtons();
            g_sci.visible = 1;
        } else {
            drawNoDataText();
            g_sci.visible = inSensorRange(target, kind) ? 1 : 0;
        }
        g_sci.mapFlags = kScienceMapFlags;
        objintOpen(target, g_sci.systems, g_sci.systemCount, kView.x, kView.y, kView.width,
                   kView.height, colour, systemsStatusColor, systemsEmptyCallback, nullptr);
    } else {
        g_sci.mapFlags = kScienceMapFlags;
        // For a celestial target the object view is still opened, on the player's ship without
        // systems, so that a later switch to a ship can use objintReplaceObject.
        objintOpen(ship, nullptr, 0, kView.x, kView.y, kView.width, kView.height, colour,
                   systemsStatusColor, systemsEmptyCallback, nullptr);
        drawCelestial(static_cast<const SpaceObject*>(object));
    }
    drawScanText();
    openMap();
    // Drawn last because the object view was opened over the same area.
    if (kind == kScienceShip && !g_sci.visible) drawLogo();

    // The window is painted while the palette is black and the real palette set afterwards, so the
    // finished screen appears at once.
    color_set_black_palette();
    mouse_show();
    mouseLoad("default.mdf");
    windowRefresh();
    toolkitFrontendHooks().showInfobar();
    color_set_palette(color_table_palette);
    setButtonState("ShortRange", 1, kButtonStatePost);
    g_sci.lastRefresh = host::ticks();
    SystemsState& s = systemsState();
    // Has to be cleared before the main loop, which would otherwise end at once on the flag left
    // by an earlier exit.
    s.systemsScreenExitFlag = 0;
    s.stationButtonSelection = -1;
    s.stationSelection = -1;
    // Registered once g_sci is complete, since the callbacks may reopen the map and change the
    // target.
    shipDeleteCallback(shipDeleted);
    objmgrDeleteCallback(objectDeleted);
}

// The camera paths of the listed systems back to their first frame.
void rewindPaths() { systemsRewindPaths(g_sci.systems, g_sci.systemCount); }

void tearDownScreen() {
    // The callbacks go first, so a deletion during the rest of the work no longer reaches the
    // screen.
    shipRemoveDeleteCallback(shipDeleted);
    objmgrRemoveDeleteCallback(objectDeleted);
    windowDeleteRegion("leaveStation");
    win_register_remove_window(windowGetCurrentId());
    // This, objintClose and the removal of the buttons all read the system list, so freeSystems
    // comes after them.
    rewindPaths();
    objintClose(g_sci.systems, g_sci.systemCount);
    sysintClose();
    if (g_sci.guide.pixels) {
        for (const PanButton& b : kPanButtons) windowDeleteButton(b.name);
        systemsFreeImage(&g_sci.guide);
    }
    if (g_sci.buttons.pixels) {
        for (const ScienceButton& b : kScienceButtons) windowDeleteButton(b.name);
        if (g_sci.buttonsShown)
            systemsDeleteSystemButtons(g_sci.systems, g_sci.buttonIds, g_sci.systemCount);
        systemsFreeImage(&g_sci.buttons);
    }
    if (g_sci.buttonIds) TRACKED_FREE(g_sci.buttonIds);
    g_sci.buttonIds = nullptr;
    g_sci.buttonsShown = 0;
    freeSystems();
    for (DisplayBuffer*& a : g_sci.animations) destroyDisplayBuffer(&a);
    color_set_black_palette();
    if (!systemsState().systemsAbortFlag) color_pop_palette();
    g_sci.up = false;
}

// ---- each pass ----------------------------------------------------------------------------

void stepView() {
    SystemsState& s = systemsState();
    ShipRecord* ship = targetShip();
    // With the logo on show there is no model to pick from, so the selection is left alone.
    if (ship && g_sci.visible) {
        // The systems can be picked on the model only while their buttons are shown; otherwise it
        // is called with an empty list.
        const int state = g_sci.buttonsShown ? objintPickResource(g_sci.systems, g_sci.systemCount,
                                                                  &s.stationSelection)
                                             : objintPickResource(nullptr, 0, &s.stationSelection);
        const bool dragging = state == kObjintDrag || state == kObjintRelease;
        // A system newly picked on the model takes over the lit button and the readout. A press on
        // a system button sets both selections to the same index, so it is not handled again here.
        if (!dragging && s.stationSelection != -1 &&
            s.stationSelection != s.stationButtonSelection) {
            setSystemButton(s.stationButtonSelection, 0, kButtonStatePost);
            setSystemButton(s.stationSelection, 1, kButtonStateQuiet);
            s.stationButtonSelection = g_sci.selectedSystem = s.stationSelection;
            drawScanText();
            refresh(kReadout);
        } else if (dragging && s.stationButtonSelection != -1) {
            setSystemButton(s.stationButtonSelection, 0, kButtonStatePost);
            s.stationButtonSelection = g_sci.selectedSystem = -1;
            drawScanText();
            refresh(kReadout);
        }
    }
    typeDescription();
}

void stepMap() {
    // Runs the map for this pass with the current observer and range flags; the rest is for a pass
    // on which something was picked.
    if (sysintSetView(g_sci.observer, g_sci.mapFlags) != kMapPicked) return;
    void* object = nullptr;
    int kind = 0;
    sysintGetSelection(&object, &kind);
    if (!object || object == g_sci.target) return;
    if (isCelestial(kind)) {
        scienceSetTarget(object, kind);
        // The ship's target record must follow, or the main loop, finding no current target, would
        // put the screen back on the player's ship.
        shipSetCurrentTarget(g_sci.player, object, kTargetObject);
    } else if (kind == kScienceShip) {
        scienceSetTarget(object, kind);
        // The player's own ship is no target for itself, so picking it clears the record; the main
        // loop accepts this because the shown target is then the player.
        shipSetCurrentTarget(g_sci.player, object == g_sci.player ? nullptr : object,
                             object == g_sci.player ? 0 : kTargetShip);
    }
}

// At most once a second: the system buttons and the model follow the
// target's distance, and the scan text is drawn again.
void periodicRefresh() {
    const u32 now = host::ticks();
    const i32 since = static_cast<i32>(now - g_sci.lastRefresh);
    if (since < static_cast<i32>(kRefreshMs)) return;  // also when the clock went back
    g_sci.lastRefresh = now;
    if (ShipRecord* ship = targetShip()) {
        // Buttons and model follow two separate limits. A ship moving off from band 4 to band 5
        // loses its buttons but keeps its model until band 9, where the logo takes over.
        const bool shortRange = inShortRange(ship, kScienceShip);
        if (!g_sci.buttonsShown && shortRange) {
            makeSystemButtons();
        } else if (g_sci.buttonsShown && !shortRange) {
            removeSystemButtons();
            drawNoDataText();
        }
        const bool sensed = inSensorRange(ship, kScienceShip);
        if (sensed && !g_sci.visible) {
            // Clears the logo before the model is shown again.
            fillBlack(kView);
            g_sci.visible = 1;
        } else if (!sensed && g_sci.visible) {
            drawLogo();
            g_sci.visible = 0;
        }
    }
    drawScanText();
    refresh(kReadout);
}

}  // namespace

// Takes the events of the fixed and of the system buttons. Map ranges and system choices act on
// the press, the other actions on the release, so a press of those is ignored.
void scienceButtonHandler(i32 code, int event) {
    if (!g_sci.up) return;
    if (event == kButtonStateRelease) {
        released(code);
        return;
    }
    if (event != kButtonStatePress) return;
    if (code == kScienceShortRange || code == kScienceLongRange || code == kScienceSystemRange) {
        pressRange(code);
        return;
    }
    if (code >= kScienceNextTarget && code <= kScienceGotoLibrary) return;
    SystemsState& s = systemsState();
    // A code that gets this far is the index of a system button. Setting all three values together
    // keeps stepView from seeing a change of its own.
    s.stationSelection = s.stationButtonSelection = g_sci.selectedSystem = code;
    drawScanText();
    refresh(kReadout);
}

// Holds control until the player leaves the station. An abort found by systemsCheckEscape ends the
// loop before the rest of the pass, and the teardown runs in both cases.
void scienceInterface(ShipRecord* ship, ShipSystem* /*system*/) {
    SystemsState& s = systemsState();
    buildScreen(ship);
    while (!s.systemsScreenExitFlag) {
        const int key = systemsCheckEscape();
        if (s.systemsAbortFlag) break;
        // Covers a target record that was emptied outside this screen: the display falls back to
        // the player's ship.
        if (g_sci.target != g_sci.player && !shipGetCurrentTarget(g_sci.player))
            scienceSetTarget(g_sci.player, kScienceShip);
        stepView();
        stepMap();
        if (key == '[') released(kScienceNextTarget);
        if (key == ']') released(kSciencePrevTarget);
        periodicRefresh();
    }
    tearDownScreen();
}

// A copy of the state for callers outside; the pointers in it are borrowed and hold good only as
// long as the screen keeps them.
ScienceView scienceView() {
    return {g_sci.target,         g_sci.kind,        g_sci.observer,     g_sci.probe,
            g_sci.mapFlags,       g_sci.visible,     g_sci.buttonsShown, g_sci.systemCount,
            g_sci.selectedSystem, g_sci.typingState, g_sci.typedChars,   g_sci.message};
}

void scienceReset() {
    // Unregistered first, so a later deletion does not call into the emptied module.
    shipRemoveDeleteCallback(shipDeleted);
    objmgrRemoveDeleteCallback(objectDeleted);
    systemsFreeImage(&g_sci.guide);
    systemsFreeImage(&g_sci.buttons);
    if (g_sci.buttonIds) TRACKED_FREE(g_sci.buttonIds);
    freeSystems();
    g_sci = ScienceModule{};
}
