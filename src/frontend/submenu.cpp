/*
 * Runs the one-at-a-time key menus drawn on a bridge panel: lists of numbered items, and adjust
 * views that raise or lower one resource's value. A list builder binds keys to function slots in a
 * fresh KeyList, and keySubmenuOpen switches the panel mode, pushes the list on the key stack,
 * draws and starts the timers. Choosing a power, facing or damage-control item goes through
 * adjust, which refills the open list instead of stacking another. Closing pops the list, restores
 * the panel mode and clears the state. All of this shares g_submenu, so fields must be set before
 * opening or drawing.
 */
#include "frontend/submenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frontend/key.h"
#include "frontend/keybind.h"
#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/files/strings.h"
#include "krx/gfx/blit.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/keyboard.h"
#include "shell/event.h"
#include "shell/misc.h"
#include "ship/bridge/readout.h"
#include "ship/bridge/screen.h"
#include "ship/bridge/target.h"
#include "ship/combat/death.h"
#include "ship/core/catalog.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"
#include "station/damctrl.h"
#include "station/engineer.h"
#include "station/scriptkey.h"
#include "toolkit/history.h"

namespace {

constexpr const char* kMain = "main";
constexpr int kFont = 8;
constexpr int kCodeArrowDown = 336;
constexpr int kCodeArrowUp = 328;
// Colours are 15-bit, five bits each with red highest: 992 is 31 << 5 and 31744 is 31 << 10.
// colourOf turns them into palette indices before drawing.
constexpr u16 kGreen = 992;
constexpr u16 kRed = 31744;
constexpr u16 kBlue = 31;
constexpr u16 kBrightBlue = (10 << 10) | (10 << 5) | 31;
constexpr u16 kYellow = (31 << 10) | (31 << 5);
constexpr u32 kRefreshMs = 1000;
constexpr int kListItems = 10;  // keys '1'-'9', '0'
constexpr int kSubtargetItems = 8;
constexpr int kLayoutGerman = 2;

// Slots of the key-function table.
constexpr int kSlotClose = 48;
constexpr int kSlotValueUp = 49;
constexpr int kSlotValueDown = 50;
constexpr int kSlotShieldsOn = 53;
constexpr int kSlotShieldsOff = 54;
// Start of a run, like the other item slots: facing i uses 55 + i, up to 60. Power items take
// 61-70, damage control 71-80, subtargets 92-99 and comm entries 122-131, so a longer menu must
// not grow into its neighbour.
constexpr int kSlotFacing = 55;
constexpr int kSlotPower = 61;
constexpr int kSlotDamageControl = 71;
constexpr int kSlotSubtarget = 92;
constexpr int kSlotTurnOn = 110;
constexpr int kSlotTurnOff = 111;
constexpr int kSlotGreenAlert = 112;
constexpr int kSlotYellowAlert = 113;
constexpr int kSlotRedAlert = 114;
constexpr int kSlotComm = 122;
constexpr int kSlotPrimaryManual = 134;
constexpr int kSlotSecondaryManual = 135;
constexpr int kSlotScrollDown = 154;
constexpr int kSlotScrollUp = 155;

// Both facing tables share one index, the item number given to keyShieldFacing, so their orders
// must stay in step.
constexpr const char* kFacingTitles[6] = {"Fore", "Aft", "Starboard", "Port", "Top", "Bottom"};
constexpr const char* kFacingResources[6] = {"ShieldFore", "ShieldAft", "ShieldStarboard",
                                             "ShieldPort", "ShieldTop", "ShieldBottom"};

using EfficiencyReader = float (*)(const ShipResource* resource);
// The current level, with the requested level, the need, the range and
// the two limits.
using ValueReader = i32 (*)(ShipResource* resource, i32* requested, i32* need, i32* range,
                            i32* upper, i32* lower);
using ValueSetter = void (*)(ShipResource* resource, i32 level);
using LineWriter = void (*)(char* text, size_t size, const char* title, int on);

struct SubmenuModule {
    ShipResource* resource = nullptr;
    // 1 draws the value panel of an adjust submenu, 0 a title line above a list.
    int kind = 0;
    char* title = nullptr;  // tracked copy
    EfficiencyReader efficiency = nullptr;
    ValueReader reader = nullptr;
    ValueSetter setter = nullptr;
    LineWriter writer = nullptr;
    int step = kSubmenuStep;
    int toggleShown = 1;
    // Run once by keyPopSubmenu when the submenu closes; adjust leaves it alone, so it survives
    // the step from list to adjust view.
    void (*closed)() = nullptr;
    // The main interface's mode before the first submenu opened; -1 means none is saved.
    i32 savedMode = -1;
    EventHandle closeTimer = kNoEvent;
    EventHandle refreshTimer = kNoEvent;
    // Index of the first item drawn when the list scrolls. keySubmenuDraw pulls it back into
    // range.
    int scroll = 0;
    // Resource names by item number, filled by the power and damage-control lists so that the
    // chosen item can be looked up again.
    char names[kSubmenuNames][kSubmenuNameSize] = {};
    KeySubmenuTraceSink trace = nullptr;
    int traceDepth = 0;
};

SubmenuModule g_submenu;

// Names an entry point's call to the tests' sink; the calls it makes in
// turn are not named.
class TraceScope {
public:
    // The depth goes up even without a sink, because the destructor lowers it in every case.
    // keyShieldFacing(2) is reported as "keyShieldFacing(2)", while the keySubmenuAdjust and
    // keySubmenuOpen under it run at depth 1 and 2 and stay silent. A negative argument leaves the
    // brackets empty.
    explicit TraceScope(const char* call, int argument = -1) {
        if (g_submenu.traceDepth++ > 0 || !g_submenu.trace) return;
        std::string line = std::string(call) + "(";
        if (argument >= 0) line += std::to_string(argument);
        g_submenu.trace(line + ")");
    }
    ~TraceScope() { --g_submenu.traceDepth; }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;
};

u8 colourOf(u16 rgb15) { return color_inverse_map[rgb15 & 0x7FFF]; }

void freeTitle() {
    if (g_submenu.title) TRACKED_FREE(g_submenu.title);
    g_submenu.title = nullptr;
}

// Null is stored as an empty string, which still takes the title line in a list submenu.
void setTitle(const char* title) {
    freeTitle();
    g_submenu.title = TRACKED_STRDUP(title ? title : "");
}

// Takes the handle by reference and clears it, so a second cancel does nothing. The eventExists
// test covers a handle whose event has already gone.
void cancel(EventHandle& event) {
    if (event != kNoEvent && eventExists(event)) eventRemove(event);
    event = kNoEvent;
}

void closeTimerDue(void* /*argument*/) {
    g_submenu.closeTimer = kNoEvent;
    keySubmenuTimeout();
}

// The handle is dropped first, so that startRefreshTimer, reached through keySubmenuRefresh, finds
// no old event to remove.
void refreshTimerDue(void* /*argument*/) {
    g_submenu.refreshTimer = kNoEvent;
    keySubmenuRefresh();
}

// Restarts the countdown from the full display time, which is why opening, value changes and
// scrolling all keep the submenu alive. The time is in seconds: 4.5 gives 4500 ms, and zero or
// less gives a delay of 0.
void startCloseTimer() {
    cancel(g_submenu.closeTimer);
    const double ms = historyGetDisplayTime() * 1000.0;
    g_submenu.closeTimer = EVENT_ADD(closeTimerDue, nullptr, ms > 0.0 ? static_cast<u32>(ms) : 0u);
}

void startRefreshTimer() {
    cancel(g_submenu.refreshTimer);
    g_submenu.refreshTimer = EVENT_ADD(refreshTimerDue, nullptr, kRefreshMs);
}

// Looked up afresh on each use, as the player's ship can change. Null without a player or without
// an interface in the submenu mode; callers then open or draw nothing.
BridgeInterface* panel() {
    ShipRecord* player = shipGetPlayer();
    return player ? shipFindInterfaceByMode(player, kSubmenuPanelMode) : nullptr;
}

// Leaves the saved mode, the scroll offset, the item names and the close timer untouched; the
// closing functions deal with those they need.
void resetState() {
    g_submenu.resource = nullptr;
    g_submenu.kind = 0;
    g_submenu.efficiency = nullptr;
    g_submenu.reader = nullptr;
    g_submenu.setter = nullptr;
    g_submenu.writer = nullptr;
    g_submenu.closed = nullptr;
    g_submenu.step = kSubmenuStep;
    g_submenu.toggleShown = 1;
    freeTitle();
    cancel(g_submenu.refreshTimer);
}

// A fresh list submenu: the close timer cancelled, kind and title set, a
// new list with recording on.
KeyList* startList(const char* title) {
    cancel(g_submenu.closeTimer);
    g_submenu.kind = 0;
    setTitle(title);
    KeyList* list = keyAllocList(kAsciiListSize);
    // keySubmenuDraw walks this record to find the items, so recording must start before the first
    // keyInstall of the menu.
    keyRecordInstalls();
    return list;
}

// Item 0 gives '1', item 8 gives '9' and item 9 gives '0', matching the order of the number row.
int itemKey(int item) { return item == 9 ? '0' : '1' + item; }

// Keeps the raw resource name, since the menu shows systemDisplayName's text while
// shipFindResource needs the name itself.
void copyName(int item, const char* name) {
    if (item < 0 || item >= kSubmenuNames) return;
    // Resource names are cut to the table's 31 characters.
    copyTextField(g_submenu.names[item], name);
}

// ---- the adjust submenus' readers and writers -----------------------------------------------

i32 getResourceSliderRange(ShipResource* r, i32* requested, i32* need, i32* range, i32* upper,
                           i32* lower) {
    return getResourceReadout(r, requested, need, range, upper, lower);
}

void levelSetter(ShipResource* r, i32 level) { setResourceLevel(r, level); }

// The damage-control reader: the level held to its upper limit and given
// as the need too, so that the tick marks it.
i32 damageControlReader(ShipResource* r, i32* requested, i32* need, i32* range, i32* upper,
                        i32* lower) {
    // Two values of the engineer's slider that the panel does not show land here.
    i32 a = 0, b = 0;
    i32 level = engineerGetDCSlider(r, &a, &b, range, upper, lower);
    if (upper) level = std::min(level, *upper);
    // A requested level of 0 makes that bar zero wide, so fillBox draws nothing for it.
    if (requested) *requested = 0;
    if (need) *need = level;
    return level;
}

void damageControlSetter(ShipResource* r, i32 level) { engineerSetDCPriority(r, level); }

void onOffLine(char* out, size_t size, const char* title, int on) {
    std::snprintf(out, size, "%s: %s", systemDisplayName(title ? title : ""),
                  gameText(on ? 419 : 420));
}

// The lock is asked for on every draw, so the one-second refresh shows a change while the submenu
// is open. The on/off state plays no part.
void damageControlLine(char* out, size_t size, const char* title, int /*on*/) {
    const char* name = title ? title : "";
    const int locked = engineerIsDCLocked(shipGetPlayer(), name);
    if (locked)
        std::snprintf(out, size, "%s (%s)", systemDisplayName(name), gameText(498));
    else
        std::snprintf(out, size, "%s", systemDisplayName(name));
}

// ---- drawing ------------------------------------------------------------------------------

int itemHeight() {
    // Heights are measured in the menu's font whatever font is current. Without a text_height
    // function the result is 1, so lines still advance.
    const FontScope font(kFont);
    return text_height ? text_height() + 1 : 1;
}

int widthOf(const char* s) {
    const FontScope font(kFont);
    return text_width ? text_width(s) : 0;
}

// A filled box or an outline, clipped to the panel.
void fillBox(BridgeInterface* face, i64 x, i64 y, i64 w, i64 h, u8 colour) {
    // Corners are clamped before the size is taken: a box at x -3 with width 10 is drawn from 0 to
    // 7, and one that is empty or wholly outside draws nothing. Bar sizes can therefore be passed
    // in unchecked.
    const i64 x0 = std::max<i64>(x, 0), y0 = std::max<i64>(y, 0);
    const i64 x1 = std::min<i64>(x + w, face->width), y1 = std::min<i64>(y + h, face->height);
    if (x1 <= x0 || y1 <= y0) return;
    blit_fill(face->panel + y0 * face->width + x0, static_cast<int>(x1 - x0),
              static_cast<int>(y1 - y0), face->width, colour);
}

void outline(BridgeInterface* face, i64 x, i64 y, i64 w, i64 h, u8 colour) {
    // The two side lines are one pixel wide whatever w is, so without this test an empty outline
    // would still leave a vertical line.
    if (w <= 0 || h <= 0) return;
    fillBox(face, x, y, w, 1, colour);
    fillBox(face, x, y + h - 1, w, 1, colour);
    fillBox(face, x, y, 1, h, colour);
    fillBox(face, x + w - 1, y, 1, h, colour);
}

// The order of the tests matters: a need above the range is red even at high efficiency. Otherwise
// above 1.0 is bright blue, below 0.3 red, below 0.8 yellow, and 0.8 to 1.0 green.
u16 efficiencyColour(float e, i32 need, i32 range) {
    if (need > range) return kRed;
    if (e > 1.0f) return kBrightBlue;
    if (e < 0.3f) return kRed;
    if (e < 0.8f) return kYellow;
    return (0 << 10) | (31 << 5);
}

// The value panel of an adjust submenu: four lines.
void drawValuePanel(BridgeInterface* face, int lh) {
    ShipResource* r = g_submenu.resource;
    if (!r || !g_submenu.reader) return;
    i32 requested = 0, need = 0, range = 0, upper = 0, lower = 0;
    const i32 level = g_submenu.reader(r, &requested, &need, &range, &upper, &lower);
    if (g_submenu.writer) {
        char line[160];
        g_submenu.writer(line, sizeof line, g_submenu.title, (r->flags & kResOn) != 0);
        shipPanelText(face, line, -1, 4, kFont, colourOf(kGreen));
    }
    const float e = g_submenu.efficiency ? g_submenu.efficiency(r) : 1.0f;
    const u8 colour = colourOf(efficiencyColour(e, need, range));
    // The largest of the three values fills the whole bar width. With a panel 148 wide, w is 120;
    // range 100, need 120 and level 60 give scale 120, so an outline of 100, a level bar of 60 and
    // the need tick at 14 + 120. The requested level is left out and relies on fillBox's clipping.
    const i64 scale = std::max<i64>({range, need, level});
    // Nothing to scale by, and the divisions below would divide by zero; the text line alone
    // remains.
    if (scale <= 0) return;
    // 64-bit products: a damage-control range of 10^7 times the width.
    const i64 w = face->width - 28;
    // The three bars are drawn from the outside in, 17, 13 and 9 rows high, each starting two rows
    // lower, so they share a centre line and a later bar covers an earlier one without hiding its
    // edge.
    outline(face, 14, lh + 4, static_cast<i64>(range) * w / scale, 17,
            color_intensity_table[colour][42]);
    fillBox(face, 14, lh + 6, static_cast<i64>(requested) * w / scale, 13,
            color_intensity_table[colour][84]);
    fillBox(face, 14, lh + 8, static_cast<i64>(level) * w / scale, 9,
            color_intensity_table[colour][126]);
    // The need tick starts at row lh + 21, directly under the outline, whose last row is lh + 20.
    fillBox(face, 14 + static_cast<i64>(need) * w / scale, lh + 21, 1, 5,
            color_intensity_table[colour][126]);
}

bool shownKey(int code) {
    // Joystick buttons 1-4 (529-532) and 5-8 (537-540) may be bound in the list but are not shown
    // as menu lines.
    if ((code >= 529 && code <= 532) || (code >= 537 && code <= 540)) return false;
    return true;
}

struct Item {
    int code;
    int function;
};

}  // namespace

// ---- opening and closing --------------------------------------------------------------------

void keySubmenuOpen(KeyList* list, int refresh) {
    // Takes over the list: it ends up on the key stack or is freed, so the caller must not use it
    // afterwards.
    const TraceScope scope("keySubmenuOpen", refresh);
    ShipRecord* player = shipGetPlayer();
    BridgeInterface* face = panel();
    if (!player || !face) {
        // Nothing opens; the caller's list goes.
        keyFreeList(list);
        return;
    }
    // Saved only once. When an adjust view reopens the submenu, the current mode is already the
    // submenu's own, and saving that would lose the mode to return to.
    if (g_submenu.savedMode == -1) g_submenu.savedMode = shipGetInterfaceMode(kMain);
    shipSetInterfaceMode(kMain, kSubmenuPanelMode);
    shipClearPanel(face);
    // Added here for every submenu; keySubmenuAdjust wipes the list's bindings and gets Escape
    // back through this line.
    keyInstall(list, keycode::kEscape, kSlotClose);
    if (!keyStackPush(list)) {
        keyFreeList(list);
        return;
    }
    keySubmenuDraw();
    startCloseTimer();
    cancel(g_submenu.refreshTimer);
    // Without refresh the panel keeps what was drawn last, which the empty comm submenu depends
    // on.
    if (refresh) startRefreshTimer();
}

void keyPopSubmenu() {
    const TraceScope scope("keyPopSubmenu");
    // The last list on the stack is the bridge's own and must stay.
    if (keyStackDepth() <= 1) return;
    g_submenu.scroll = 0;
    keyStopRecording();
    keyFreeList(keyStackPop());
    if (BridgeInterface* face = panel()) shipClearPanel(face);
    if (g_submenu.savedMode != -1) {
        shipSetInterfaceMode(kMain, static_cast<u32>(g_submenu.savedMode));
        g_submenu.savedMode = -1;
    } else {
        shipSetInterfaceMode(kMain, 1);
    }
    // The callback is taken out of the state before it runs, so a close started from inside it
    // cannot call it a second time.
    void (*closed)() = g_submenu.closed;
    g_submenu.closed = nullptr;
    if (closed) closed();
    resetState();
    keyScriptClear();
}

// keyPopSubmenu does not touch the close timer, so it is cancelled here first. The second
// keyScriptClear matters when no submenu is open, because keyPopSubmenu then returns before
// reaching its own.
void keyResetSubmenu() {
    const TraceScope scope("keyResetSubmenu");
    cancel(g_submenu.closeTimer);
    keyPopSubmenu();
    keyScriptClear();
}

void keySubmenuTimeout() {
    const TraceScope scope("keySubmenuTimeout");
    g_submenu.closeTimer = kNoEvent;
    keyPopSubmenu();
    keyScriptClear();
}

// Each event fires once and is started again here, so the redraws end by themselves once the
// submenu or the panel is gone. The close timer is not restarted: redrawing does not keep a
// submenu open.
void keySubmenuRefresh() {
    g_submenu.refreshTimer = kNoEvent;
    if (!panel() || keyStackDepth() <= 1) return;
    keySubmenuDraw();
    startRefreshTimer();
}

// The state half of startList, for a caller that allocates its own list. With no resource set, the
// value functions return at once and no on/off key is added.
void keySubmenuPrepare(const char* title) {
    cancel(g_submenu.closeTimer);
    g_submenu.kind = 0;
    g_submenu.resource = nullptr;
    setTitle(title);
}

// The next close then falls back to mode 1, and the next open saves the mode afresh.
void keySubmenuForgetMode() { g_submenu.savedMode = -1; }
ShipResource* keySubmenuResource() { return g_submenu.resource; }

void keySubmenuAdjust() {
    const TraceScope scope("keySubmenuAdjust");
    // Only an open submenu turns into an adjust submenu: an item bound on
    // the bridge itself (a key file may bind any function there) would
    // take the bridge's own list. What the caller set up goes.
    if (keyStackDepth() <= 1) {
        debug_printf("keySubmenuAdjust: no submenu is open\n");
        resetState();
        return;
    }
    // The open list is popped, refilled and pushed again, so the stack gets no deeper and a single
    // Escape leaves the adjust view for the bridge.
    KeyList* list = keyStackPop();
    if (!list) return;
    // -1 means no function, so the old item keys stop working and keySubmenuDraw skips them.
    std::fill(list->entries.begin(), list->entries.end(), -1);
    keyRecordInstalls();
    static constexpr char kUp[5] = {'=', '+', '+', '=', '+'};
    static constexpr char kDown[5] = {'-', '=', '*', '-', '*'};
    // The key tables have five entries, one per keyboard layout; the clamp keeps an unexpected
    // layout number inside them. Layout 0 gets '=' and '-', layout 2 '+' and '*'.
    const int layout = std::clamp(kb_get_layout(), 0, 4);
    keyInstall(list, kUp[layout], kSlotValueUp);
    keyInstall(list, kDown[layout], kSlotValueDown);
    // A resource that is on gets the turn-off slot, one that is off the turn-on slot. Damage
    // control passes a toggle of 0 and has no such key.
    if (g_submenu.toggleShown && g_submenu.resource)
        keyInstall(list, 't', (g_submenu.resource->flags & kResOn) ? kSlotTurnOff : kSlotTurnOn);
    keySubmenuOpen(list, 1);
}

// ---- drawing ------------------------------------------------------------------------------

void keySubmenuDraw() {
    BridgeInterface* face = panel();
    if (!face || !face->panel) return;
    shipClearPanel(face);
    const int lh = itemHeight();
    const u8 green = colourOf(kGreen);
    // Lines kept free above the items: four for the value panel, one for a title.
    int header = 0;
    if (g_submenu.kind == 1) {
        drawValuePanel(face, lh);
        header = 4;
    } else if (g_submenu.title) {
        shipPanelText(face, systemDisplayName(g_submenu.title), -1, 4, kFont, green);
        header = 1;
    }

    const KeyList* top = keyStackTop();
    std::vector<Item> items;
    bool scrollable = false;
    // A recorded key becomes an item only if the top list still binds it and its slot has both a
    // handler and a name. The scroll keys are not listed; their presence switches scrolling on.
    for (int code : keyInstallRecord()) {
        if (!top || code < 0 || code >= static_cast<int>(top->entries.size())) continue;
        const int f = top->entries[static_cast<size_t>(code)];
        if (f == -1 || !shownKey(code)) continue;
        const KeyFunction* slot = keyFunction(f);
        if (!slot || !slot->handler || !slot->named) continue;
        if (f == kSlotScrollDown || f == kSlotScrollUp) {
            scrollable = true;
            continue;
        }
        items.push_back({code, f});
    }
    const int total = static_cast<int>(items.size());
    // Counts the items that fit in one column. With height 100, line height 9 and one header line,
    // the ninth item ends at 10 * 9 + 4 = 94 and fits, the tenth would end at 103, so the result
    // is 9.
    int fitting = 0;
    while (fitting < total && (header + fitting + 1) * lh + 4 <= face->height) ++fitting;
    if (fitting >= total) {
        g_submenu.scroll = 0;
        scrollable = false;
    } else if (g_submenu.scroll + fitting > total) {
        // Keeps the last page full: with 10 items and 9 fitting, the offset can be at most 1. It
        // also corrects an offset that keySubmenuScroll raised too far.
        g_submenu.scroll = std::max(total - fitting, 0);
    }

    int line = header;
    int column = 0;
    int shown = 0;
    for (int i = scrollable ? g_submenu.scroll : 0; i < total; ++i) {
        const KeyFunction* slot = keyFunction(items[static_cast<size_t>(i)].function);
        const u8 colour = colourOf(slot->colour);
        const std::string key = keyAsciiName(items[static_cast<size_t>(i)].code) + ":";
        const int keyX = column == 0 ? 14 : face->width / 2;
        const int nameX = column == 0 ? 29 : keyX + 15;
        const int y = 4 + lh * line;
        shipPanelText(face, key.c_str(), keyX, y, kFont, colour);
        shipPanelText(face, slot->name.c_str(), nameX, y, kFont, colour);
        ++shown;
        ++line;
        // Tests whether the next line would still fit. A scrolling list stops here; any other goes
        // on in a second column from mid-panel, and items beyond that column are not drawn.
        if ((line + 1) * lh + 4 > face->height) {
            if (scrollable || column == 1) break;
            column = 1;
            line = header;
        }
    }
    if (scrollable) {
        const char up[2] = {24, 0};
        const char down[2] = {25, 0};
        // The marks appear only where something is hidden: the upper one when items were skipped
        // at the top, the lower one when the last drawn item is not the last of the list.
        if (g_submenu.scroll > 0)
            shipPanelText(face, up, face->width - widthOf(up) - 4, 8, kFont, green);
        if (g_submenu.scroll + shown < total)
            shipPanelText(face, down, face->width - widthOf(down) - 4, face->height - lh + 1 - 8,
                          kFont, green);
    }
}

// ---- value up and down, scrolling -----------------------------------------------------------

void keySubmenuValueUp() {
    const TraceScope scope("keySubmenuValueUp");
    ShipResource* r = g_submenu.resource;
    if (!r || !g_submenu.reader || !g_submenu.setter) return;
    i32 requested = 0, need = 0, range = 0, upper = 0, lower = 0;
    const i32 level = g_submenu.reader(r, &requested, &need, &range, &upper, &lower);
    // The sum is taken in 64 bits so it cannot overflow, then held to the upper limit: level 95,
    // step 10 and limit 100 set 100.
    const i64 wanted = static_cast<i64>(level) + g_submenu.step;
    g_submenu.setter(r, static_cast<i32>(std::min<i64>(wanted, upper)));
    keySubmenuDraw();
    startCloseTimer();
}

void keySubmenuValueDown() {
    const TraceScope scope("keySubmenuValueDown");
    ShipResource* r = g_submenu.resource;
    if (!r || !g_submenu.reader || !g_submenu.setter) return;
    i32 requested = 0, need = 0, range = 0, upper = 0, lower = 0;
    // The level is read again on each press, so the step starts from the present value. The 64-bit
    // subtraction is held to the smallest i32 and cannot wrap round.
    const i32 level = g_submenu.reader(r, &requested, &need, &range, &upper, &lower);
    // No lower bound here: the setter keeps its own limits.
    g_submenu.setter(r, static_cast<i32>(std::max<i64>(static_cast<i64>(level) - g_submenu.step,
                                                       std::numeric_limits<i32>::min())));
    keySubmenuDraw();
    startCloseTimer();
}

// Scrolling down has no bound here, because only keySubmenuDraw knows how many items fit; it cuts
// the offset back in the same call.
void keySubmenuScroll(int down) {
    const TraceScope scope("keySubmenuScroll", down);
    if (down)
        ++g_submenu.scroll;
    else
        g_submenu.scroll = std::max(g_submenu.scroll - 1, 0);
    cancel(g_submenu.refreshTimer);
    startCloseTimer();
    keySubmenuDraw();
    startRefreshTimer();
}

// ---- the submenus -----------------------------------------------------------------------------

void keyShieldsSubmenu() {
    const TraceScope scope("keyShieldsSubmenu");
    ShipRecord* player = shipGetPlayer();
    if (!player) {
        debug_printf("No %s\n", "player");
        return;
    }
    ShipResource* shields = player->shields;
    if (!shields) {
        debug_printf("No %s\n", "shields");
        return;
    }
    if (!panel()) return;
    KeyList* list = startList(shields->name);
    g_submenu.resource = shields;
    keyInstall(list, 'u', kSlotShieldsOn);
    keyInstall(list, 'd', kSlotShieldsOff);
    for (int i = 0; i < 6; ++i) keyInstall(list, '1' + i, kSlotFacing + i);
    // The turn-on and turn-off slots are shared with the power items, which use texts 423 and 424,
    // so each menu sets its own wording before it shows them.
    keySetFunctionName(kSlotTurnOn, gameText(421));
    keySetFunctionName(kSlotTurnOff, gameText(422));
    keySubmenuOpen(list, 1);
}

namespace {

// The adjust submenu of a resource of the player's ship.
void adjust(ShipResource* r, const char* title, EfficiencyReader efficiency, ValueReader reader,
            ValueSetter setter, LineWriter writer, int step, int toggle) {
    // Everything is stored before keySubmenuAdjust, which reads the toggle and resource to bind
    // keys and then draws through the reader and writer. If no submenu is open, it clears all of
    // this again.
    cancel(g_submenu.closeTimer);
    g_submenu.resource = r;
    g_submenu.kind = 1;
    setTitle(title);
    g_submenu.efficiency = efficiency;
    g_submenu.reader = reader;
    g_submenu.setter = setter;
    g_submenu.writer = writer;
    g_submenu.step = step;
    g_submenu.toggleShown = toggle;
    keySubmenuAdjust();
}

// Keeps the damage-control bar green unless the need exceeds the range, as efficiencyColour tests
// that first.
float constantEfficiency(const ShipResource* /*resource*/) { return 1.0f; }

}  // namespace

void keyShieldFacing(int item) {
    const TraceScope scope("keyShieldFacing", item);
    ShipRecord* player = shipGetPlayer();
    if (!player || item < 0 || item > 5 || !panel()) return;
    // The facing is found by name on the present ship; if it is missing, the whole submenu closes.
    ShipResource* r = shipFindResource(player, kFacingResources[item]);
    if (!r) {
        debug_printf("Couldn't find resource %s\n", kFacingResources[item]);
        keyResetSubmenu();
        return;
    }
    adjust(r, kFacingTitles[item], getResourceEfficiency, getResourceSliderRange, levelSetter,
           onOffLine, kSubmenuStep, 1);
}

void keyPowerSubmenu() {
    const TraceScope scope("keyPowerSubmenu");
    ShipRecord* player = shipGetPlayer();
    if (!player || !panel()) return;
    KeyList* list = startList(gameText(492));
    int item = 0;
    // Only accepted resources are counted, so key, slot and stored name stay in step: if resources
    // 0 and 2 pass the test, they become items 0 and 1 on keys '1' and '2', slots 61 and 62. The
    // list ends after ten.
    for (int i = 0; i < player->resourceCount && item < kListItems; ++i) {
        ShipResource* r = player->resources[i];
        if (!r || !engineerSystemTreeTest(r)) continue;
        keyInstall(list, itemKey(item), kSlotPower + item);
        keySetFunctionName(kSlotPower + item, systemDisplayName(r->name));
        copyName(item, r->name);
        ++item;
    }
    g_submenu.efficiency = getResourceEfficiency;
    g_submenu.reader = getResourceSliderRange;
    g_submenu.setter = levelSetter;
    g_submenu.writer = onOffLine;
    g_submenu.step = kSubmenuStep;
    g_submenu.toggleShown = 1;
    keySubmenuOpen(list, 1);
}

void keyPowerItem(int item) {
    const TraceScope scope("keyPowerItem", item);
    ShipRecord* player = shipGetPlayer();
    if (!player || item < 0 || item >= kListItems || !panel()) return;
    // Found by the name stored when the list was built, so a changed order of the ship's resources
    // does not pick the wrong one.
    ShipResource* r = shipFindResource(player, g_submenu.names[item]);
    if (!r) {
        debug_printf("Couldn't find resource %s\n", g_submenu.names[item]);
        keyResetSubmenu();
        return;
    }
    keySetFunctionName(kSlotTurnOn, gameText(423));
    keySetFunctionName(kSlotTurnOff, gameText(424));
    adjust(r, g_submenu.names[item], getResourceEfficiency, getResourceSliderRange, levelSetter,
           onOffLine, kSubmenuStep, 1);
}

void keyDamageControlSubmenu() {
    const TraceScope scope("keyDamageControlSubmenu");
    ShipRecord* player = shipGetPlayer();
    if (!player || !panel()) return;
    debug_printf("Damage control menu\n");
    KeyList* list = startList(gameText(491));
    int item = 0;
    for (int i = 0; i < player->resourceCount && item < kListItems; ++i) {
        ShipResource* r = player->resources[i];
        if (!r || (r->flags & kResHidden) || !engineerSystemFilter(r)) continue;
        keyInstall(list, itemKey(item), kSlotDamageControl + item);
        keySetFunctionName(kSlotDamageControl + item, systemDisplayName(r->name));
        copyName(item, r->name);
        ++item;
    }
    // The list was never pushed, so it has to be freed here and the recording stopped; the menu
    // simply does not open.
    if (item == 0) {
        keyStopRecording();
        keyFreeList(list);
        freeTitle();
        return;
    }
    // Begun only once there is something to show, and paired with engineerExitDC, which
    // keyPopSubmenu runs on closing, also from an item's adjust view.
    engineerInitDC(player);
    g_submenu.closed = engineerExitDC;
    keySubmenuOpen(list, 1);
}

void keyDamageControlItem(int item) {
    const TraceScope scope("keyDamageControlItem", item);
    ShipRecord* player = shipGetPlayer();
    if (!player || item < 0 || item >= kListItems || !panel()) return;
    ShipResource* r = shipFindResource(player, g_submenu.names[item]);
    if (!r) {
        debug_printf("Didn't find resource %s\n", g_submenu.names[item]);
        keyResetSubmenu();
        return;
    }
    adjust(r, g_submenu.names[item], constantEfficiency, damageControlReader, damageControlSetter,
           damageControlLine, kDamageControlStep, 0);
}

void keyCommSubmenu() {
    const TraceScope scope("keyCommSubmenu");
    ShipRecord* player = shipGetPlayer();
    if (!player || !panel()) return;
    KeyList* list = startList(gameText(465));
    ShipResource* comm = player->comm;
    const auto* targets = comm ? static_cast<const CommList*>(comm->kindData) : nullptr;
    if (!targets) {
        // No refresh: the message below is written straight onto the panel, and a redraw would
        // clear it away.
        keySubmenuOpen(list, 0);
        // Checked again because keySubmenuOpen may have failed to push the list.
        if (BridgeInterface* face = panel(); face && keyStackDepth() > 1)
            shipPanelText(face, gameText(415), -1, -1, kFont, colourOf(kGreen));
        return;
    }
    const ShipRecord* camera = shipGetExternalCamera();
    for (int i = 0; i < targets->count && i < kListItems && targets->entries; ++i) {
        const CommEntry& e = targets->entries[i];
        std::string name;
        u16 colour = kGreen;
        if (e.type == kCommShip && e.pointer) {
            const auto* ship = static_cast<const ShipRecord*>(e.pointer);
            // The camera is recognised by pointer or by name, and is always shown in blue under
            // its own text.
            if (ship == camera || host::equalNoCase(ship->name, "External Camera")) {
                name = gameText(61);
                colour = kBlue;
            } else {
                // A ship not yet identified appears under its class name only, but the colour
                // still tells friend from other.
                name = (ship->flags & kShipIdentified) ? ship->name : ship->className;
                colour = (ship->flags & kShipFriendly) ? kBlue : kRed;
            }
        } else if (e.type == kCommObject && e.pointer) {
            name = static_cast<const SpaceObject*>(e.pointer)->name;
        } else {
            name = gameText(62);
        }
        keyInstall(list, itemKey(i), kSlotComm + i);
        keySetFunctionItem(kSlotComm + i, name.c_str(), colour);
    }
    keyInstall(list, kCodeArrowDown, kSlotScrollDown);
    keyInstall(list, kCodeArrowUp, kSlotScrollUp);
    keySubmenuOpen(list, 1);
}

void keyAlertSubmenu() {
    const TraceScope scope("keyAlertSubmenu");
    if (!shipGetPlayer() || !panel()) return;
    KeyList* list = startList(gameText(488));
    keyInstall(list, 'r', kSlotRedAlert);
    keyInstall(list, 'y', kSlotYellowAlert);
    keyInstall(list, 'g', kSlotGreenAlert);
    keySubmenuOpen(list, 1);
}

void keyStationsSubmenu() {
    const TraceScope scope("keyStationsSubmenu");
    if (!shipGetPlayer() || !panel()) return;
    KeyList* list = startList(gameText(496));
    // The slots are not consecutive, so the table gives the order: key '1' runs slot 30, key '4'
    // slot 28.
    static constexpr int kSlots[7] = {30, 31, 26, 28, 27, 29, 25};
    for (int i = 0; i < 7; ++i) keyInstall(list, '1' + i, kSlots[i]);
    keySubmenuOpen(list, 1);
}

namespace {

// The name an order entry stands for on the target: the two weapon names
// are the target's own weapon resources.
const char* orderName(const ShipRecord* target, const char* name) {
    // Both the subtarget list and the item choice go through this, so they look up the same name.
    // Without such a weapon the order's own name is kept.
    if (std::strcmp(name, "Zeltors") == 0 && target->primaryWeapon)
        return target->primaryWeapon->name;
    if (std::strcmp(name, "Photons") == 0 && target->secondaryWeapon)
        return target->secondaryWeapon->name;
    return name;
}

}  // namespace

void keySubtargetSubmenu() {
    const TraceScope scope("keySubtargetSubmenu");
    ShipRecord* player = shipGetPlayer();
    if (!player || !panel()) return;
    const TargetRecord* target = shipGetCurrentTarget(player);
    if (!target || !target->pointer) return;
    KeyList* list = startList(gameText(489));
    int available = 0;
    if (target->type == kTargetShip) {
        const auto* ship = static_cast<const ShipRecord*>(target->pointer);
        const i32* kinds = nullptr;
        int count = 0;
        const char* const* order = shipGetSubtargetOrder(&kinds, &count);
        // The item number is the index in the order table, and keySubtargetItem uses it again. A
        // missing part therefore keeps its line as dashes instead of moving the others up: key '3'
        // means the same entry on each ship.
        for (int i = 0; order && i < count && i < kSubtargetItems; ++i) {
            const char* name = orderName(ship, order[i]);
            const bool found = kinds && kinds[i] == kSubtargetResource
                                   ? shipFindResource(ship, name) != nullptr
                                   : shipFindSystem(ship, name) != nullptr;
            if (found) ++available;
            keyInstall(list, '1' + i, kSlotSubtarget + i);
            keySetFunctionName(kSlotSubtarget + i, found ? systemDisplayName(name) : " ------");
        }
    } else if (target->type == kTargetObject) {
        const auto* object = static_cast<const SpaceObject*>(target->pointer);
        for (int i = 0; object->parts && i < object->partCount && i < kSubtargetItems; ++i) {
            keyInstall(list, '1' + i, kSlotSubtarget + i);
            keySetFunctionName(kSlotSubtarget + i, systemDisplayName(object->parts[i].name));
            ++available;
        }
    }
    if (available == 0) {
        keyStopRecording();
        keyFreeList(list);
        freeTitle();
        return;
    }
    keySubmenuOpen(list, 1);
}

void keySubtargetItem(int item) {
    const TraceScope scope("keySubtargetItem", item);
    ShipRecord* player = shipGetPlayer();
    const TargetRecord* target = player ? shipGetCurrentTarget(player) : nullptr;
    // The target is read again when the key is pressed and may differ from the one listed; if the
    // entry is not found on it, the subtarget stays as it was.
    if (target && target->pointer && item >= 0 && item < kSubtargetItems) {
        if (target->type == kTargetShip) {
            auto* ship = static_cast<ShipRecord*>(target->pointer);
            const i32* kinds = nullptr;
            int count = 0;
            const char* const* order = shipGetSubtargetOrder(&kinds, &count);
            if (order && item < count) {
                const char* name = orderName(ship, order[item]);
                if (kinds && kinds[item] == kSubtargetResource) {
                    if (ShipResource* r = shipFindResource(ship, name))
                        shipSetSubtarget(player, r, kSubtargetTypeResource);
                } else if (ShipSystem* s = shipFindSystem(ship, name)) {
                    shipSetSubtarget(player, s, kSubtargetTypeSystem);
                }
            }
        } else if (target->type == kTargetObject) {
            const auto* object = static_cast<const SpaceObject*>(target->pointer);
            // Parts have no pointer of their own here; they are passed by index with a null
            // pointer.
            if (object->partCount > item)
                shipSetSubtarget(player, nullptr, kSubtargetTypePart, item);
        }
    }
    // The submenu closes whether or not a subtarget was set.
    keyResetSubmenu();
}

void keyWeaponsSubmenu() {
    const TraceScope scope("keyWeaponsSubmenu");
    ShipRecord* player = shipGetPlayer();
    if (!player || !panel()) return;
    KeyList* list = startList(gameText(487));
    const char* manual = kb_get_layout() == kLayoutGerman ? "manuell" : "manual";
    char name[96];
    // A long weapon name is cut to fit the 96-byte buffer, which can cost the mode at the end of
    // the line.
    std::snprintf(name, sizeof name, "%s: %s", systemDisplayName(player->primaryName),
                  (player->primaryFlags & kWeaponTargeting) ? manual : "auto");
    keyInstall(list, '1', kSlotPrimaryManual);
    keySetFunctionName(kSlotPrimaryManual, name);
    std::snprintf(name, sizeof name, "%s: %s", systemDisplayName(player->secondaryName),
                  (player->secondaryFlags & kWeaponTargeting) ? manual : "auto");
    keyInstall(list, '2', kSlotSecondaryManual);
    keySetFunctionName(kSlotSecondaryManual, name);
    keySubmenuOpen(list, 1);
}

// ---- for tests --------------------------------------------------------------------------------

KeySubmenuView keySubmenuView() {
    KeySubmenuView v;
    v.kind = g_submenu.kind;
    // Points at the live title, which is freed when the title changes or the submenu closes.
    v.title = g_submenu.title;
    v.resource = g_submenu.resource;
    v.step = g_submenu.step;
    v.toggleShown = g_submenu.toggleShown;
    v.savedMode = g_submenu.savedMode;
    v.scroll = g_submenu.scroll;
    // True only if the event still exists, not merely because a handle is stored.
    v.closeTimer = g_submenu.closeTimer != kNoEvent && eventExists(g_submenu.closeTimer);
    v.refreshTimer = g_submenu.refreshTimer != kNoEvent && eventExists(g_submenu.refreshTimer);
    return v;
}

const char* keySubmenuName(int item) {
    return item >= 0 && item < kSubmenuNames ? g_submenu.names[item] : "";
}

void keySubmenuSetTraceSink(KeySubmenuTraceSink sink) { g_submenu.trace = sink; }

void keySubmenuReset() {
    // Timers and title go first, since overwriting the state would lose their handles and pointer.
    // The key stack and the interface mode are not restored. Do not call this inside a TraceScope:
    // its destructor would take the fresh depth of 0 to -1.
    cancel(g_submenu.closeTimer);
    cancel(g_submenu.refreshTimer);
    freeTitle();
    g_submenu = SubmenuModule{};
}
