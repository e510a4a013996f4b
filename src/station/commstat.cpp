/*
 * Runs the communications screen as a loop that keeps control until the exit or abort flag is set.
 * Each pass reads the keyboard, redraws whatever the ship's target list or objectives have marked
 * as changed, then polls the mouse for the list and the scroll bar. All parts share g_comm: the
 * chosen row decides what the picture rectangle shows and whether the hail button works. The hail
 * button's callback only leaves a request, which the loop carries out later in its pass. The
 * screen must be built before the loop and torn down after it, because palette, font, buttons and
 * the script-key hook are all put back there.
 */
#include "station/commstat.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine3d/view.h"
#include "host/clock.h"
#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/mouse.h"
#include "net/netchat.h"
#include "net/network.h"
#include "ship/bridge/dispbuf.h"
#include "ship/control/comm.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"
#include "space/world/objmgr.h"
#include "station/objectives.h"
#include "station/objint.h"
#include "station/scan.h"
#include "station/scriptkey.h"
#include "station/systems.h"
#include "toolkit/mousemgr.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"
#include "toolkit/winoutput.h"
#include "toolkit/winregion.h"
#include "toolkit/wintext.h"

namespace {

constexpr const char* kCommBackground = "commstat.gfx";
constexpr const char* kCommLogo = "commlogo.gfx";
constexpr const char* kHail = "Hail";
constexpr const char* kScrollUp = "ScrollUp";
constexpr const char* kScrollDown = "ScrollDown";
constexpr const char* kExternalCamera = "External Camera";
// Codes handed to commButton, which acts on the hail code alone. Scrolling is done by
// pollScrollMouse from the pointer's position.
constexpr i32 kHailCode = 99, kUpCode = 2, kDownCode = 3;
constexpr u32 kMouseStepMs = 33;
constexpr u32 kRepeatMs = 500;

// Texts of "zor_".
constexpr int kNoComm = 64, kCommDisabled = 65, kCommOff = 66;
constexpr int kCameraRow = 61, kUnknownRow = 62, kCameraNote = 63;
constexpr int kHailLabel = 58;

// The target picture's rectangle, the target list and its rows.
constexpr int kPictureX = 107, kPictureY = 70, kPictureWidth = 147, kPictureHeight = 161;
constexpr int kListX = 111, kListY = 249, kListWidth = 138, kListHeight = 132, kRowHeight = 12;
// Rows the list's box holds whole: 132 / 12.
constexpr int kListRows = kListHeight / kRowHeight;
constexpr int kStatusX = 265, kStatusY = 64, kStatusWidth = 274, kStatusHeight = 170;

// The objectives' parts under the pointer.
constexpr int kPartNone = 0, kPartUp = 2, kPartDown = 3, kPartPageUp = 4, kPartPageDown = 5,
              kPartThumb = 6;

// What the picture rectangle holds at the moment. Each drawing function sets it, so that
// redrawPicture can repeat the right one.
enum class Picture { Nothing, Logo, Camera, Object, Keys, Ship };

// The state of the one screen that can be open. The ship, the picture's object and the script keys
// are borrowed and not freed here; the images and display buffers belong to the screen.
struct CommModule {
    ShipRecord* ship = nullptr;
    // Index into the comm list's entries, which is also the row on screen; -1 when no target is
    // chosen.
    int hailIndex = -1;
    bool hailLook = false;  // "Hail" shows its selected image
    int hailRequested = 0;
    ShipRecord* shownShip = nullptr;
    // The target picture shown, to draw it again after a redraw request.
    Picture picture = Picture::Nothing;
    const SpaceObject* pictureObject = nullptr;
    const ScriptKey* keys = nullptr;
    int keyCount = 0;
    bool keysDrawn = false;
    CommTextBox box{};
    bool boxMade = false;
    // Screen y of the thumb's top edge as last drawn. partAt tests the pointer against it, so it
    // must be set before the bar is polled.
    int thumbY = 0;
    int grabOffset = 0;
    // How many start rows overflow the box, which is also the furthest top row a drag can reach.
    int positions = 0;
    int pressPart = kPartNone;
    u32 pressTime = 0;
    bool scrollShown = false;
    // Set when a press has chosen a row, so that holding the button does not choose again until it
    // is released.
    bool listLatch = false;
    u32 listTime = 0;
    bool scrollLatch = false;
    u32 scrollTime = 0;
    StationImage hailImage;
    DisplayBuffer* status = nullptr;
    DisplayBuffer* icons[2] = {};
    int savedFont = 0;
    // The texts last drawn in the list, with their palette indices beside them in rowColours, for
    // commStationView.
    std::vector<std::string> rows;
    std::vector<int> rowColours;
};

CommModule g_comm;

// Changes the window's text colour as a side effect, then reads back the palette index it was
// given. The index sits in the low byte, which drawRow later picks out for rowColours.
u32 rgbFlags(float r, float g, float b) {
    windowSetTextColor(r, g, b);
    return static_cast<u32>(windowGetTextColorIndex()) | kTextFlagTransparent;
}

void fillBlack(int x, int y, int width, int height) {
    windowFillRect(x, y, width, height, 0.0f, 0.0f, 0.0f);
}

void refreshArea(int x, int y, int width, int height) {
    // windowRefreshRect takes the last pixel and not the size: an area 147 wide at x 107 ends at
    // 253.
    windowRefreshRect(x, y, x + width - 1, y + height - 1);
}

ShipResource* commResource() { return g_comm.ship ? g_comm.ship->comm : nullptr; }
CommList* commList() {
    ShipResource* comm = commResource();
    return comm ? static_cast<CommList*>(comm->kindData) : nullptr;
}
// True only when the resource exists, is enabled and on, and has a list, so a caller may use
// commList() afterwards without testing it for null.
bool commUsable() {
    const ShipResource* comm = commResource();
    return comm && (comm->flags & kResEnabled) && (comm->flags & kResOn) && commList();
}

bool isExternalCamera(const ShipRecord* ship) {
    return ship && host::equalNoCase(ship->name, kExternalCamera);
}

// ---- the target picture -------------------------------------------------------------------

void closeShipView() {
    // May be called with no view open. Clearing shownShip also stops the loop from calling
    // objintPickResource.
    if (objintIsOpen()) objintClose(nullptr, 0);
    g_comm.shownShip = nullptr;
}

void drawPictureFile(const char* name) {
    fillBlack(kPictureX, kPictureY, kPictureWidth, kPictureHeight);
    windowDrawPictureScaledAt(name, kPictureX, kPictureY, kPictureWidth, kPictureHeight);
    refreshArea(kPictureX, kPictureY, kPictureWidth, kPictureHeight);
}

void drawCommLogo() {
    g_comm.picture = Picture::Logo;
    drawPictureFile(kCommLogo);
}

void drawCameraNote() {
    // Set before the shared logo file is drawn, so that a later redraw brings back the note as
    // well and not the bare logo.
    g_comm.picture = Picture::Camera;
    drawPictureFile(kCommLogo);
    windowSetFont(kStationFont);
    windowPrintRect(windowGetCurrentId(), stringsGet(kGameStrings, kCameraNote), kPictureWidth, 30,
                    kPictureX, 201, rgbFlags(0.5f, 0.5f, 0.5f), kJustifyCentre);
    refreshArea(kPictureX, 201, kPictureWidth, 30);
}

void commShowTargetPicture(const SpaceObject* object) {
    g_comm.picture = Picture::Object;
    g_comm.pictureObject = object;
    drawPictureFile(commTargetPictureName(object));
}

// The script keys in the picture's rectangle: each key's "%c:" and its
// label wrapped to 132 pixels, lines cut at the rectangle's bottom.
void commDrawScriptKeys() {
    g_comm.picture = Picture::Keys;
    g_comm.keysDrawn = true;
    fillBlack(kPictureX, kPictureY, kPictureWidth, kPictureHeight);
    windowSetFont(kStationFont);
    const int lineStep = textFontHeight(kStationFont) + 1;
    const int bottom = kPictureY + kPictureHeight;
    const u32 green = rgbFlags(0.0f, 1.0f, 0.0f);
    const int windowId = windowGetCurrentId();
    int y = 72;
    for (int k = 0; k < g_comm.keyCount && g_comm.keys; ++k) {
        const ScriptKey& key = g_comm.keys[k];
        // A line is printed only if it fits whole above the bottom, at 70 + 161 = 231. Below, y
        // moves on even for lines that are skipped, so nothing after them is printed either.
        if (y + lineStep <= bottom) {
            char letter[8];
            std::snprintf(letter, sizeof letter, "%c:", static_cast<char>(key.key));
            windowPrintRect(windowId, letter, 143, bottom - y, kListX, y, green, kJustifyLeft);
        }
        int count = 0;
        char** lines = windowSplitText(key.label ? key.label : "", 132, 0, &count);
        for (int i = 0; i < count; ++i) {
            if (y + lineStep <= bottom)
                windowPrintRect(windowId, lines[i], 132, bottom - y, 120, y, green, kJustifyLeft);
            y += lineStep;
        }
        windowFreeTextLines(lines, count);
        y += 4;
    }
    windowRefreshRect(kPictureX, kPictureY, kPictureX + kPictureWidth, kPictureY + kPictureHeight);
}

void openShipView(ShipRecord* ship) {
    // The old view is closed first, because closeShipView also clears shownShip; the new ship is
    // stored only after its view is open.
    closeShipView();
    g_comm.picture = Picture::Ship;
    // The map is indexed by a 15-bit colour with five bits each for red, green and blue, so 0x03E0
    // is full green.
    objintOpen(ship, nullptr, 0, kPictureX, kPictureY, kPictureWidth, kPictureHeight,
               color_inverse_map[0x03E0], nullptr, nullptr, nullptr);
    objintPan(24, 6);
    g_comm.shownShip = ship;
}

// ---- the hail ------------------------------------------------------------------------------

constexpr int kHailWidth = 109, kHailHeight = 27, kHailSelectedY = 28;

void setHailLook(bool selected) {
    const StationImage& image = g_comm.hailImage;
    // Leaving early does not change hailLook, so the loop sees the difference again and tries on
    // its next pass.
    if (!image.pixels || windowGetButtonId(kHail) <= 0) return;
    if (image.width < kHailWidth || image.height < kHailHeight) return;
    const u8* up = systemsImagePixel(&image, 0, 0);
    // The image holds the plain look at row 0 and the selected one at row 28, so it must be at
    // least 55 rows high for both. A shorter image shows the plain look in either state.
    const bool second = selected && image.height >= kHailSelectedY + kHailHeight;
    const u8* down = second ? systemsImagePixel(&image, 0, kHailSelectedY) : up;
    windowSetButtonImages(kHail, down, up, nullptr, kHailWidth, kHailHeight, image.pitch);
    windowSetTextColor(0.0f, 0.0f, 0.0f);
    windowSetFont(102);
    windowDrawButtonText(kHail, stringsGet(kGameStrings, kHailLabel), 1, 3, 1, 3);
    windowResetTextStyle();
    g_comm.hailLook = selected;
}

// Drops the choice only. The list and the picture still show the old target until the caller draws
// them again.
void resetHail() {
    g_comm.hailIndex = -1;
    windowEnableButton(kHail, 0);
}

// ---- the target list -----------------------------------------------------------------------

const char* rowText(const CommEntry& entry) {
    if (entry.type == kCommShip) {
        const auto* ship = static_cast<const ShipRecord*>(entry.pointer);
        if (!ship) return "";
        if (isExternalCamera(ship)) return stringsGet(kGameStrings, kCameraRow);
        // A ship that has not been identified is listed by its class, so the list does not give
        // away its name.
        return (ship->flags & kShipIdentified) ? ship->name : ship->className;
    }
    if (entry.type == kCommObject)
        return entry.pointer ? objmgrGetName(static_cast<const SpaceObject*>(entry.pointer)) : "";
    return stringsGet(kGameStrings, kUnknownRow);
}

// Null text draws nothing and adds nothing to rows. Row 2 is printed at y 249 + 2 x 12 = 273.
void drawRow(const char* text, int row, u32 flags) {
    if (!text) return;
    g_comm.rows.push_back(text);
    g_comm.rowColours.push_back(static_cast<int>(flags & 0xFF));
    windowPrintRect(windowGetCurrentId(), text, kListWidth, kRowHeight, kListX,
                    kListY + row * kRowHeight, flags, kJustifyLeft);
}

// Shows either the targets or one line saying why there are none. The order of the tests matters:
// a missing resource is ruled out before its flags are read.
void commDrawTargets() {
    fillBlack(kListX, kListY, kListWidth, kListHeight);
    windowSetFont(kStationFont);
    g_comm.rows.clear();
    g_comm.rowColours.clear();
    const ShipResource* comm = commResource();
    const u32 plain = rgbFlags(0.0f, 0.75f, 0.0f);
    if (!comm) {
        drawRow(stringsGet(kGameStrings, kNoComm), 0, plain);
    } else if (!(comm->flags & kResEnabled)) {
        drawRow(stringsGet(kGameStrings, kCommDisabled), 0, plain);
    } else if (!(comm->flags & kResOn)) {
        drawRow(stringsGet(kGameStrings, kCommOff), 0, plain);
    } else if (CommList* list = commList()) {
        const u32 red = rgbFlags(1.0f, 0.0f, 0.0f);
        for (int i = 0; i < list->count; ++i) {
            // The box holds 11 whole rows; the rest could be neither seen
            // nor chosen.
            if (i == kListRows) {
                debug_printf("Too many comm targets!  Will we need scroll bars for this?\n");
                break;
            }
            drawRow(rowText(list->entries[i]), i, i == g_comm.hailIndex ? red : plain);
        }
        // Drawing the entries clears the mark that refreshTargetSide acts on.
        list->dirty = 0;
    }
    refreshArea(kListX, kListY, kListWidth, kListHeight);
}

void commSelectTarget(int row) {
    if (!commUsable()) return;
    CommList* list = commList();
    // A click below the last entry drops the choice. With nothing chosen it returns at once, so
    // the picture, perhaps showing script keys, is left alone.
    if (row >= list->count) {
        if (g_comm.hailIndex < 0) return;
        resetHail();
        commDrawTargets();
        closeShipView();
        drawCommLogo();
        return;
    }
    if (row == g_comm.hailIndex) return;
    // Set before the list is drawn, because commDrawTargets compares each row with it to pick out
    // the red one.
    g_comm.hailIndex = row;
    windowEnableButton(kHail, 1);
    commDrawTargets();
    const CommEntry& entry = list->entries[row];
    bool selectable = false;
    bool dropKeys = true;
    if (entry.type == kCommShip) {
        auto* ship = static_cast<ShipRecord*>(entry.pointer);
        closeShipView();
        if (isExternalCamera(ship)) {
            drawCameraNote();
            // The external camera keeps the script keys it was given: the note covers them, but
            // the loop still passes key presses on to them.
            dropKeys = false;
        } else if (ship) {
            openShipView(ship);
        }
        selectable = true;
    } else if (entry.type == kCommObject) {
        closeShipView();
        commShowTargetPicture(static_cast<const SpaceObject*>(entry.pointer));
        selectable = true;
    } else {
        closeShipView();
        drawCommLogo();
    }
    // An entry that is neither a ship nor an object still turns red, but the ship's own comm
    // selection and the script keys stay as they were.
    if (!selectable) return;
    shipSetCommSelection(g_comm.ship, row);
    if (dropKeys) {
        g_comm.keys = nullptr;
        g_comm.keyCount = 0;
        g_comm.keysDrawn = false;
    }
}

// At most every 33 ms: a new press inside the list chooses its row.
void pollTargetMouse() {
    const u32 now = host::ticks();
    // The unsigned difference stays right when the tick counter wraps round.
    if (now - g_comm.listTime < kMouseStepMs) return;
    g_comm.listTime = now;
    const int buttons = mouse_get_buttons();
    if (!(buttons & (kMouseLeftPress | kMouseLeftHeld))) {
        g_comm.listLatch = false;
        return;
    }
    if (g_comm.listLatch) return;
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    // The y limits keep the row within the box: 250 gives 1 / 12 = row 0 and 380 gives 131 / 12 =
    // row 10, the last of the 11. The latch is set only here, so a button pressed outside and
    // dragged in still chooses a row.
    if (x > kListX && x < kListX + kListWidth && y >= 250 && y <= 380) {
        g_comm.listLatch = true;
        commSelectTarget((y - kListY) / kRowHeight);
    }
}

// ---- the objectives ------------------------------------------------------------------------

const ShipObjectives* objectives() {
    return g_comm.ship ? static_cast<const ShipObjectives*>(g_comm.ship->objectives) : nullptr;
}

// Colours are 15-bit with red at bit 10 and green at bit 5. A state outside 1 to 3 keeps the
// colour of the visible entry before it, or the light grey the caller starts with.
u16 stateColour(int state, u16 previous) {
    switch (state) {
        case 1:
            return (25 << 10) | (25 << 5) | 25;  // set: light grey
        case 2:
            return 25 << 5;  // done: green
        case 3:
            return 25 << 10;  // failed: red
        default:
            return previous;
    }
}

struct Layout {
    bool overflow = false;
    // Hidden entries passed on the way are counted too, so top + span is the row after the last
    // entry drawn.
    int span = 0;  // entries from the top to the last one drawn
};

// The entries from `top` as the box shows them; drawn when asked.
Layout layOut(const CommTextBox& box, int top, bool draw) {
    // Drawing and measuring share this one loop, so paging and thumb positions agree with what is
    // shown. Suppose 10-pixel lines, spacing 5, a box 137 high and entries of two lines: they
    // start 25 apart, the fifth still has 37 pixels, the sixth only 12 of the 20 it needs. The
    // result is overflow with a span of 5.
    Layout layout;
    const ShipObjectives* list = objectives();
    if (!list || !list->entries) return layout;
    const int lineHeight = textFontHeight(box.font);
    const int windowId = windowGetCurrentId();
    const FontScope font(box.font);
    i64 y = box.y;
    const i64 bottom = static_cast<i64>(box.y) + box.height;
    u16 colour = stateColour(1, 0);
    for (int i = std::max(top, 0); i < list->count; ++i) {
        const ObjectiveEntry& e = list->entries[i];
        if (!e.visible) continue;
        colour = stateColour(e.state, colour);
        const int room = static_cast<int>(std::max<i64>(bottom - y, 0));
        const char* text = e.text ? e.text : "";
        const int lines =
            draw ? windowPrintRect(windowId, text, box.width, room, box.x, static_cast<int>(y),
                                   color_inverse_map[colour], kJustifyLeft)
                 : windowCountWrappedLines(text, box.width, 0);
        // An entry must fit whole to count in the span. When drawing, the lines of it that fit
        // have already been printed.
        if (static_cast<i64>(lines) * lineHeight > room) {
            layout.overflow = true;
            break;
        }
        layout.span = i + 1 - top;
        y += static_cast<i64>(lines) * lineHeight + box.spacing;
    }
    return layout;
}

// The start rows from which the entries overflow the box.
int countPositions(const CommTextBox& box) {
    // With eight equal entries of which five fit, starts 0, 1 and 2 overflow, giving 3. Starting
    // from row 3 shows exactly the last five, so the count is also the furthest useful top row.
    // Each start is measured afresh, which makes this slow for a long list.
    const ShipObjectives* list = objectives();
    int positions = 0;
    for (int k = 0; list && k < list->count; ++k)
        if (layOut(box, k, false).overflow) ++positions;
    return positions;
}

void drawThumb(const CommTextBox& box, bool overflow) {
    fillBlack(box.barX, box.barY, box.barWidth, box.barHeight);
    const int travel = box.barHeight - box.thumbHeight;
    // The two ends are set exactly: first row at the top of the bar, last entry in view at the
    // bottom. In between the thumb moves in proportion, so with a travel of 109 and top row 1 of 3
    // it sits 36 pixels down.
    if (box.top == 0) {
        g_comm.thumbY = box.barY;
    } else if (!overflow) {
        g_comm.thumbY = box.barY + travel;
    } else {
        g_comm.positions = countPositions(box);
        g_comm.thumbY =
            box.barY + (g_comm.positions > 0 ? static_cast<int>(static_cast<i64>(travel) * box.top /
                                                                g_comm.positions)
                                             : 0);
    }
    // The thumb's image starts at row 22 of the button sheet. If the sheet is too small the bar
    // stays black, but thumbY is still set and the bar can still be used.
    if (const u8* thumb = systemsImagePixel(&box.image, 0, 22))
        if (box.image.height >= 22 + box.thumbHeight && box.image.width >= box.barWidth)
            windowBlitAt(thumb, box.image.pitch, box.thumbHeight, box.barX, g_comm.thumbY,
                         box.barWidth, box.thumbHeight);
    refreshArea(box.barX, box.barY, box.barWidth, box.barHeight);
}

void addArrow(const char* name, int y, int upX, int upY, int downX, int downY, i32 code) {
    const CommTextBox& box = g_comm.box;
    windowAddButton(name, systemsScaleX(box.barX), systemsScaleY(y), systemsScaleX(box.arrowSize),
                    systemsScaleY(box.arrowSize), 0);
    const StationImage& image = box.image;
    // The arrow images start at 1 or 12 in each direction, so a sheet under 21 pixels either way
    // cannot hold them and the button is left without images.
    if (image.pixels && image.width >= 21 && image.height >= 21)
        windowSetButtonImages(name, systemsImagePixel(&image, downX, downY),
                              systemsImagePixel(&image, upX, upY), nullptr, box.arrowSize,
                              box.arrowSize, image.pitch);
    windowSetButtonCallback(name, commButton, code);
}

// Paints the arrow's unpressed image straight into the window where its button was, so the arrow
// stays visible once it can no longer be pressed.
void blankArrow(int y, int x0, int y0) {
    const CommTextBox& box = g_comm.box;
    if (!box.image.pixels || box.image.width < 21 || box.image.height < 21) return;
    windowBlitAt(systemsImagePixel(&box.image, x0, y0), box.image.pitch, box.arrowSize, box.barX, y,
                 box.arrowSize, box.arrowSize);
    refreshArea(box.barX, y, box.arrowSize, box.arrowSize);
}

int upArrowY() { return g_comm.box.barY - 12; }
int downArrowY() { return g_comm.box.barY + g_comm.box.barHeight + 3; }

void commDrawObjectives() {
    CommTextBox& box = g_comm.box;
    fillBlack(box.x, box.y, box.width, box.height);
    const Layout layout = layOut(box, box.top, true);
    // A top row other than 0 keeps the bar even when the rest fits, or there would be no way to
    // scroll back.
    const bool needed = layout.overflow || box.top != 0;
    if (needed) {
        drawThumb(box, layout.overflow);
        // The arrows are added once and stay until the bar is no longer needed; later redraws move
        // only the thumb.
        if (!g_comm.scrollShown) {
            addArrow(kScrollUp, upArrowY(), 1, 1, 1, 12, kUpCode);
            addArrow(kScrollDown, downArrowY(), 12, 1, 12, 12, kDownCode);
            windowRefresh();
            g_comm.scrollShown = true;
        }
    } else if (g_comm.scrollShown) {
        windowDeleteButton(kScrollUp);
        windowDeleteButton(kScrollDown);
        blankArrow(upArrowY(), 1, 1);
        blankArrow(downArrowY(), 12, 1);
        fillBlack(box.barX, box.barY, box.barWidth, box.barHeight);
        refreshArea(box.barX, box.barY, box.barWidth, box.barHeight);
        g_comm.scrollShown = false;
    }
    // Cleared after drawing, so that refreshTargetSide draws again only on the next change.
    if (auto* list = static_cast<ShipObjectives*>(g_comm.ship ? g_comm.ship->objectives : nullptr))
        list->changed = 0;
    refreshArea(box.x, box.y, box.width, box.height);
}

// Looks at y alone; the caller has already checked x. The arrow offsets must match upArrowY and
// downArrowY. The three pixels between each arrow and the track belong to no part.
int partAt(int y) {
    const CommTextBox& box = g_comm.box;
    if (y >= box.barY - 12 && y <= box.barY - 4) return kPartUp;
    const int trackBottom = box.barY + box.barHeight;
    if (y >= trackBottom + 3 && y <= trackBottom + 11) return kPartDown;
    if (y >= g_comm.thumbY && y < g_comm.thumbY + box.thumbHeight) return kPartThumb;
    if (y >= box.barY && y < g_comm.thumbY) return kPartPageUp;
    if (y >= g_comm.thumbY + box.thumbHeight && y < trackBottom) return kPartPageDown;
    return kPartNone;
}

// One step of a part of the bar: the box's new top row.
int stepTop(int part) {
    const CommTextBox& box = g_comm.box;
    const int top = box.top;
    switch (part) {
        case kPartUp:
            return top > 0 ? top - 1 : top;
        case kPartDown:
            // Moves down only while something lies below the box, so the top row stops as soon as
            // the last entry is in view.
            return layOut(box, top, false).overflow ? top + 1 : top;
        case kPartPageUp: {
            int best = 0;
            // Finds the last start whose page ends at or before the present top row. With five
            // entries to a page and top 7, start 2 ends at 7 and start 3 at 8, so the answer is 2.
            // If no page fits, it goes to row 0.
            for (int k = 0; k <= top; ++k)
                if (k + layOut(box, k, false).span <= top) best = k;
            return best;
        }
        case kPartPageDown: {
            // Goes to the row after the last one shown, at least one further, then back while the
            // row before would also show the end. With eight entries and five to a page, top 0
            // gives 5, which backs up to 3. The result is never above the present top.
            int next = top + std::max(layOut(box, top, false).span, 1);
            const ShipObjectives* list = objectives();
            next = std::min(next, list ? static_cast<int>(list->count) : 0);
            while (next > 0 && !layOut(box, next - 1, false).overflow) --next;
            return std::max(next, top);
        }
        default:
            return top;
    }
}

void setTop(int top) {
    if (top == g_comm.box.top) return;
    g_comm.box.top = top;
    commDrawObjectives();
}

void pollScrollMouse() {
    const u32 now = host::ticks();
    if (now - g_comm.scrollTime < kMouseStepMs) return;
    g_comm.scrollTime = now;
    const CommTextBox& box = g_comm.box;
    const int buttons = mouse_get_buttons();
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    if (!(buttons & (kMouseLeftPress | kMouseLeftHeld))) {
        g_comm.scrollLatch = false;
        g_comm.pressPart = kPartNone;
        return;
    }
    // Once the thumb is held only y counts, so the pointer may slide off the bar sideways without
    // losing it.
    if (g_comm.scrollLatch && g_comm.pressPart == kPartThumb) {
        // The top follows the pointer while the thumb is held.
        const int travel = box.barHeight - box.thumbHeight;
        // Taking off the grab offset keeps the thumb from jumping to the pointer. With a travel of
        // 109 and 3 positions, an offset of 40 gives 120 / 109, so top row 1.
        const int offset = y - g_comm.grabOffset - box.barY;
        int top = 0;
        if (offset <= 0 || travel <= 0)
            top = 0;
        else if (offset >= travel)
            top = g_comm.positions;
        else
            top = static_cast<int>(static_cast<i64>(offset) * g_comm.positions / travel);
        setTop(std::clamp(top, 0, g_comm.positions));
        return;
    }
    // Worked out afresh at each poll. While a page area is held the thumb moves towards the
    // pointer; when it gets there the part changes and the repeating ends.
    const int part = x >= box.barX && x <= box.barX + 8 ? partAt(y) : kPartNone;
    if (!g_comm.scrollLatch) {
        // Latched even when the press missed the bar, so dragging a held button onto the bar does
        // not scroll.
        g_comm.scrollLatch = true;
        g_comm.pressPart = part;
        // Not moved on during the hold, so after the first 500 ms every poll makes a step, one
        // each 33 ms at the fastest.
        g_comm.pressTime = now;
        if (part == kPartThumb) {
            g_comm.grabOffset = y - g_comm.thumbY;
            // Counted at the press because drawThumb works it out only when the box stands between
            // its two ends.
            g_comm.positions = countPositions(box);
            return;
        }
        if (part != kPartNone) setTop(stepTop(part));
        return;
    }
    // Held on the same part: it repeats after 500 ms.
    if (part != kPartNone && part == g_comm.pressPart && now - g_comm.pressTime >= kRepeatMs)
        setTop(stepTop(part));
}

// ---- building, each pass, tearing down -----------------------------------------------------

void drawCaptions() {
    windowSetTextFlags(kTextFlagTransparent);
    windowSetTextColor(49.0f / 255.0f, 188.0f / 255.0f, 242.0f / 255.0f);
    struct Caption {
        int entry, x, y, width, height, justification, font;
    };
    constexpr Caption kCaptions[] = {{68, 120, 432, 250, 20, kJustifyLeft, 102},
                                     {56, 148, 31, 380, 24, kJustifyCentre, 104},
                                     {57, 266, 396, 268, 24, kJustifyCentre, 104},
                                     {67, 273, 207, 252, 24, kJustifyCentre, 104}};
    for (const Caption& c : kCaptions) {
        windowSetFont(c.font);
        // A caption whose text is missing is skipped and the others are still drawn.
        if (const char* text = stringsGet(kGameStrings, c.entry))
            windowPrint(text, c.x, c.y, c.width, c.height, c.justification);
    }
    windowResetTextStyle();
}

void drawBackground() {
    // The inverse map follows the picture's palette, which becomes the
    // game palette set afterwards.
    u8 palette[kPaletteBytes];
    if (windowDisplayRawPicture(kCommBackground))
        systemsTakePicturePalette(palette);
    else
        windowFill(0.0f, 0.0f, 0.0f);
}

// The target picture again as it was shown.
void redrawPicture() {
    switch (g_comm.picture) {
        case Picture::Logo:
            drawCommLogo();
            break;
        case Picture::Camera:
            drawCameraNote();
            break;
        case Picture::Object:
            commShowTargetPicture(g_comm.pictureObject);
            break;
        case Picture::Keys:
            commDrawScriptKeys();
            break;
        case Picture::Ship:
        case Picture::Nothing:
            break;
    }
}

void createHailButton() {
    systemsLoadImage("hailbtn.gfx", &g_comm.hailImage);
    // Without the image there is no button at all; setHailLook checks for that before it draws.
    if (!g_comm.hailImage.pixels) return;
    windowAddButton(kHail, systemsScaleX(144), systemsScaleY(392), systemsScaleX(kHailWidth),
                    systemsScaleY(kHailHeight), 0);
    // If drawing the plain look fails, this value stays and differs from the state with nothing
    // chosen, so the loop tries again.
    g_comm.hailLook = true;  // drawn plain now
    setHailLook(false);
    windowSetButtonCallback(kHail, commButton, kHailCode);
}

// Builds the screen in a fixed order. The font and palette are saved before anything changes them,
// and the window is drawn under a black palette, so the finished picture appears at once when the
// colours are set.
void commCreateScreen(ShipRecord* ship) {
    g_comm.ship = ship;
    g_comm.savedFont = windowGetFont();
    shipGameHooks().setStationView(nullptr);  // the space view closes
    viewSetCurrent(nullptr);
    windowDeleteRegion(nullptr);
    color_push_palette();
    drawBackground();
    systemsAddLeaveRegion();
    drawCaptions();
    createHailButton();
    const int window = windowGetCurrentId();
    // The status film plays only when no network is open; the network's receiver buttons are given
    // the same rectangle further down.
    if (!networkIsOpen()) {
        fillBlack(kStatusX, kStatusY, kStatusWidth, 172);
        g_comm.status = createFlicBuffer(window, "commstat.flc", kStatusX, kStatusY, kStatusWidth,
                                         kStatusHeight);
    }
    g_comm.icons[0] = createFlicBuffer(window, "comicon1.flc", 109, 27, 29, 28);
    g_comm.icons[1] = createFlicBuffer(window, "comicon2.flc", 109, 392, 29, 28);
    g_comm.box = CommTextBox{271, 248, 246, 137, kStationFont, 5, 0, 523, 257, 9, 118, 9, 9, {}};
    systemsLoadImage("commbtns.gfx", &g_comm.box.image);
    g_comm.boxMade = true;
    color_set_black_palette();
    mouse_show();
    mouseLoad("default.mdf");
    netfaceAddReceiverButtons(kStatusX, kStatusY, kStatusWidth, kStatusHeight);
    windowRefresh();
    color_set_palette(color_table_palette);
    systemsState().systemsScreenExitFlag = 0;
    // Needs the hail button to exist, and must come before the list is drawn so that no row left
    // from an earlier visit turns red.
    resetHail();
    g_comm.picture = Picture::Nothing;
    commDrawObjectives();
    commDrawTargets();
    // Hooked up last, because the receiver draws into the window as soon as it is called.
    keySetScriptKeysHook(commReceiveScriptKeys);
}

// Redrawn after a dialog or message drew over the screen.
void redrawScreen() {
    // Goes from back to front: the background covers the whole window, so everything drawn before
    // it would be lost.
    drawBackground();
    drawCaptions();
    commDrawTargets();
    commDrawObjectives();
    redrawPicture();
    systemsCheckEscape();
    windowRefresh();
    color_set_palette(color_table_palette);
    systemsState().systemsRedrawFlag = 0;
}

void refreshTargetSide() {
    if (const ShipObjectives* list = objectives(); list && list->changed) commDrawObjectives();
    CommList* list = commList();
    if (list && list->dirty) {
        if (objintIsOpen()) {
            closeShipView();
            drawCommLogo();
        }
        // The choice is an index, and after a change in the list it could mean another target, so
        // it is dropped and not carried over.
        resetHail();
        commDrawTargets();
    } else if (!list && objintIsOpen()) {
        // The list has gone while a ship's view is open. Closing the view makes this test fail on
        // the next pass, so the work is done once.
        closeShipView();
        drawCommLogo();
        resetHail();
        commDrawTargets();
    }
}

void commDestroyScreen() {
    windowDeleteButton(kHail);
    systemsFreeImage(&g_comm.hailImage);
    closeShipView();
    if (g_comm.scrollShown) {
        windowDeleteButton(kScrollUp);
        windowDeleteButton(kScrollDown);
        g_comm.scrollShown = false;
    }
    systemsFreeImage(&g_comm.box.image);
    g_comm.boxMade = false;
    destroyDisplayBuffer(&g_comm.status);
    for (DisplayBuffer*& icon : g_comm.icons) destroyDisplayBuffer(&icon);
    // Unhooked so that script keys arriving later are not drawn on a screen that has gone.
    keySetScriptKeysHook(nullptr);
    g_comm.keys = nullptr;
    g_comm.keyCount = 0;
    windowDeleteRegion("leaveStation");
    win_register_remove_window(windowGetCurrentId());
    netfaceRemoveReceiverButtons();
    windowSetFont(g_comm.savedFont);
    // Takes back the palette pushed in commCreateScreen; on an abort it is left on the stack.
    if (!systemsState().systemsAbortFlag) color_pop_palette();
    g_comm.ship = nullptr;
}

}  // namespace

const char* commTargetPictureName(const SpaceObject* object) {
    // The planet and moon names are built in this one buffer, so a returned name holds only until
    // the next such call.
    static char name[32];
    // A null object counts as type 0, which falls to the default case and gets the logo.
    const u32 type = object ? object->type : 0;
    switch (type) {
        case 1:
        case 3: {
            const int bodyType = scanBodyType(object);
            // Planet pictures count from 1 for the first planet type; a
            // body without data, or with a star's type, has none.
            if (bodyType < kFirstPlanetType) {
                debug_printf("No picture for body type %d\n", bodyType);
                return kCommLogo;
            }
            // The body type kFirstPlanetType gives complt01.gfx, and the one after it
            // complt02.gfx.
            std::snprintf(name, sizeof name, "complt%02d.gfx", bodyType - (kFirstPlanetType - 1));
            debug_printf(type == 1 ? "Type is a PLANET. Texture filename is %s\n"
                                   : "Type is a MOON. Texture filename is %s\n",
                         name);
            return name;
        }
        case 2:
            debug_printf("Type is an ASTEROID.\n");
            return "asteroid.gfx";
        case 4:
            debug_printf("Trying to talk to a sun???\n");
            return kCommLogo;
        default:
            debug_printf("Unrecognizable type!\n.");
            return kCommLogo;
    }
}

void commButton(i32 code, int event) {
    // Only notes the request, and only on release with a target chosen; the loop does the hailing.
    // The arrow codes arrive here too and are ignored.
    if (code == kHailCode && event == kButtonStateRelease && g_comm.hailIndex >= 0)
        g_comm.hailRequested = 1;
}

void commReceiveScriptKeys(const ScriptKey* keys, const char* /*title*/, int count) {
    // The array is kept by pointer and not copied, so it must stay valid until other keys arrive,
    // a new target drops it or the screen closes. With null keys the count is taken as 0, whatever
    // was passed.
    g_comm.keys = keys;
    g_comm.keyCount = keys ? count : 0;
    g_comm.keysDrawn = false;
    if (keys) {
        closeShipView();
        commDrawScriptKeys();
    } else {
        drawCommLogo();
    }
}

void commScriptKeyPressed(int key) {
    // The script is told the key's position in the array, not its letter. If two entries share a
    // key, the earlier one wins.
    for (int i = 0; i < g_comm.keyCount && g_comm.keys; ++i)
        if (g_comm.keys[i].key == key) {
            debug_printf("Found function for key %c\n", static_cast<char>(key));
            keyScriptSelect(i);
            return;
        }
}

void doSystemsInterface(ShipRecord* ship, ShipSystem* system) {
    if (!system) {
        debug_printf("doSystemsInterface: no system specified\n");
        return;
    }
    SystemsState& s = systemsState();
    commCreateScreen(ship);
    while (!s.systemsScreenExitFlag) {
        const int key = systemsCheckEscape();
        // Tested straight after the input, so that nothing more is drawn once an abort is asked
        // for; the tear-down still runs.
        if (s.systemsAbortFlag) break;
        if (s.systemsRedrawFlag) redrawScreen();
        refreshTargetSide();
        if (g_comm.keys && g_comm.keyCount > 0) {
            if (!g_comm.keysDrawn) commDrawScriptKeys();
            if (key >= 0) commScriptKeyPressed(key);
        }
        pollTargetMouse();
        const bool selected = g_comm.hailIndex >= 0;
        if (selected != g_comm.hailLook) setHailLook(selected);
        if (g_comm.shownShip) objintPickResource(nullptr, 0, nullptr);
        if (g_comm.scrollShown) pollScrollMouse();
        if (g_comm.hailRequested) {
            // Hailing is left to the comm resource's own use function. The resource is looked up
            // again here, as it may be missing; the request is then dropped.
            if (ShipResource* comm = commResource(); comm && comm->use) comm->use(comm);
            g_comm.hailRequested = 0;
        }
        if (s.systemsAbortFlag) break;
    }
    commDestroyScreen();
}

CommStationView commStationView() {
    return {g_comm.hailIndex,
            g_comm.hailRequested,
            g_comm.shownShip,
            g_comm.keyCount,
            g_comm.boxMade ? &g_comm.box : nullptr,
            g_comm.scrollShown ? 1 : 0,
            g_comm.thumbY,
            g_comm.rows,
            g_comm.rowColours};
}

void commStationReset() {
    // The images are freed before the state is overwritten, or their pointers would be lost.
    systemsFreeImage(&g_comm.hailImage);
    systemsFreeImage(&g_comm.box.image);
    g_comm = CommModule{};
}
