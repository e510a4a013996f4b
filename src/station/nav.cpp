/*
 * Runs the navigation screen, where a map, a typed destination list and a warp slider set a ship's
 * course, and starts the warp once the screen has closed. navInterface hands set-up, loop pass and
 * tear-down to systemsRunStation, and they share the one g_nav record. A choice on the map or in
 * the list reaches navShowSelection, which fills the selection panel; plotting passes the map's
 * selection through navSetCourse to the map, the ship and the course panel. Engaging marks a
 * request and ends the screen, and tear-down turns the mark into a timed event that outlives the
 * visit.
 */
#include "station/nav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/view.h"
#include "host/clock.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/ui/wm.h"
#include "shell/event.h"
#include "shell/pcx.h"
#include "ship/bridge/dispbuf.h"
#include "ship/control/control.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/effects/warp.h"
#include "ship/hooks.h"
#include "space/world/galaxy.h"
#include "space/world/starsys.h"
#include "station/scan.h"
#include "station/sysint.h"
#include "station/systems.h"
#include "toolkit/mousemgr.h"
#include "toolkit/scrolllist.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"
#include "toolkit/winoutput.h"
#include "toolkit/winregion.h"
#include "toolkit/wintext.h"

namespace {

constexpr u32 kListDelay = 2000;  // ms before a typed choice is taken
constexpr u32 kReadoutPeriod = 1000;
constexpr int kTab = 9, kEnter = 13;
constexpr int kPanelFont = 8;
constexpr u32 kButtonFlags = 32;
// The map.
constexpr int kMapX = 34, kMapY = 78, kMapWidth = 318, kMapHeight = 242;
constexpr int kBorderX = 28, kBorderY = 54;
// The panels.
constexpr int kPanelWidth = 86, kPanelHeight = 141;
constexpr int kLocationX = 500, kLocationY = 105;
constexpr int kCourseX = 500, kCourseY = 289;
constexpr int kSelectionX = 107, kSelectionY = 369, kSelectionWidth = 174, kSelectionHeight = 56;
// The destination list's line.
constexpr int kDestListX = 104, kDestListY = 352, kDestListWidth = 182, kDestListHeight = 10;
// The warp slider: its saved strip, the slide and the knobs.
constexpr int kStripX = 356, kStripY = 65, kStripWidth = 39, kStripHeight = 282;
constexpr int kSlideX = 368, kSlideY = 83, kSlideWidth = 13, kSlideHeight = 265;
constexpr int kWarpKnobWidth = 35;
// With this offset the knob's 14 rows end on the row its factor maps to, so it sits above that
// row, while the requested knob's offset of -8 puts its 15 rows around the row. At equal factors
// the maximum knob's top is therefore 5 pixels higher and stays visible behind the other.
constexpr int kMaxKnobHeight = 14, kMaxKnobOffset = -13;
// The requested knob's image lies directly below the maximum knob's in the same picture, so its
// first row equals kMaxKnobHeight.
constexpr int kRequestedKnobY = 14, kRequestedKnobHeight = 15, kRequestedKnobOffset = -8;
constexpr float kSlideFactor = 9.9f;
constexpr float kSlideScale = 0.10101011f;  // 1 / 9.9
// Shown as the ship's speed when there is no ship or it has no warp resource.
constexpr float kDefaultWarp = 5.0f;

// Strings.
constexpr int kTextCaption = 287, kTextSelection = 288, kTextCourse = 289, kTextLocation = 290;
constexpr int kTextNoCourse = 291, kTextDistance = 293, kTextUnitWide = 294, kTextUnit = 295;
constexpr int kTextWarp = 286, kTextPlot = 283, kTextEngage = 284, kTextWarpButton = 285;

// A warp waiting for the station to be left: the timed event owns it.
struct PendingLaunch {
    // Not owned: navShipDeleted drops the launch if this ship is deleted first.
    ShipRecord* ship;
    // A copy of the requested factor, so entering the screen again before the event runs cannot
    // change it.
    float factor;
};

// The state of one visit, plus the launch fields at the end, which stay in use after tear-down.
// The initial values matter, because navReset returns to them by assigning a fresh record.
struct NavModule {
    ShipRecord* ship = nullptr;
    // Holds the map level and what it shows; the zoom buttons change it, and the next navPass
    // hands it to sysintSetView.
    u32 mapFlags = kNavSectorFlags;
    // The course.
    bool courseSet = false;
    // Each coordinate is kept in 0 to 15 by the mask in navSetCourse. The values remain after a
    // course is cleared, so courseSet decides whether they count.
    i32 courseSector[3] = {0, 0, 0};
    i32 courseSystem[3] = {0, 0, 0};
    int coursePlanet = -1;
    // The selection panel.
    bool selectionShown = false;
    // Meaningful while selectionShown is set; hiding the panel leaves the old values here.
    i32 selectionSector[3] = {0, 0, 0};
    i32 selectionSystem[3] = {0, 0, 0};
    // Set by the Engage button and consumed by tearDownNav, which schedules the launch unless the
    // station was aborted.
    bool engagePending = false;
    // The factor as read back from the ship, not the raw slider position.
    float requested = 0.0f;
    // The slider.
    u8* strip = nullptr;  // kStripWidth x kStripHeight
    StationImage knobs;
    bool dragging = false;
    // Set by a press anywhere in the window, which keeps a press made elsewhere from turning into
    // a drag when the pointer later crosses the slide.
    bool mouseWasDown = false;
    int panStep = kPanStart;
    // The destination list.
    ListDevice* list = nullptr;
    // Comes from spaceGetSystemList and goes back to spaceFreeSystemList together with nameCount.
    // The list is given this array, so the list is destroyed first.
    char** names = nullptr;
    int nameCount = 0;
    // Pictures.
    StationImage guide, buttons, border, borderArmed;
    DisplayBuffer* icon = nullptr;
    u8 palette[kPaletteBytes] = {};
    int savedFont = 0;
    // The index selected again in every pass after the map has run, so that drawing lands in the
    // station's window.
    int window = -1;
    u32 lastReadout = 0;
    // The launch after leaving.
    PendingLaunch* pending = nullptr;
    EventHandle launchEvent = kNoEvent;
    // True while navShipDeleted is registered, so that it is removed once and not when it was
    // never added.
    bool deleteCallback = false;
};

// The callbacks receive just a code or an index, so they reach the screen's state through this one
// instance.
NavModule g_nav;

// ---- drawing ------------------------------------------------------------------------------

// One line of a panel in font 8, (0, 26, 0): centred in the width
// (layout 1) or from x (layout 2).
void panelLine(const char* line, int x, int y, int width, int layout,
               int colour = colorRgb15(0, 26, 0), u32 flags = kTextFlagTransparent) {
    // The font is selected before the height is read, because the height gives the bottom of the
    // line's box.
    const FontScope font(kPanelFont);
    const int h = text_height ? text_height() : 0;
    // The 15-bit colour is turned into a palette index and combined with the flags in one
    // argument. The text is drawn transparent, so callers clear the old line first or both would
    // show.
    windowDrawTextLine(windowGetCurrentId(), line, static_cast<int>(std::strlen(line)), width,
                       y + h, x, y, flags | color_rgb15_to_index(colour),
                       layout == 1 ? kJustifyCentre : kJustifyLeft);
}

int lineY(int y, int n) { return y + n * (textFontHeight(kPanelFont) + 1); }

void navDrawSystemInfo(const char* title, const i32* quadrant, const i32* sector, const i32* system,
                       int x, int y, int w, int h, int layout) {
    windowFillRect(x, y, w, h, 0.0f, 0.0f, 0.0f);
    u32 kind = 0;
    const char* name = spaceGetSystemName(quadrant, sector, system, &kind);
    char location[64];
    std::snprintf(location, sizeof location, "<%d,%d,%d>:<%d,%d,%d>", sector[0], sector[1],
                  sector[2], system[0], system[1], system[2]);
    if (title) panelLine(title, x, lineY(y, 0), w, layout);
    panelLine(name ? name : "", x, lineY(y, 1), w, layout);
    panelLine(location, x, lineY(y, 2), w, layout);
}

// Takes the ship's direct warp pointer, then a search by name, then the default. The figure is the
// factor stored in the resource, which is a different source from g_nav.requested.
float warpSpeed(ShipRecord* ship) {
    ShipResource* warp = ship ? ship->warp : nullptr;
    if (!warp && ship) warp = shipFindResource(ship, "Warp");
    return warp ? warp->warpFactor : kDefaultWarp;
}

void navDrawWarpInfo(const i32* fromQuadrant, const i32* fromSector, const i32* fromSystem,
                     const i32* toQuadrant, const i32* toSector, const i32* toSystem, int x, int y,
                     int w, int h, int layout) {
    const float distance =
        navDistance(fromQuadrant, fromSector, fromSystem, toQuadrant, toSector, toSystem);
    const float speed = warpSpeed(g_nav.ship);
    char line[96];
    const int first = layout == 1 ? 4 : 3;
    const int top = lineY(y, first);
    // The clearing starts below the coordinates and is skipped when the font is so tall that no
    // room is left, as the height would then be zero or negative.
    if (top < y + h) windowFillRect(x, top, w, y + h - top, 0.0f, 0.0f, 0.0f);
    if (layout == 1) {
        panelLine(gameText(kTextDistance), x, lineY(y, 5), w, 1);
        std::snprintf(line, sizeof line, "%.2f %s", distance, gameText(kTextUnitWide));
        panelLine(line, x, lineY(y, 6), w, 1);
        std::snprintf(line, sizeof line, "%s %.1f", gameText(kTextWarp), speed);
        panelLine(line, x, lineY(y, 8), w, 1);
    } else {
        std::snprintf(line, sizeof line, "%s: %.2f %s", gameText(kTextDistance), distance,
                      gameText(kTextUnit));
        panelLine(line, x, lineY(y, 3), w, 2);
        std::snprintf(line, sizeof line, "%s %.1f ", gameText(kTextWarp), speed);
        panelLine(line, x, lineY(y, 4), w, 2);
    }
}

// Gives an all-zero location when there is no ship, so callers can use the result without a null
// check. Otherwise it points into the ship's own record and follows its movement.
const GalaxyLocation* shipLocation() {
    static const GalaxyLocation kNone{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    return g_nav.ship ? &g_nav.ship->location : &kNone;
}

void navDrawCourseInfo() {
    // Courses are stored without a quadrant, so the target's quadrant is zero here, while the
    // ship's side of the distance uses its real one.
    const i32 quadrant[3] = {0, 0, 0};
    if (g_nav.courseSet) {
        navDrawSystemInfo(gameText(kTextCourse), quadrant, g_nav.courseSector, g_nav.courseSystem,
                          kCourseX, kCourseY, kPanelWidth, kPanelHeight, 1);
        const GalaxyLocation* l = shipLocation();
        navDrawWarpInfo(l->quadrant, l->sector, l->system, quadrant, g_nav.courseSector,
                        g_nav.courseSystem, kCourseX, kCourseY, kPanelWidth, kPanelHeight, 1);
    } else {
        // The last course's lines go first.
        windowFillRect(kCourseX, kCourseY, kPanelWidth, kPanelHeight, 0.0f, 0.0f, 0.0f);
        panelLine(gameText(kTextNoCourse), kCourseX, kCourseY, kPanelWidth, 1, colorRgb15(0, 25, 0),
                  0x3000000);
    }
    windowRefreshRect(kCourseX, kCourseY, kCourseX + kPanelWidth, kCourseY + kPanelHeight);
}

void navDrawSelectionInfo() {
    const i32 quadrant[3] = {0, 0, 0};
    if (g_nav.selectionShown) {
        navDrawSystemInfo(gameText(kTextSelection), quadrant, g_nav.selectionSector,
                          g_nav.selectionSystem, kSelectionX, kSelectionY, kSelectionWidth,
                          kSelectionHeight, 2);
        const GalaxyLocation* l = shipLocation();
        navDrawWarpInfo(l->quadrant, l->sector, l->system, quadrant, g_nav.selectionSector,
                        g_nav.selectionSystem, kSelectionX, kSelectionY, kSelectionWidth,
                        kSelectionHeight, 2);
    } else {
        windowFillRect(kSelectionX, kSelectionY, kSelectionWidth, kSelectionHeight, 0.0f, 0.0f,
                       0.0f);
    }
    windowRefreshRect(kSelectionX, kSelectionY, kSelectionX + kSelectionWidth,
                      kSelectionY + kSelectionHeight);
}

void drawLocationPanel() {
    const GalaxyLocation* l = shipLocation();
    navDrawSystemInfo(gameText(kTextLocation), l->quadrant, l->sector, l->system, kLocationX,
                      kLocationY, kPanelWidth, kPanelHeight, 1);
    windowRefreshRect(kLocationX, kLocationY, kLocationX + kPanelWidth, kLocationY + kPanelHeight);
}

// ---- the warp slider ---------------------------------------------------------------------

void saveStrip() {
    // Keeps the background under the knobs, so navDrawSlider can erase them by copying it back. It
    // must run after the picture is drawn and before the first knob, or a knob would become part
    // of the background.
    const u8* window = windowGetBuffer();
    const int pitch = windowGetWidth();
    // The copy reads up to column 395 and row 347, so a smaller window would be read past its end.
    // The strip then stays null, which navDrawSlider checks.
    if (!window || windowGetHeight() < kStripY + kStripHeight || pitch < kStripX + kStripWidth)
        return;
    g_nav.strip = static_cast<u8*>(TRACKED_MALLOC(kStripWidth * kStripHeight));
    for (int row = 0; row < kStripHeight; ++row)
        std::memcpy(g_nav.strip + row * kStripWidth,
                    window + static_cast<size_t>(kStripY + row) * pitch + kStripX, kStripWidth);
}

void drawKnob(int imageY, int height, float factor, int offset) {
    const u8* pixels = systemsImagePixel(&g_nav.knobs, 0, imageY);
    // A picture that failed to load or is too small for this knob leaves it undrawn instead of
    // reading past the pixels.
    if (!pixels || g_nav.knobs.width < kWarpKnobWidth || g_nav.knobs.height < imageY + height)
        return;
    // Centres the knob on the slide: 368 + 6 - 17 = 357, so its 35 columns lie within the saved
    // strip, which spans columns 356 to 394.
    const int x = kSlideX + kSlideWidth / 2 - kWarpKnobWidth / 2;
    windowBlitTransparentAt(pixels, g_nav.knobs.pitch, height, x, navSliderKnobTop(factor, offset),
                            kWarpKnobWidth, height);
}

// Restores the background, then draws both knobs. The requested knob comes second so that it lies
// on top where they overlap. The panels are redrawn too, because they show the warp factor, which
// a drag changes.
void navDrawSlider() {
    if (g_nav.strip)
        windowBlitAt(g_nav.strip, kStripWidth, kStripHeight, kStripX, kStripY, kStripWidth,
                     kStripHeight);
    drawKnob(0, kMaxKnobHeight, warpGetMaxFactor(g_nav.ship), kMaxKnobOffset);
    drawKnob(kRequestedKnobY, kRequestedKnobHeight, g_nav.requested, kRequestedKnobOffset);
    windowRefreshRect(kStripX, kStripY, kStripX + kStripWidth, kStripY + kStripHeight);
    navDrawSelectionInfo();
    navDrawCourseInfo();
}

// Follows the mouse once per pass. A drag begins with a press on the slide and lasts until
// release, even when the pointer leaves the slide, since navSliderFactor clamps the height.
void navSliderMouse() {
    const bool down = (mouse_get_buttons() & (kMouseLeftPress | kMouseLeftHeld)) != 0;
    if (!down) {
        g_nav.dragging = false;
        g_nav.mouseWasDown = false;
        return;
    }
    int mx = 0, my = 0;
    mouse_get_position(&mx, &my);
    Rect r;
    // The mouse position is relative to the screen and the slide's constants to the window, so the
    // window's corner is subtracted when its rectangle can be read.
    if (wm_get_rect(windowGetCurrentId(), &r) == 0) {
        mx -= r.left;
        my -= r.top;
    }
    const int x = mx - kSlideX, y = my - kSlideY;
    // A drag starts only with the press on the slide.
    if (!g_nav.mouseWasDown && x >= 0 && x < kSlideWidth && y >= 0 && y < kSlideHeight)
        g_nav.dragging = true;
    g_nav.mouseWasDown = true;
    if (!g_nav.dragging || !g_nav.ship) return;
    // Limits the drag to what the ship can do now: with a maximum of 6.0, a pointer at the top,
    // worth about 9.86, gives 6.0.
    const float factor = std::min(navSliderFactor(y), warpGetMaxFactor(g_nav.ship));
    warpSetFactor(g_nav.ship, factor);
    // Read back after setting, so the knob and a later launch use the factor the ship reports.
    g_nav.requested = shipGetWarpFactor(g_nav.ship);
    navDrawSlider();
}

// ---- the destination list ----------------------------------------------------------------

void clearListLine() {
    windowFillRect(kDestListX, kDestListY, kDestListWidth, kDestListHeight, 0.0f, 0.0f, 0.0f);
    windowRefreshRect(kDestListX, kDestListY, kDestListX + kDestListWidth,
                      kDestListY + kDestListHeight);
}

void drawListName(int index) {
    if (index < 0 || index >= g_nav.nameCount || !g_nav.names[index]) return;
    panelLine(g_nav.names[index], kDestListX, kDestListY, kDestListWidth, 2, colorRgb15(0, 31, 0));
    windowRefreshRect(kDestListX, kDestListY, kDestListX + kDestListWidth,
                      kDestListY + kDestListHeight);
}

// The list's callback for showing its pending choice and for taking it.
void navListItem(int index) {
    // Serves both list callbacks, and activationPending tells them apart. While the choice is
    // pending, just the name on the line changes; once it is taken, the map and the selection
    // panel move to that system.
    if (!g_nav.list) return;
    if (g_nav.list->activationPending) {
        if (g_nav.list->count > 0) {
            clearListLine();
            drawListName(index);
        }
        return;
    }
    clearListLine();
    drawListName(index);
    if (index < 0 || index >= g_nav.nameCount) return;
    i32 quadrant[3], sector[3], system[3];
    // An unknown name leaves the map and the panel on the previous selection.
    if (!spaceFindSystem(g_nav.names[index], quadrant, sector, system)) return;
    sysintSetLocation(quadrant, sector, system);
    navShowSelection(quadrant, sector, system);
}

// ---- set-up -------------------------------------------------------------------------------

struct ButtonRow {
    // Position and size are in unscaled screen units. The up and down corners and the image size
    // are pixels within the button picture and are not scaled.
    const char* name;
    int x, y, w, h;
    int upX, upY, downX, downY;
    int imageW, imageH;
    WindowButtonCallback callback;
    i32 code;
};

// Registers the button under its name, which is also the key for its images, text, callback and
// deletion. Engage, for example, needs a picture of at least 105 x 104, because its up image
// starts at row 52 and is 52 high.
void addImageButton(const ButtonRow& b, const StationImage& picture) {
    windowAddButton(b.name, systemsScaleX(b.x), systemsScaleY(b.y), systemsScaleX(b.w),
                    systemsScaleY(b.h), kButtonFlags);
    const u8* up = systemsImagePixel(&picture, b.upX, b.upY);
    const u8* down = systemsImagePixel(&picture, b.downX, b.downY);
    // Images that would reach past the picture are left out.
    if (b.upX + b.imageW > picture.width || b.upY + b.imageH > picture.height) up = nullptr;
    if (b.downX + b.imageW > picture.width || b.downY + b.imageH > picture.height) down = nullptr;
    // The pressed image is passed before the released one, the reverse of the order in ButtonRow.
    windowSetButtonImages(b.name, down, up, nullptr, b.imageW, b.imageH, picture.pitch);
    if (b.callback) windowSetButtonCallback(b.name, b.callback, b.code);
}

// The pan and zoom images of "guide.gfx": up, down, left, right, in, out.
struct GuideImage {
    int upX, upY, downX, downY, w, h;
};
// The row number ties the tables together: it picks the image here, the button in the two tables
// below, and is the callback code read by navMapButton and navSelectionButton. Reordering one
// means changing all of them.
constexpr GuideImage kGuide[6] = {{8, 32, 8, 5, 41, 20},     {8, 83, 8, 59, 40, 20},
                                  {80, 5, 56, 5, 20, 41},    {80, 48, 56, 48, 20, 41},
                                  {104, 21, 104, 5, 27, 14}, {104, 64, 104, 48, 27, 13}};
struct MapButton {
    const char* name;
    int x, y, w, h;
};
constexpr MapButton kSelectionButtons[6] = {
    {"SelectionPanUp", 38, 369, 41, 20},   {"SelectionPanDown", 37, 408, 41, 20},
    {"SelectionPanLeft", 29, 378, 20, 41}, {"SelectionPanRight", 68, 378, 20, 41},
    {"SelectionZoomIn", 45, 385, 27, 14},  {"SelectionZoomOut", 45, 398, 27, 13}};
constexpr MapButton kMapButtons[6] = {
    {"SystemPanUp", 306, 369, 41, 20},   {"SystemPanDown", 305, 408, 41, 20},
    {"SystemPanLeft", 297, 378, 20, 41}, {"SystemPanRight", 336, 378, 20, 41},
    {"SystemZoomIn", 313, 385, 27, 14},  {"SystemZoomOut", 313, 398, 27, 13}};

void createMapButtons() {
    for (int i = 0; i < 6; ++i) {
        const GuideImage& g = kGuide[i];
        for (int set = 0; set < 2; ++set) {
            const MapButton& m = set == 0 ? kSelectionButtons[i] : kMapButtons[i];
            addImageButton({m.name, m.x, m.y, m.w, m.h, g.upX, g.upY, g.downX, g.downY, g.w, g.h,
                            set == 0 ? navSelectionButton : navMapButton, i},
                           g_nav.guide);
        }
    }
}

// Called while the guide picture is still loaded, because its presence tells tearDownNav that
// these buttons were created.
void deleteMapButtons() {
    for (int i = 0; i < 6; ++i) {
        windowDeleteButton(kSelectionButtons[i].name);
        windowDeleteButton(kMapButtons[i].name);
    }
}

void buttonText(const char* name, int entry, int font, int placement) {
    windowSetFont(font);
    windowSetTextFlags(kTextFlagTransparent);
    windowSetTextColor(0.0f, 0.0f, 0.0f);
    windowDrawButtonText(name, gameText(entry), 0, placement, 0, placement);
    windowResetTextStyle();
}

// The codes must match navButton: 1 engages, 0 plots.
void createMainButtons() {
    addImageButton({"Engage", 86, 25, 105, 52, 0, 52, 0, 0, 105, 52, navButton, 1}, g_nav.buttons);
    buttonText("Engage", kTextEngage, 101, -14);
    addImageButton({"PlotCourse", 196, 25, 98, 52, 106, 52, 106, 0, 98, 52, navButton, 0},
                   g_nav.buttons);
    buttonText("PlotCourse", kTextPlot, 100, -14);
    // Has no callback and the same image for up and down, so pressing it changes nothing.
    addImageButton({"Warp", 322, 25, 61, 34, 0, 104, 0, 104, 61, 34, nullptr, 0}, g_nav.buttons);
    buttonText("Warp", kTextWarpButton, 101, -4);
}

// The plain and the armed border are drawn over each other at the same place as the map reports
// being armed or disarmed.
void drawBorder(const StationImage& image) {
    if (!image.pixels) return;
    windowBlitTransparentAt(image.pixels, image.pitch, image.height, kBorderX, kBorderY,
                            image.width, image.height);
    windowRefreshRect(kBorderX, kBorderY, kBorderX + image.width, kBorderY + image.height);
}

void drawCaption() {
    windowSetFont(103);
    windowSetTextColor(0.07f, 0.52f, 0.93f);
    windowPrint(gameText(kTextCaption), 120, 324, 146, 100, kJustifyCentre);
    windowResetTextStyle();
}

// Builds the screen for a ship, which must not be null since its location and destination are read
// directly. The order counts: picture, background strip, knobs, map, then course, because
// navSetCourse and navShowSelection draw panels and pass the course to the map.
void setUpNav(ShipRecord* ship) {
    g_nav.ship = ship;
    shipGameHooks().setStationView(nullptr);  // the space view closes
    viewSetCurrent(nullptr);
    windowDeleteRegion(nullptr);
    // Matched by color_pop_palette in tearDownNav on a normal exit.
    color_push_palette();
    scrollListSetActivateDelay(kListDelay);
    g_nav.savedFont = windowGetFont();

    windowDisplayRawPicture("nav.gfx");
    // Taken from the picture just displayed and kept until the end of set-up, when it replaces the
    // black palette.
    systemsTakePicturePalette(g_nav.palette, 255);
    g_nav.engagePending = false;

    systemsAddLeaveRegion();
    systemsLoadImage("guide.gfx", &g_nav.guide);
    if (g_nav.guide.pixels) createMapButtons();
    systemsLoadImage("navb.gfx", &g_nav.buttons);
    systemsLoadImageRaw("navbdr.gfx", &g_nav.border);
    systemsLoadImageRaw("navbdrsl.gfx", &g_nav.borderArmed);
    drawBorder(g_nav.border);
    g_nav.icon = createFlicBuffer(windowGetCurrentId(), "nav_icon.flc", 497, 48, 87, 47);
    drawCaption();
    if (g_nav.buttons.pixels) createMainButtons();

    SystemsState& st = systemsState();
    st.systemsScreenExitFlag = 0;
    g_nav.mapFlags = kNavSectorFlags;
    g_nav.courseSet = false;
    g_nav.selectionShown = false;
    g_nav.panStep = kPanStart;
    g_nav.dragging = g_nav.mouseWasDown = false;
    st.stationSelection = -1;
    // The panels, list and knobs that follow are drawn under a black palette and appear together
    // when the real one is set last.
    color_set_black_palette();
    mouse_show();
    mouseLoad(kStationPointers);

    g_nav.requested = shipGetWarpFactor(ship);
    saveStrip();
    systemsLoadImage("navslide.gfx", &g_nav.knobs);

    spaceGetSystemList(&g_nav.names, &g_nav.nameCount);
    g_nav.list = scrollListCreate();
    if (g_nav.list) {
        scrollListSetRect(g_nav.list, kDestListX, kDestListY, kDestListWidth, kDestListHeight);
        const u32 white = color_rgb15_to_index(colorRgb15(31, 31, 31));
        // The names array is shared with spaceFreeSystemList later, so it stays allocated for as
        // long as the list exists.
        scrollListSetItems(g_nav.list, g_nav.names, g_nav.nameCount, kPanelFont, 0, white, white);
        scrollListSetCallbacks(g_nav.list, navListItem, nullptr, nullptr);
        // The same function handles showing and taking a choice; navListItem separates the two
        // cases.
        scrollListSetActivateCallback(g_nav.list, navListItem);
        scrollListSetTop(g_nav.list, 0);
    }
    clearListLine();

    drawLocationPanel();
    sysintOpen(ship, kMapX, kMapY, kMapWidth, kMapHeight, nullptr);

    const auto* destination = static_cast<const WarpDestination*>(ship->warpDestination);
    // A ship that already has a destination starts with that course plotted and no selection. If
    // the destination lies in another sector, the map opens at galaxy level. Otherwise the course
    // is cleared and the ship's own location becomes the selection.
    if (destination) {
        const WarpDestination d = *destination;  // navSetCourse replaces it
        navSetCourse(d.quadrant, d.sector, d.system, d.planet);
        navShowSelection(nullptr, nullptr, nullptr);
        if (!std::equal(d.sector, d.sector + 3, ship->location.sector))
            g_nav.mapFlags = kNavGalaxyFlags;
    } else {
        navSetCourse(nullptr, nullptr, nullptr, -1);
        navShowSelection(ship->location.quadrant, ship->location.sector, ship->location.system);
    }
    navDrawSlider();
    sysintSetCameraDirection(1.0f, 1.0f, -1.0f);
    windowSetFont(kPanelFont);
    // Recorded as the current window, for navPass to return to after the map has been updated.
    g_nav.window = windowGetCurrent();
    g_nav.lastReadout = host::ticks();
    color_set_palette(g_nav.palette);
}

// Declared early because dropDeleteCallback names navShipDeleted before its definition.
void navLaunchWarp(void* argument);
void navShipDeleted(ShipRecord* ship);

void dropDeleteCallback() {
    if (g_nav.deleteCallback) shipRemoveDeleteCallback(navShipDeleted);
    g_nav.deleteCallback = false;
}

// The warp starts once the station is left, unless its ship goes first.
void navLaunchWarp(void* argument) {
    auto* launch = static_cast<PendingLaunch*>(argument);
    // Acts only for the launch still recorded as pending. The factor is set again first, since the
    // warp should start at the speed chosen on the screen.
    if (launch && launch == g_nav.pending) {
        warpSetFactor(launch->ship, launch->factor);
        warpEngage(launch->ship);
    }
    g_nav.pending = nullptr;
    g_nav.launchEvent = kNoEvent;
    dropDeleteCallback();
}

void navShipDeleted(ShipRecord* ship) {
    // Called for ships in general, so deletions of other ships are ignored. For the launch's own
    // ship the event must go, or it would later use a deleted record.
    if (!g_nav.pending || g_nav.pending->ship != ship) return;
    eventRemove(g_nav.launchEvent);  // frees the record
    g_nav.pending = nullptr;
    g_nav.launchEvent = kNoEvent;
    dropDeleteCallback();
}

// Can be called with nothing pending, as scheduleLaunch and navReset do. Removing the event also
// releases the record, so the pointer is just cleared.
void cancelLaunch() {
    if (g_nav.pending && g_nav.launchEvent != kNoEvent) eventRemove(g_nav.launchEvent);
    g_nav.pending = nullptr;
    g_nav.launchEvent = kNoEvent;
    dropDeleteCallback();
}

void scheduleLaunch(ShipRecord* ship) {
    // A launch still waiting is dropped first, so at most one exists and g_nav.pending matches the
    // latest event.
    cancelLaunch();
    auto* launch = static_cast<PendingLaunch*>(TRACKED_MALLOC(sizeof(PendingLaunch)));
    launch->ship = ship;
    launch->factor = g_nav.requested;
    g_nav.pending = launch;
    shipDeleteCallback(navShipDeleted);
    g_nav.deleteCallback = true;
    g_nav.launchEvent = EVENT_ADD(navLaunchWarp, launch, 0);
}

void tearDownNav() {
    // Read once at the start: an aborted station neither launches the warp nor restores the saved
    // palette.
    const bool abort = systemsState().systemsAbortFlag != 0;
    if (g_nav.list) scrollListDestroy(g_nav.list);
    g_nav.list = nullptr;
    spaceFreeSystemList(g_nav.names, g_nav.nameCount);
    g_nav.names = nullptr;
    g_nav.nameCount = 0;
    win_register_remove_window(windowGetCurrentId());
    windowDeleteRegion("leaveStation");
    // Uses the same test as set-up, so buttons are deleted exactly when they were created. They go
    // before the pictures that hold their images are freed.
    if (g_nav.guide.pixels) deleteMapButtons();
    if (g_nav.buttons.pixels)
        for (const char* name : {"Engage", "PlotCourse", "Warp"}) windowDeleteButton(name);
    for (StationImage* image :
         {&g_nav.guide, &g_nav.buttons, &g_nav.border, &g_nav.borderArmed, &g_nav.knobs})
        systemsFreeImage(image);
    sysintClose();
    destroyDisplayBuffer(&g_nav.icon);
    if (g_nav.strip) TRACKED_FREE(g_nav.strip);
    g_nav.strip = nullptr;
    // Must come before g_nav.ship is cleared below, since the launch takes its ship from there.
    if (g_nav.engagePending && !abort && g_nav.ship) scheduleLaunch(g_nav.ship);
    g_nav.engagePending = false;
    windowSetFont(g_nav.savedFont);
    windowResetTextStyle();
    color_set_black_palette();
    if (!abort) color_pop_palette();
    scrollListSetActivateDelay(kListDefaultActivateMs);
    g_nav.ship = nullptr;
}

// One pass of the loop; false when it ends.
bool navPass() {
    SystemsState& st = systemsState();
    ShipRecord* ship = g_nav.ship;
    if (host::ticks() - g_nav.lastReadout >= kReadoutPeriod) {
        g_nav.lastReadout = host::ticks();
        navDrawSlider();  // the maximum factor follows the power
    }
    const int state = sysintSetView(ship, g_nav.mapFlags);
    if (st.systemsAbortFlag) return false;
    windowSelectIndex(g_nav.window);
    if (state == kMapPicked) {
        void* item = nullptr;
        int kind = 0;
        sysintGetSelection(&item, &kind);
        const auto* s = static_cast<const MapSelection*>(item);
        // A pick of kind 1 or 2 changes the selection panel but sets no course; that takes Enter
        // or the Plot button. Kind 4 is just printed.
        if (s && (kind == 1 || kind == 2)) {
            if (kind == 1) {
                const i32 quadrant[3] = {0, 0, 0};
                debug_printf("%s\n",
                             scanSolarSystemClassName(spaceGetSectorValue(quadrant, s->sector)));
            }
            const MapSelection copy = *s;
            navShowSelection(copy.quadrant, copy.sector, copy.system);
        } else if (s && kind == 4) {
            debug_printf("Got %d\n", s->planet);
        }
    } else if (state == kMapArmed) {
        drawBorder(g_nav.borderArmed);
    } else if (state == kMapDisarmed) {
        drawBorder(g_nav.border);
    }
    navSliderMouse();

    const int key = systemsCheckEscape();
    if (key == kTab) {
        // Tab steps to the next system and Shift+Tab to the previous one, at map levels 1 and 2.
        // Unlike a mouse pick, the step also moves the map to the new selection.
        if (!st.systemsAbortFlag && (sysintLevel() == 1 || sysintLevel() == 2)) {
            const u8* keys = kbKeyDownTable();
            const bool shift = keys && (keys[0x2A] != kKeyUp || keys[0x36] != kKeyUp);
            if (shift)
                sysintSelectPrevSystem();
            else
                sysintSelectNextSystem();
            void* item = nullptr;
            int kind = 0;
            sysintGetSelection(&item, &kind);
            if (item && (kind == 1 || kind == 2)) {
                // Copied first, because the map call below receives these coordinates while item
                // points at the map's own record.
                const MapSelection s = *static_cast<const MapSelection*>(item);
                sysintSetLocation(s.quadrant, s.sector, s.system);
                navShowSelection(s.quadrant, s.sector, s.system);
            }
        }
    } else if (key == kEnter) {
        // Enter first takes a waiting list choice, and plots a course when there was none. A typed
        // name therefore needs one Enter to select it and a second to plot it.
        if (!scrollListActivate(g_nav.list)) navPlotCourse();
    } else {
        scrollListHandleKey(g_nav.list, key, kListArrowKeys | kListTyping);
    }
    if (st.systemsAbortFlag) return false;
    return !st.systemsScreenExitFlag;
}

}  // namespace

void navInterface(ShipRecord* ship, ShipSystem* /*system*/) {
    systemsRunStation(ship, setUpNav, navPass, tearDownNav);
}

// Reacts to event 1 alone. Plot takes a waiting list choice and then plots at once, in a single
// press.
void navButton(i32 code, int event) {
    if (event != 1) return;
    if (code == 0) {
        scrollListActivate(g_nav.list);
        navPlotCourse();
    } else if (code == 1 && g_nav.courseSet) {
        // Engage does nothing without a course. With one, it asks for the exit and leaves the
        // launch to tearDownNav, so the warp starts outside the screen.
        systemsExitInterface();
        g_nav.engagePending = true;
    }
}

void navMapButton(i32 code, int event) {
    if (code >= 0 && code <= 3) {
        // Each event 0 pans by the current step and then enlarges it up to kPanLimit, so repeated
        // events speed the map up. Event 1 stops the pan and returns to the starting step.
        if (event == 0) {
            const int s = g_nav.panStep;
            const int pans[4][2] = {{0, -s}, {0, s}, {-s, 0}, {s, 0}};
            sysintPan(pans[code][0], pans[code][1]);
            g_nav.panStep = std::min(g_nav.panStep + kPanGrowth, kPanLimit);
        } else if (event == 1) {
            sysintPan(0, 0);
            g_nav.panStep = kPanStart;
        }
        return;
    }
    if (event != 0) return;
    // Zooming moves one level at a time between galaxy, sector and system, and does nothing at
    // either end. The planet and ship flags are added and removed with the system level; left set,
    // they would carry over to the sector view.
    u32& flags = g_nav.mapFlags;
    if (code == 4) {
        if (flags & kMapGalaxy)
            flags = (flags & ~kMapGalaxy) | kMapSector;
        else if (flags & kMapSector)
            flags = (flags & ~kMapSector) | kMapSystem | kMapShowPlanets | kMapShowShips;
    } else if (code == 5) {
        if (flags & kMapSystem)
            flags = (flags & ~(kMapSystem | kMapShowPlanets | kMapShowShips)) | kMapSector;
        else if (flags & kMapSector)
            flags = (flags & ~kMapSector) | kMapGalaxy;
    }
}

void navSelectionButton(i32 code, int event) {
    if (event != 0) return;
    // Steps along the three axes in the button order up, down, left, right, in, out.
    static constexpr int kMoves[6][3] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0},
                                         {1, 0, 0}, {0, 0, 1},  {0, 0, -1}};
    if (code < 0 || code > 5) return;
    sysintMoveSelection(kMoves[code][0], kMoves[code][1], kMoves[code][2]);
}

void navPlotCourse() {
    void* item = nullptr;
    int kind = 0;
    sysintGetSelection(&item, &kind);
    // Nothing is plotted without a selection or for other kinds, so the present course stays.
    if (!item || (kind != 1 && kind != 2 && kind != 4)) return;
    // A copy: setting the course refills the map's selection.
    const MapSelection s = *static_cast<const MapSelection*>(item);
    sysintSetCourse(1, s.planet);
    navSetCourse(s.quadrant, s.sector, s.system, s.planet);
}

// Sets a course when both sector and system are given, and clears it otherwise. The quadrant is
// printed but not stored. The map, the ship's warp destination and the course panel are updated in
// both cases.
void navSetCourse(const i32* quadrant, const i32* sector, const i32* system, int planet) {
    if (sector && system) {
        const i32 q[3] = {quadrant ? quadrant[0] : 0, quadrant ? quadrant[1] : 0,
                          quadrant ? quadrant[2] : 0};
        debug_printf("Nav course set to <%d,%d,%d>:<%d,%d,%d>:<%d,%d,%d>, planet %d\n", q[0], q[1],
                     q[2], sector[0], sector[1], sector[2], system[0], system[1], system[2],
                     planet);
        for (int i = 0; i < 3; ++i) {
            // Wraps each coordinate into 0 to 15: 17 becomes 1 and -1 becomes 15.
            g_nav.courseSector[i] = sector[i] & 15;
            g_nav.courseSystem[i] = system[i] & 15;
        }
        g_nav.coursePlanet = planet;
        const i32 zero[3] = {0, 0, 0};
        sysintSetLocation(zero, g_nav.courseSector, g_nav.courseSystem);
        // The plotted target moves to the course panel, so the selection panel is emptied.
        navShowSelection(nullptr, nullptr, nullptr);
        sysintSetCourse(1, planet);
        g_nav.courseSet = true;
        if (g_nav.ship)
            warpSetDestination(g_nav.ship, g_nav.courseSector, g_nav.courseSystem, planet);
    } else {
        const GalaxyLocation* l = shipLocation();
        sysintSetLocation(l->quadrant, l->sector, l->system);
        sysintSetCourse(0, planet);
        // The old coordinates and planet stay stored; this flag is what marks them as no longer
        // valid.
        g_nav.courseSet = false;
        if (g_nav.ship) warpSetDestination(g_nav.ship, nullptr, nullptr, -1);
    }
    navDrawCourseInfo();
}

void navShowSelection(const i32* /*quadrant*/, const i32* sector, const i32* system) {
    // Both triples are needed; if either is null, the panel is blanked. The quadrant is ignored,
    // and the panel is drawn for quadrant zero.
    g_nav.selectionShown = sector && system;
    if (g_nav.selectionShown) {
        copyLocationTriple(g_nav.selectionSector, sector);
        copyLocationTriple(g_nav.selectionSystem, system);
    }
    navDrawSelectionInfo();
}

float navDistance(const i32 fromQuadrant[3], const i32 fromSector[3], const i32 fromSystem[3],
                  const i32 toQuadrant[3], const i32 toSector[3], const i32 toSystem[3]) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        // Brings all three levels to system steps: 16 systems to a sector and 16 sectors to a
        // quadrant. One sector forward and four systems back is 16 - 4 = 12 steps.
        const double axis = (static_cast<double>(fromQuadrant[i] - toQuadrant[i]) * 16.0 +
                             static_cast<double>(fromSector[i] - toSector[i])) *
                                16.0 +
                            static_cast<double>(fromSystem[i] - toSystem[i]);
        sum += axis * axis;
    }
    // This factor of 3.26 and the one in the return cancel almost exactly, leaving 0.3125 per
    // step: the 12 steps above come to 3.75.
    const float d = static_cast<float>(std::sqrt(sum)) * 0.3125f * 3.26f;
    return d * 0.30674848f;
}

// Higher factors give smaller rows, as the slide runs upwards. For factor 5 and offset -8: 83 +
// 265 - 8 = 340, less 133 (265 * 5 / 9.9 cut to a whole number), gives row 207.
int navSliderKnobTop(float factor, int offset) {
    return kSlideY + kSlideHeight + offset -
           static_cast<int>(static_cast<float>(kSlideHeight) * factor * kSlideScale);
}

// Turns a row within the slide into a factor, with 0 at the bottom row, 264. Rows outside are
// clamped, so a drag past either end holds the end value. Row 132 gives 132 / 265 * 9.9, about
// 4.93, and row 0 gives about 9.86, just short of 9.9.
float navSliderFactor(int y) {
    const int held = std::clamp(y, 0, kSlideHeight - 1);
    return static_cast<float>(kSlideHeight - 1 - held) / static_cast<float>(kSlideHeight) *
           kSlideFactor;
}

u32 navMapFlags() { return g_nav.mapFlags; }

// Null arguments are skipped. The outputs are filled even without a course, with whatever was
// stored last, so callers must check the result before using them.
bool navCourse(i32 sector[3], i32 system[3], int* planet) {
    if (sector) copyLocationTriple(sector, g_nav.courseSector);
    if (system) copyLocationTriple(system, g_nav.courseSystem);
    if (planet) *planet = g_nav.coursePlanet;
    return g_nav.courseSet;
}

float navRequestedFactor() { return g_nav.requested; }
bool navLaunchPending() { return g_nav.pending != nullptr; }

void navReset() {
    // Comes first because it needs the event handle and the callback flag, which the assignment at
    // the end wipes. What the record owns is released before that too, or its pointers would be
    // lost.
    cancelLaunch();
    if (g_nav.list) scrollListDestroy(g_nav.list);
    spaceFreeSystemList(g_nav.names, g_nav.nameCount);
    for (StationImage* image :
         {&g_nav.guide, &g_nav.buttons, &g_nav.border, &g_nav.borderArmed, &g_nav.knobs})
        systemsFreeImage(image);
    destroyDisplayBuffer(&g_nav.icon);
    if (g_nav.strip) TRACKED_FREE(g_nav.strip);
    g_nav = NavModule{};
}
