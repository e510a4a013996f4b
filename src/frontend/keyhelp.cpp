/*
 * Lays the groups of key functions out as a still page and holds the caller in a loop of its own
 * until the page is left. optionsHelpLayout works in unscaled page coordinates and touches no
 * window; optionsHelpScreen scales and prints what it returns. The Done button's callback and the
 * loop meet only in g_help, which also keeps the printed lines for optionsHelpLastShown. The font,
 * the current window, the present interval and the pause are put back before the screen returns.
 */
#include "frontend/keyhelp.h"

#include "frontend/fullscreen.h"
#include "frontend/hooks.h"
#include "frontend/menupages.h"
#include "frontend/optwidgets.h"
#include "host/clock.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "net/network.h"
#include "shell/frameclock.h"
#include "ship/bridge/dispbuf.h"
#include "ship/core/ship.h"
#include "station/systems.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

constexpr const char* kHelpDoneButton = "helpdone";
constexpr int kHelpDoneCode = 99;
constexpr int kTextFont = 100;

constexpr int kIconX = 35, kIconY = 49, kIconSide = 24;
constexpr int kHelpTitleX = 64, kHelpTitleY = 52, kHelpTitleWidth = 538, kHelpTitleHeight = 28;
constexpr int kDoneX = 275, kDoneY = 422, kDoneWidth = 90, kDoneHeight = 26;

constexpr int kFirstColumn = 35;
constexpr int kColumnWidth = 189;
constexpr int kTop = 95;
constexpr int kBottom = 408;
constexpr int kColumnsEnd = 567;  // a column starting here or beyond is not drawn
constexpr int kLabelWidth = 63;
constexpr int kHelpNameWidth = 250;

struct HelpState {
    bool done = false;
    std::vector<HelpLine> shown;
};
HelpState g_help;

// The group's arrays are tested before their elements, since a group may have neither.
// optionsHelpLayout uses this one test both to count a group's lines and to place them, so the two
// agree.
bool shown(const char* const* const* labels, const char* const* const* names, int group, int i) {
    return labels[group] && names[group] && labels[group][i] && names[group][i];
}

// Only sets the flag: the loop in optionsHelpScreen sees it on a later pass and takes the screen
// down itself.
void helpDoneButton(i32 /*code*/, int state) {
    if (state == 1) g_help.done = true;
}

}  // namespace

std::vector<HelpLine> optionsHelpLayout(const char* const* groupNames, int groupCount,
                                        const int* counts, const char* const* const* labels,
                                        const char* const* const* names, int lineHeight) {
    std::vector<HelpLine> lines;
    if (!groupNames || !counts || !labels || !names || lineHeight <= 0) return lines;
    int x = kFirstColumn, y = kTop;
    // The next line's place: a new column when it would pass the bottom;
    // false when that column would start too far right.
    auto nextColumn = [&]() {
        // Columns start at 35, 224 and 413; the next would start at 602, past kColumnsEnd, so the
        // layout ends there and the remaining lines are dropped.
        x += kColumnWidth;
        y = kTop;
        return x < kColumnsEnd;
    };
    for (int g = 0; g < groupCount; ++g) {
        if (!groupNames[g]) continue;
        int needed = 1;
        for (int i = 0; i < counts[g]; ++i)
            if (shown(labels, names, g, i)) ++needed;
        // At line height 10 a column holds 31 lines (95 + 310 = 405). A group needing 6 lines at y
        // = 355 would reach 415, so it moves on whole. The kTop test keeps a group taller than a
        // column from leaving an empty column behind; the check in the loop below breaks it up
        // instead.
        if (y + needed * lineHeight > kBottom && y != kTop && !nextColumn()) return lines;
        lines.push_back({x, y, kColumnWidth, 2, groupNames[g]});
        y += lineHeight;
        for (int i = 0; i < counts[g]; ++i) {
            if (!shown(labels, names, g, i)) continue;
            if (y + lineHeight > kBottom && !nextColumn()) return lines;
            lines.push_back({x, y, kLabelWidth, 1, labels[g][i]});
            lines.push_back({x + kLabelWidth, y, kHelpNameWidth, 0, names[g][i]});
            y += lineHeight;
        }
        y += lineHeight;  // a blank line after the group
    }
    return lines;
}

void optionsHelpScreen(const char* title, const char* const* groupNames, int groupCount,
                       const int* counts, const char* const* const* labels,
                       const char* const* const* names) {
    ShipRecord* ship = shipGetPlayer();
    if (!ship) return;
    const int previous = windowGetCurrent();
    SystemsState& s = systemsState();
    // Cleared so that a request left from an earlier screen does not end the loop below at once.
    // systemsAbortFlag is not cleared and still ends it.
    s.systemsScreenExitFlag = 0;
    s.systemsLeaveFlag = 0;
    fullscreenTake(ship, kFullscreenWindow, true);
    g_help = HelpState{};

    windowFill(0.0f, 0.0f, 0.0f);
    DisplayBuffer* icon =
        createFlicBuffer(windowGetCurrentId(), kMenuIcon, kIconX, kIconY, kIconSide, kIconSide);
    const int font = windowGetFont();
    windowSetFont(kMenuTitleFont);
    windowSetTextColor(0.22f, 1.0f, 0.22f);
    const char* heading = title ? title : "";
    windowPrint(heading, optionsScaleX(kHelpTitleX), optionsScaleY(kHelpTitleY),
                optionsScaleX(kHelpTitleWidth), optionsScaleY(kHelpTitleHeight), 2);
    g_help.shown.push_back({kHelpTitleX, kHelpTitleY, kHelpTitleWidth, 2, heading});
    windowResetTextStyle();
    const char* doneLabel = stringsGet("zor_", kMenuDoneEntry);
    const int width = optionsScaleX(kDoneWidth), height = optionsScaleY(kDoneHeight);
    windowAddButton(kHelpDoneButton, optionsScaleX(kDoneX), optionsScaleY(kDoneY), width, height,
                    kWinButtonShaped);
    menuAddButton(kHelpDoneButton, doneLabel ? doneLabel : "", kMenuButtonFont, kDoneX, kDoneY,
                  width, height);
    windowSetButtonCallback(kHelpDoneButton, helpDoneButton, kHelpDoneCode);

    windowSetFont(kTextFont);
    windowResetTextStyle();
    // With no text_height the height is 0, optionsHelpLayout returns no lines and only the title
    // is printed.
    const int lineHeight = text_height ? text_height() : 0;
    for (const HelpLine& line :
         optionsHelpLayout(groupNames, groupCount, counts, labels, names, lineHeight)) {
        windowPrint(line.text.c_str(), optionsScaleX(line.x), optionsScaleY(line.y),
                    optionsScaleX(line.width), optionsScaleY(lineHeight), line.justification);
        g_help.shown.push_back(line);
    }
    windowRefresh();

    // Decided once, so that the resume after the loop matches the pause even if the network opens
    // or closes meanwhile.
    const bool paused = !networkIsOpen();
    if (paused) frontendGameHooks().pause(1);
    // A still screen: shown once a frame at most, polled once a frame or
    // when input comes.
    const u32 presentInterval = video_set_present_interval(kSimulationStep);
    for (;;) {
        const u32 passStart = host::ticks();
        const int key = input_get_event();
        if (key == keycode::kEscape || g_help.done || s.systemsAbortFlag || s.systemsLeaveFlag ||
            s.systemsScreenExitFlag)
            break;
        if (key == -1) inputWaitForFrame(passStart, kSimulationStep);
    }
    if (paused) frontendGameHooks().pause(0);

    windowSetFont(font);
    windowDeleteButton(kHelpDoneButton);
    destroyDisplayBuffer(&icon);
    fullscreenRelease(ship, true);
    video_set_present_interval(presentInterval);
    if (previous >= 0) windowSelectIndex(previous);
    // The shown lines stay for optionsHelpLastShown until the next screen or optionsHelpReset
    // clears them.
    g_help.done = false;
}

const std::vector<HelpLine>& optionsHelpLastShown() { return g_help.shown; }
void optionsHelpReset() { g_help = HelpState{}; }
