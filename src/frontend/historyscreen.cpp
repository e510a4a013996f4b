/*
 * Shows the message history as a full-screen page and runs its own input loop until the player
 * leaves. doHistoryInterface pauses the game, takes the screen, builds two buttons and, when there
 * are lines, a list with a scroll bar. The button callbacks only set marks in g_screen, which the
 * loop reads on its next round, while list and bar move each other through callbacks. Teardown
 * follows the loop, so each way out of it passes through the same steps.
 */
#include "frontend/historyscreen.h"

#include <string>
#include <vector>

#include "frontend/fullscreen.h"
#include "frontend/hooks.h"
#include "frontend/menupages.h"
#include "krx/core/alloc.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "net/network.h"
#include "ship/bridge/dispbuf.h"
#include "ship/core/ship.h"
#include "station/systems.h"
#include "toolkit/history.h"
#include "toolkit/scroll.h"
#include "toolkit/scrolllist.h"
#include "toolkit/sysimage.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

constexpr int kEntryEmpty = 28;
constexpr int kEntryTitle = 29;
constexpr int kEntryClear = 30;
constexpr const char* kPicture = "history.gfx";
constexpr const char* kScrollPicture = "mainbtns.gfx";
constexpr int kHistoryListFont = 100;
constexpr u32 kShapedButton = kWinButtonShaped;  // rounded corners show through
constexpr int kArrowWidth = 14, kArrowHeight = 17, kThumbSide = 14;
constexpr int kShadeColumn = 64;  // the shading table's column that darkens by half

constexpr MenuBox kTitleBox = {108, 62, 300, 0};
constexpr MenuBox kDoneBox = {50, 384, 130, 26};
constexpr MenuBox kClearBox = {184, 384, 130, 26};
constexpr MenuBox kListBox = {58, 102, 515, 270};
constexpr MenuBox kTrack = {577, 119, 14, 238};
constexpr int kUpArrowX = 577, kUpArrowY = 99;
constexpr int kDownArrowX = 577, kDownArrowY = 360;

struct HistoryScreen {
    bool done = false;
    bool clear = false;
    ScrollDevice* bar = nullptr;
    ListDevice* list = nullptr;
};
HistoryScreen g_screen;

// Scales from a 640-wide layout and rounds up: x = 108 on a 1024-wide screen is 172.8 and gives
// 173. The 64-bit product avoids overflow before the division.
int scaleX(int x) {
    return static_cast<int>((static_cast<i64>(x) * windowGetScreenWidth() + 639) / 640);
}
// The same for a height of 480: y = 62 on a 768-high screen is 99.2 and gives 100.
int scaleY(int y) {
    return static_cast<int>((static_cast<i64>(y) * windowGetScreenHeight() + 479) / 480);
}

void doneButton(i32, int state) {
    if (state == kButtonStateRelease) g_screen.done = true;
}
void clearButton(i32, int state) {
    if (state == kButtonStateRelease) g_screen.clear = true;
}
// The list and the bar follow each other.
void barMoved(int position) {
    // The null tests here and in listScrolled cover the time while buildList is still setting up,
    // before both devices are in g_screen.
    if (g_screen.list) scrollListDrawAt(g_screen.list, position);
}
void listScrolled(int top) {
    if (g_screen.bar) scrollSetPosition(g_screen.bar, top);
}

// A missing string shows its number instead, such as "29" for the title, so the caller gets usable
// text for a button name or label.
std::string entryOrNumber(int number) {
    const char* text = stringsGet(kGameStrings, number);
    return text ? text : std::to_string(number);
}

// The menu's button look: green, a darker green while pressed, rounded
// corners, the label in black.
void styleButton(const std::string& name, int width, int height) {
    std::vector<u8> normal(static_cast<size_t>(width) * height,
                           static_cast<u8>(windowRgbIndex(5, 26, 5)));
    std::vector<u8> pressed(normal.size(), static_cast<u8>(windowRgbIndex(3, 18, 3)));
    for (std::vector<u8>* image : {&normal, &pressed}) {
        auto at = [&](int x, int y) -> u8& { return (*image)[static_cast<size_t>(y) * width + x]; };
        auto darken = [&](int x, int y) {
            at(x, y) = color_intensity_table[at(x, y)][kShadeColumn];
        };
        // An image one pixel wide or high has no inner neighbour for a corner, and the darkening
        // below would write outside it.
        if (width < 2 || height < 2) continue;
        const int corners[4][2] = {
            {0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
        // Each corner pixel becomes 0 and its two neighbours along the edges are darkened. In a
        // 130 by 26 image the bottom right clears (129, 25) and darkens (128, 25) and (129, 24).
        for (const auto& c : corners) {
            const int dx = c[0] == 0 ? 1 : -1, dy = c[1] == 0 ? 1 : -1;
            darken(c[0] + dx, c[1]);
            darken(c[0], c[1] + dy);
            at(c[0], c[1]) = 0;
        }
    }
    windowSetButtonImages(name.c_str(), pressed.data(), normal.data(), nullptr, width, height,
                          width);
    // Font and flags are saved and put back after windowResetTextStyle, so drawing a label does
    // not change how the caller's next text looks.
    const int font = windowGetFont();
    const u32 flags = windowGetTextFlags();
    windowSetFont(kMenuButtonFont);
    windowSetTextColor(0.0f, 0.0f, 0.0f);
    windowSetTextFlags(kTextFlagTransparent);
    windowDrawButtonText(name.c_str(), name.c_str(), 0, 0, 0, 0);
    windowResetTextStyle();
    windowSetTextFlags(flags);
    windowSetFont(font);
}

// The label doubles as the button's name, under which it gets its images and callback here and is
// deleted at the end of doHistoryInterface.
void addButton(const std::string& name, const MenuBox& box, WindowButtonCallback callback) {
    const int w = scaleX(box.width), h = scaleY(box.height);
    windowAddButton(name.c_str(), scaleX(box.x), scaleY(box.y), w, h, kShapedButton);
    styleButton(name, w, h);
    windowSetButtonCallback(name.c_str(), callback, 0);
}

void buildList(char** lines, int count) {
    const u32 white = static_cast<u32>(windowRgbIndex(31, 31, 31));
    ScrollDevice* bar = scrollCreate();
    StationImage image;
    systemsLoadImage(kScrollPicture, &image);
    // The picture has to hold two arrow columns and two arrow rows above the thumb, at least 28 by
    // 48 pixels. If it is smaller or did not load, cell gives null for all images.
    const bool cells = image.pixels && image.width >= 2 * kArrowWidth &&
                       image.height >= 2 * kArrowHeight + kThumbSide;
    auto cell = [&](int x, int y) -> const u8* {
        return cells ? systemsImagePixel(&image, x, y) : nullptr;
    };
    // The track's width is not scaled, because the arrows and the thumb are drawn from images of
    // fixed size.
    scrollSetRect(bar, scaleX(kTrack.x), scaleY(kTrack.y), kTrack.width, scaleY(kTrack.height));
    scrollSetUpButton(bar, cell(0, 0), cell(0, kArrowHeight), scaleX(kUpArrowX), scaleY(kUpArrowY),
                      kArrowWidth, kArrowHeight, image.pitch);
    scrollSetDownButton(bar, cell(kArrowWidth, 0), cell(kArrowWidth, kArrowHeight),
                        scaleX(kDownArrowX), scaleY(kDownArrowY), kArrowWidth, kArrowHeight,
                        image.pitch);
    scrollSetThumb(bar, cell(0, 2 * kArrowHeight), kThumbSide, kThumbSide, image.pitch);
    scrollSetFlags(bar, kScrollVertical);
    scrollSetCallbacks(bar, barMoved, nullptr, nullptr);
    if (image.pixels) TRACKED_FREE(image.pixels);

    ListDevice* list = scrollListCreate();
    scrollListSetRect(list, scaleX(kListBox.x), scaleY(kListBox.y), scaleX(kListBox.width),
                      scaleY(kListBox.height));
    scrollListSetScrollCallback(list, listScrolled);
    scrollListSetItems(list, lines, count, kHistoryListFont, 1, white, white);
    // Stored once both devices are set up; from here on the callbacks link them, and the first
    // drawing below can already use that link.
    g_screen.bar = bar;
    g_screen.list = list;

    scrollDrawButtons(bar, 0, 0);
    scrollListSetTop(list, 0);
    const int rows = scrollListLayout(list);
    // The range ends at the last top line that still fills the list: 30 lines with 12 rows visible
    // give 18.
    scrollSetRange(bar, count - rows, rows);
    scrollSetPosition(bar, 0);
    scrollListDrawAt(list, 0);
}

}  // namespace

void doHistoryInterface() {
    if (!networkIsOpen()) frontendGameHooks().pause(1);
    SystemsState& s = systemsState();
    // Cleared before the loop, which would otherwise leave at once on a request left from an
    // earlier screen. The abort flag, also tested there, is cleared by fullscreenTake.
    s.systemsScreenExitFlag = 0;
    s.systemsLeaveFlag = 0;
    ShipRecord* ship = shipGetPlayer();
    fullscreenTake(ship, kFullscreenWindow, true);

    g_screen = HistoryScreen{};
    windowDisplay(kPicture);
    const int window = windowGetCurrentId();
    DisplayBuffer* icon =
        createFlicBuffer(window, kMenuIcon, scaleX(kMenuIconBox.x), scaleY(kMenuIconBox.y),
                         scaleX(kMenuIconBox.width), scaleY(kMenuIconBox.height));
    const int font = windowGetFont();
    windowSetFont(kMenuTitleFont);
    const std::string title = entryOrNumber(kEntryTitle);
    const u32 green = static_cast<u32>(windowRgbIndex(7, 31, 7)) | kDefaultTextFlags;
    // text_height is a function pointer and may be null, in which case a height of 0 is passed.
    windowPrintRect(window, title.c_str(), scaleX(kTitleBox.width),
                    text_height ? text_height() + 1 : 0, scaleX(kTitleBox.x), scaleY(kTitleBox.y),
                    green, kJustifyLeft);
    const std::string done = entryOrNumber(kMenuDoneEntry);
    const std::string clear = entryOrNumber(kEntryClear);
    addButton(done, kDoneBox, doneButton);
    addButton(clear, kClearBox, clearButton);

    windowSetFont(kHistoryListFont);
    int count = 0;
    char** lines = historyGetAll(&count);
    // With no history neither list nor bar is created, so the loop and the teardown test both for
    // null.
    if (count == 0) {
        const std::string empty = entryOrNumber(kEntryEmpty);
        const u32 white = static_cast<u32>(windowRgbIndex(31, 31, 31)) | kDefaultTextFlags;
        windowPrintRect(window, empty.c_str(), scaleX(kListBox.width), scaleY(kListBox.height),
                        scaleX(kListBox.x), scaleY(kListBox.y), white, kJustifyLeft);
    } else {
        buildList(lines, count);
    }
    windowRefresh();

    for (;;) {
        const int key = inputNextEvent();
        if (key == keycode::kEscape || g_screen.done || s.systemsAbortFlag || s.systemsLeaveFlag ||
            s.systemsScreenExitFlag)
            break;
        // Clearing ends the screen as well, since the list on show was built from the lines as
        // they were before.
        if (g_screen.clear) {
            g_screen.clear = false;
            historyClear();
            break;
        }
        if (g_screen.bar) scrollPollMouse(g_screen.bar);
        if (g_screen.list) scrollListPollMouse(g_screen.list);
    }

    // The list was given the lines as its items, so it is destroyed before they are freed.
    if (g_screen.list) scrollListDestroy(g_screen.list);
    if (g_screen.bar) scrollDestroy(g_screen.bar);
    historyFreeLines(lines, count);
    g_screen = HistoryScreen{};
    windowSetFont(font);
    // Black before the buttons and the icon go, so their removal is not seen; fullscreenRelease
    // then brings the palette back unless the screen was aborted.
    color_set_black_palette();
    destroyDisplayBuffer(&icon);
    windowDeleteButton(done.c_str());
    windowDeleteButton(clear.c_str());
    fullscreenRelease(ship);
    frontendGameHooks().pause(0);
}
