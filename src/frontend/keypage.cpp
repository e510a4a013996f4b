/*
 * Lets the player rebind key functions on a page of two columns. optionsKeymapInit opens the page
 * and fills three key lists from the custom file, the default file or the built-in defaults; the
 * rows on screen are derived from those lists. optionsKeymapUpdate handles one key or click per
 * call, and a remap blocks in getUserKeyChoice, changes the lists, then rebuilds and redraws the
 * rows. optionsKeymapExit saves the lists and, in flight, hands them over for use. All of it
 * shares g_page, so init must come first and exit last.
 */
#include "frontend/keypage.h"

#include <algorithm>
#include <new>
#include <string>

#include "frontend/hooks.h"
#include "frontend/key.h"
#include "frontend/menupages.h"
#include "frontend/optwidgets.h"
#include "frontend/scancode.h"
#include "host/clock.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "ship/bridge/dispbuf.h"
#include "station/systems.h"
#include "toolkit/controls.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

constexpr const char* kKeyWindow = "key remap";
constexpr const char* kSelectionPicture = "optselct.gfx";
constexpr const char* kDoneButton = "keydone";
constexpr const char* kDefaultsButton = "keydefaults";
constexpr int kDefaultsCode = 99;
constexpr int kDoneCode = 100;
constexpr int kEntryKeyTitle = 13;
constexpr int kEntryDefaults = 217;
constexpr int kRowFont = 101;
constexpr u32 kPushButton = kWinButtonShaped;

constexpr MenuBox kKeyTitleBox = {108, 62, 300, 20};
constexpr MenuBox kKeyDoneBox = {50, 384, 90, 26};
constexpr MenuBox kDefaultsBox = {144, 384, 170, 26};
// Within a column: the function's name and its key.
constexpr int kNameOffset = 22, kNameWidth = 156;
// The name ends at 22 + 156 = 178, just short of the key at 180. Both are unscaled and pass
// through optionsScaleX when drawn.
constexpr int kKeyOffset = 180, kKeyWidth = 60;

// The key codes of the page's keys.
constexpr int kRowUp = 328, kRowDown = 336, kRowLeft = 331, kRowRight = 333;

// The blink of the row waiting for its key: grey shades 6 to 31 and back,
// a step every 40 ms.
constexpr u32 kBlinkMs = 40;
constexpr int kBlinkDarkest = 6, kBlinkBrightest = 31;

// The page's whole state. The lists are the data and the rows only a view of them, so each change
// to a list needs rebuildRows. The lists and the icon are raw pointers: assigning a fresh KeyPage
// frees neither, so they must be released or handed over first. An empty bar means the selection
// picture did not load.
struct KeyPage {
    bool open = false;
    std::vector<KeyBinding> rows;
    int selection = 0;
    KeyList* ascii = nullptr;
    KeyList* direct = nullptr;
    KeyList* shift = nullptr;
    int previousWindow = -1;
    bool windowMade = false;
    DisplayBuffer* icon = nullptr;
    std::vector<u8> bar;
    int barWidth = 0, barHeight = 0;
    bool defaultsWanted = false;
    bool doneWanted = false;
};
KeyPage g_page;

int rowCount() { return static_cast<int>(g_page.rows.size()); }
int half() { return (rowCount() + 1) / 2; }

// The top-left of a row's place: its column and line.
void rowPlace(int row, int* x, int* y) {
    const int column = row < half() ? 0 : 1;
    const int line = row - column * half();
    *x = kKeyColumnLeft + kKeyColumnWidth * column;
    *y = kKeyRowsTop + kKeyRowHeight * line;
}

// The pointers are nulled as well, so no freed list can be reached through g_page afterwards.
void freeLists() {
    for (KeyList** list : {&g_page.ascii, &g_page.direct, &g_page.shift}) {
        keyFreeList(*list);
        *list = nullptr;
    }
}

// The list types of the functions the page's lists bind.
void markListTypes() {
    // Needed after keySetDefaults, which both callers run first. Empty entries (-1) and numbers
    // outside the function table are skipped. A function bound in several lists ends with the type
    // of the last one here, the shift list.
    const struct {
        const KeyList* list;
        int type;
    } lists[] = {
        {g_page.ascii, kListAscii}, {g_page.direct, kListDirect}, {g_page.shift, kListShift}};
    for (const auto& l : lists)
        for (int function : l.list->entries)
            if (function >= 0 && function < kKeyFunctionCount)
                keySetFunctionListType(function, l.type);
}

void clearLists() {
    for (KeyList* list : {g_page.ascii, g_page.direct, g_page.shift})
        std::fill(list->entries.begin(), list->entries.end(), -1);
}

// The layout's default file, else the built-in defaults (which a player
// who has no default file still wants rather than no keys at all).
void readDefaults() {
    const std::string defaults = optionsDefaultKbfName();
    if (keyReadBindings(defaults.c_str(), g_page.ascii, g_page.direct, g_page.shift)) return;
    keySetDefaults(g_page.ascii, g_page.direct, g_page.shift);
    markListTypes();
}

// The new list may be shorter, so the selection is pulled back into it. With no rows it becomes 0,
// which is not a valid row; remapRow and getUserKeyChoice check the range for that reason.
void rebuildRows() {
    keyBuildBindingList(&g_page.rows, g_page.ascii, g_page.direct, g_page.shift);
    g_page.selection = std::clamp(g_page.selection, 0, std::max(rowCount() - 1, 0));
}

// One row's texts (and the bar when it is the selected one), the name in
// green and the key in white, or both in the colour given.
void drawRow(int row, int shade) {
    // Expects the row font to be set and leaves the text colour changed; drawRows resets the style
    // after its last row. A negative shade means the normal colours.
    const KeyBinding& b = g_page.rows[static_cast<size_t>(row)];
    int x = 0, y = 0;
    rowPlace(row, &x, &y);
    const int sx = optionsScaleX(x), sy = optionsScaleY(y);
    const int band = optionsScaleY(kKeyRowHeight);
    // The row is wiped first because the blink draws it again and again in the same place.
    windowFillRect(sx, sy, optionsScaleX(kKeyColumnWidth), band, 0.0f, 0.0f, 0.0f);
    // The font's line may be taller than a row: its glyphs still fit.
    const int height = std::max(band, text_height ? text_height() : 0);
    if (row == g_page.selection && !g_page.bar.empty())
        windowBlitTransparentAt(g_page.bar.data(), g_page.barWidth, g_page.barHeight, x, y,
                                g_page.barWidth, g_page.barHeight);
    // Shade 31 gives full white (31 / 31 = 1.0) and shade 6 a dark grey of about 0.19.
    const float grey = static_cast<float>(shade) / kBlinkBrightest;
    const std::string name = std::string(b.functionName) + ":";
    if (shade >= 0)
        windowSetTextColor(grey, grey, grey);
    else
        windowSetTextColor(0.22f, 1.0f, 0.22f);
    windowPrint(name.c_str(), optionsScaleX(x + kNameOffset), sy, optionsScaleX(kNameWidth), height,
                kJustifyLeft);
    if (shade >= 0)
        windowSetTextColor(grey, grey, grey);
    else if (std::string(b.keyName) == "???")
        windowSetTextColor(1.0f, 0.22f, 0.22f);
    else
        windowSetTextColor(1.0f, 1.0f, 1.0f);
    windowPrint(b.keyName, optionsScaleX(x + kKeyOffset), sy, optionsScaleX(kKeyWidth), height,
                kJustifyLeft);
}

void drawRows() {
    const int font = windowGetFont();
    windowSetFont(kRowFont);
    const int bottom = kKeyRowsTop + kKeyRowHeight * half();
    windowFillRect(optionsScaleX(kKeyColumnLeft), optionsScaleY(kKeyRowsTop),
                   optionsScaleX(2 * kKeyColumnWidth), optionsScaleY(bottom - kKeyRowsTop), 0.0f,
                   0.0f, 0.0f);
    for (int row = 0; row < rowCount(); ++row) drawRow(row, -1);
    windowResetTextStyle();
    windowSetFont(font);
    windowRefresh();
}

void buttonPressed(i32 code, int state) {
    // Acts on the release only and just notes the wish; the next optionsKeymapUpdate carries it
    // out, outside the callback.
    if (state != kButtonStateRelease) return;
    if (code == kDefaultsCode) g_page.defaultsWanted = true;
    if (code == kDoneCode) g_page.doneWanted = true;
}

void addButton(const char* name, int label, const MenuBox& box, int code) {
    const int width = optionsScaleX(box.width), height = optionsScaleY(box.height);
    windowAddButton(name, optionsScaleX(box.x), optionsScaleY(box.y), width, height, kPushButton);
    menuAddButton(name, gameTextString(label).c_str(), kMenuButtonFont, box.x, box.y, width,
                  height);
    windowSetButtonCallback(name, buttonPressed, code);
}

// The point is in window pixels and the box unscaled. The right and bottom edges do not belong to
// the box.
bool insideBox(const MenuBox& box, int x, int y) {
    const int left = optionsScaleX(box.x), top = optionsScaleY(box.y);
    return x >= left && y >= top && x < left + optionsScaleX(box.width) &&
           y < top + optionsScaleY(box.height);
}

bool shiftHeld() {
    const u8* down = kbKeyDownTable();
    return down && (down[kScanLeftShift] != kKeyUp || down[kScanRightShift] != kKeyUp);
}

// The row's own key, as the answer of Esc.
KeyChoice ownKey(const KeyBinding& b) {
    KeyChoice c;
    // The key code of a row is a character in the ASCII list but a scan code in the other two, so
    // the missing half is converted with a2s or s2a. A cancelled wait thus still gives remapRow a
    // complete choice.
    switch (b.listType) {
        case kListAscii:
            c.key = b.keyCode;
            c.scan = a2s(b.keyCode);
            break;
        case kListDirect:
        case kListShift:
            c.scan = b.keyCode;
            c.key = s2a(b.keyCode);
            c.shifted = b.listType == kListShift ? 1 : 0;
            break;
        default:
            debug_printf("ERROR: invalid keylist type passed to getUserKeyChoice(%d)", b.listType);
            break;
    }
    return c;
}

void remapRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    const KeyChoice choice = getUserKeyChoice(row);
    // A copy, because rebuildRows refills the rows this would otherwise refer to.
    const KeyBinding b = g_page.rows[static_cast<size_t>(row)];
    int type = b.listType;
    // The shift list goes before the direct one here, unlike in the other key calls. All three
    // have the same type, so the compiler would not notice a swap.
    keyRemap(choice.key, choice.scan, choice.shifted, b.function, &type, g_page.ascii, g_page.shift,
             g_page.direct);
    rebuildRows();
    drawRows();
}

}  // namespace

int optionsKeymapInit() {
    g_page = KeyPage{};
    try {
        // Reserved before any window or list exists, so the failure return has nothing to undo.
        g_page.rows.reserve(kBindingRowsMax);
    } catch (const std::bad_alloc&) {
        debug_printf("Calamity!  not enough mem to malloc mey map list!!!\n");
        return 0;
    }
    g_page.previousWindow = windowGetCurrent();
    // windowMade is set only when the window was both created and selected; otherwise the page
    // draws in the window that was current, and optionsKeymapExit deletes no window or button.
    if (windowCreate(kKeyWindow, 0, 0, windowGetScreenWidth(), windowGetScreenHeight(), 0, 0) >=
            0 &&
        windowSelect(kKeyWindow)) {
        g_page.windowMade = true;
        windowRaise();
    }
    g_page.open = true;
    const int font = windowGetFont();
    const int window = windowGetCurrentId();
    g_page.icon = createFlicBuffer(window, kMenuIcon, kMenuIconBox.x, kMenuIconBox.y,
                                   kMenuIconBox.width, kMenuIconBox.height);
    int width = 0, height = 0;
    if (u8* pixels = pictureLoadRemapped(kSelectionPicture, &width, &height)) {
        if (width > 0 && height > 0) {
            // The pixels are copied, so the loaded picture can be freed at once, whatever its
            // size.
            g_page.bar.assign(pixels, pixels + static_cast<size_t>(width) * height);
            g_page.barWidth = width;
            g_page.barHeight = height;
        }
        TRACKED_FREE(pixels);
    }
    windowSetFont(kMenuTitleFont);
    windowSetTextColor(0.22f, 1.0f, 0.22f);
    windowPrint(gameTextString(kEntryKeyTitle).c_str(), optionsScaleX(kKeyTitleBox.x),
                optionsScaleY(kKeyTitleBox.y), optionsScaleX(kKeyTitleBox.width),
                optionsScaleY(kKeyTitleBox.height), kJustifyLeft);
    windowResetTextStyle();
    windowSetFont(font);
    addButton(kDoneButton, kMenuDoneEntry, kKeyDoneBox, kDoneCode);
    addButton(kDefaultsButton, kEntryDefaults, kDefaultsBox, kDefaultsCode);

    g_page.ascii = keyAllocList(kAsciiListSize);
    g_page.direct = keyAllocList(kScanListSize);
    g_page.shift = keyAllocList(kScanListSize);
    const std::string custom = gameResolvePath(kCustomBindings);
    // The player's own file comes first, then the layout's default file, then the built-in
    // defaults. Only the last step needs markListTypes.
    if (!keyReadBindings(custom.c_str(), g_page.ascii, g_page.direct, g_page.shift)) {
        const std::string defaults = optionsDefaultKbfName();
        if (!keyReadBindings(defaults.c_str(), g_page.ascii, g_page.direct, g_page.shift)) {
            debug_printf("Warning2: default key bindings file not found...creating.\n");
            keySetDefaults(g_page.ascii, g_page.direct, g_page.shift);
            markListTypes();
        }
    }
    rebuildRows();
    drawRows();
    return 1;
}

int optionsKeymapUpdate(int key) {
    KeyPage& k = g_page;
    if (!k.open || !k.ascii) return 1;
    if (k.doneWanted) {
        k.doneWanted = false;
        menuReturnToVideoOptions();
        return 1;
    }
    if (k.defaultsWanted) {
        k.defaultsWanted = false;
        clearLists();
        readDefaults();
        rebuildRows();
        drawRows();
        return 1;
    }
    const int last = std::max(rowCount() - 1, 0);
    switch (key) {
        case kRowUp:
        case kRowDown:
        case kRowLeft:
        case kRowRight: {
            // Left and right move by a whole column. With 7 rows, right from row 1 goes to row 5,
            // while right from row 3 would give 7 and is clamped to 6.
            const int step = key == kRowUp     ? -1
                             : key == kRowDown ? 1
                             : key == kRowLeft ? -half()
                                               : half();
            k.selection = std::clamp(k.selection + step, 0, last);
            drawRows();
            return 1;
        }
        case keycode::kEscape:
            debug_printf("optionsKeymapUpdate:  ESC hit.\n");
            menuReturnToVideoOptions();
            return 1;
        case keycode::kEnter:
            remapRow(k.selection);
            return 1;
        default:
            break;
    }
    if (mouse_get_buttons() & kMouseLeftPress) {
        int x = 0, y = 0;
        mouse_get_position(&x, &y);
        // The mouse position is made relative to the window, as the scaled edges below are.
        x -= windowGetX();
        y -= windowGetY();
        const int left = optionsScaleX(kKeyColumnLeft), top = optionsScaleY(kKeyRowsTop);
        const int right = optionsScaleX(kKeyColumnLeft + 2 * kKeyColumnWidth);
        const int bottom = optionsScaleY(kKeyRowsTop + kKeyRowHeight * half());
        // The buttons below the rows take their own clicks.
        const bool onButton = insideBox(kKeyDoneBox, x, y) || insideBox(kDefaultsBox, x, y);
        if (!onButton && x >= left && x <= right && y >= top && y <= bottom) {
            const int row = (y - top) / optionsScaleY(kKeyRowHeight) +
                            half() * ((x - left) / optionsScaleX(kKeyColumnWidth));
            if (row < rowCount()) k.selection = row;
            remapRow(k.selection);
        }
    }
    return 1;
}

int optionsKeymapExit() {
    KeyPage& k = g_page;
    // Written on every exit that still has lists, changed or not, and before the hand-over below,
    // which clears the pointers.
    if (k.ascii) {
        const std::string custom = gameResolvePath(kCustomBindings);
        keyWriteBindings(custom.c_str(), k.ascii, k.direct, k.shift);
        if (frontendGameHooks().inSpace()) {
            // In flight the new keys work at once; the key lists own them now.
            keyInstallLists(k.ascii, k.direct, k.shift);
            // Without this, freeLists below would free the lists now in use.
            k.ascii = k.direct = k.shift = nullptr;
        }
    }
    freeLists();
    destroyDisplayBuffer(&k.icon);
    if (k.windowMade) {
        // The page's window must be current for its buttons to be deleted, so this comes before
        // windowDelete and before the earlier window is selected again.
        if (windowSelect(kKeyWindow)) {
            windowDeleteButton(kDoneButton);
            windowDeleteButton(kDefaultsButton);
        }
        windowDelete(kKeyWindow);
    }
    if (k.previousWindow >= 0) windowSelectIndex(k.previousWindow);
    g_page = KeyPage{};
    return 0;
}

KeyChoice getUserKeyChoice(int row) {
    KeyChoice choice;
    if (row < 0 || row >= rowCount()) return choice;
    debug_printf("waiting for key...");
    const KeyBinding own = g_page.rows[static_cast<size_t>(row)];
    const SystemsState& s = systemsState();
    const int font = windowGetFont();
    windowSetFont(kRowFont);
    int shade = kBlinkDarkest, direction = 1;
    // Set one step back so that the first pass draws at once. The unsigned subtraction stays right
    // when the tick count wraps.
    u32 lastStep = host::ticks() - kBlinkMs;
    for (;;) {
        const u32 now = host::ticks();
        if (now - lastStep >= kBlinkMs) {
            lastStep = now;
            drawRow(row, shade);
            int x = 0, y = 0;
            rowPlace(row, &x, &y);
            windowRefreshRect(optionsScaleX(x), optionsScaleY(y),
                              optionsScaleX(x + kKeyColumnWidth), optionsScaleY(y + kKeyRowHeight));
            // Turns before leaving the range: at 31 the next shade would be 32, so the direction
            // flips and 30 follows. Each way takes 25 steps, about a second.
            if (shade + direction > kBlinkBrightest || shade + direction < kBlinkDarkest)
                direction = -direction;
            shade += direction;
        }
        int key = input_get_event();
        // Mouse events count as no key, so a click cannot be bound or end the wait. A button flag
        // set meanwhile waits for the next optionsKeymapUpdate.
        if (key == kInputMouseEvent) key = -1;
        key = getInputKey(key);
        // A screen ended from outside (the ship lost, a warp) ends the wait
        // as Esc would.
        if (key == keycode::kEscape || s.systemsAbortFlag || s.systemsLeaveFlag) {
            choice = ownKey(own);
            break;
        }
        if (key == -1) {
            inputWaitForFrame(now, kSimulationStep);
            continue;
        }
        // A reserved key is ignored and the wait goes on.
        if (optionsKeyIsReserved(key)) continue;
        choice.key = key;
        choice.scan = a2s(key);
        // Shift is read when the key is accepted, since the key code alone does not set this
        // field.
        choice.shifted = shiftHeld() ? 1 : 0;
        break;
    }
    debug_printf("got key(%c, %d) with scancode(%d)\n",
                 choice.key >= 32 && choice.key < 127 ? choice.key : '?', choice.key, choice.scan);
    windowSetFont(font);
    return choice;
}

const std::vector<KeyBinding>& optionsKeymapRows() { return g_page.rows; }
int optionsKeymapSelection() { return g_page.selection; }
// The page keeps ownership. The result is null before optionsKeymapInit and after
// optionsKeymapExit, as well as for an unknown type.
const KeyList* optionsKeymapList(int listType) {
    switch (listType) {
        case kListAscii:
            return g_page.ascii;
        case kListDirect:
            return g_page.direct;
        case kListShift:
            return g_page.shift;
        default:
            return nullptr;
    }
}

// Drops the page without saving the bindings or touching its window and buttons. The lists and the
// icon go first, as the assignment would lose their pointers.
void optionsKeymapReset() {
    freeLists();
    destroyDisplayBuffer(&g_page.icon);
    g_page = KeyPage{};
}
