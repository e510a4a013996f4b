#include "frontend/joystick.h"

#include <climits>
#include <cstdio>
#include <string>

#include "host/clock.h"
#include "host/joystick.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "shell/config.h"
#include "ship/bridge/dispbuf.h"

namespace {

// The first wait for a release gives up after this many polls (the button
// may be stuck); the later ones wait until it is let go or Esc.
constexpr int kFirstReleasePolls = 100000;

// The prompt: a window with one text that closes itself.
constexpr int kPromptX = 43;
constexpr int kPromptY = 388;
constexpr int kPromptWidth = 367;
constexpr int kPromptHeight = 36;
constexpr int kPromptFont = 101;
constexpr u32 kPromptLifeMs = 3000;
constexpr u32 kStayOnTop = 4;
constexpr int kWhite = 0x7FFF;

// The "zor_" texts of the calibration.
constexpr int kTextNoJoystick = 219;
constexpr int kTextCancelled = 220;
constexpr int kTextFirstCorner = 221;
constexpr int kTextSecondCorner = 222;
constexpr int kTextCentre = 223;

// The stick's preview: an animation that follows the raw position inside
// the picture of the stick's travel.
constexpr int kPreviewX = 137;
constexpr int kPreviewY = 183;
constexpr int kPreviewSize = 32;
constexpr const char* kPreviewAnimation = "joy001.flc";
constexpr int kPreviewLeft = 46, kPreviewTravelX = 150, kPreviewRight = 196;
constexpr int kPreviewTop = 97, kPreviewTravelY = 141, kPreviewBottom = 238;

constexpr u32 kHatForward = 0, kHatRight = 9000, kHatBack = 18000, kHatLeft = 27000;

struct JoystickState {
    JoystickRecord sticks[kJoysticks];
    bool calibrating = false;
    // The prompt.
    int promptWindow = -1;
    u32 promptOpened = 0;
    std::string promptText;
    // The preview.
    int previewWindow = -1;
    DisplayBuffer* previewAnimation = nullptr;
    int previewJoystick = 0;
    int previewStartX = 0;  // the raw position when it opened
    int previewStartY = 0;
};

JoystickState g_joy;

JoystickRecord* record(int joystick) {
    return joystick >= 0 && joystick < kJoysticks ? &g_joy.sticks[joystick] : nullptr;
}

// Integer fifths toward zero, without overflow for any pair of ints.
int deadZoneBound(int limit, int centre) {
    return static_cast<int>((static_cast<i64>(limit) - centre) / 5 + centre);
}

// Equal limits would leave no travel: the high one is raised by 1 (at the
// top of int the low one gives way).
void separateLimits(int* low, int* high) {
    if (*high != *low) return;
    if (*high == INT_MAX)
        --*low;
    else
        ++*high;
}

int maskOf(u32 buttons, bool hasHat, u32 hat) {
    int mask = static_cast<int>(buttons & 0xF) | static_cast<int>((buttons & 0xF0) << 4);
    if (!hasHat) return mask;
    if (hat == kHatForward) mask |= kJoyHatForward;
    if (hat == kHatRight) mask |= kJoyHatRight;
    if (hat == kHatBack) mask |= kJoyHatBack;
    if (hat == kHatLeft) mask |= kJoyHatLeft;
    return mask;
}

void reportReadError(int code) {
    const char* name = nullptr;
    switch (code) {
        case host::kJoystickBadDevice:
            name = "MMSYSERR_BADDEVICEID";
            break;
        case host::kJoystickNoDriver:
            name = "MMSYSERR_NODRIVER";
            break;
        case host::kJoystickBadParameter:
            name = "MMSYSERR_INVALPARAM";
            break;
        case host::kJoystickUnplugged:
            name = "JOYERR_UNPLUGGED";
            break;
        default:
            debug_printf("Unknown error %d (%x)\n", code, static_cast<unsigned>(code));
            return;
    }
    debug_printf("joystickGetRawPosition: joyGetPosEx returned %s\n", name);
}

// One reading of a present joystick: false (reported) on an error. The
// number is checked before its record is read.
bool readStick(int joystick, u32 parts, host::JoystickReading* out, bool* hasHat) {
    const JoystickRecord* r = record(joystick);
    if (!r) {
        debug_printf("joystickGetRawPosition: joystick id out of range\n");
        return false;
    }
    if (!r->present) return false;
    if (r->hasHat) parts |= host::kJoystickReadHat;
    const int result = host::joystickSystem().read(joystick, parts, *out);
    if (result != host::kJoystickOk) {
        reportReadError(result);
        return false;
    }
    *hasHat = r->hasHat;
    return true;
}

// One axis of the calibrated position.
int calibratedAxis(int value, int low, int high, int limitLow, int limitHigh, int range) {
    if (value >= low && value <= high) return 0;
    i64 v = 0;
    if (value > high)
        v = value > limitHigh ? range : i64(range) * (i64(value) - high) / (i64(limitHigh) - high);
    else
        v = value < limitLow ? -i64(range)
                             : i64(range) * (i64(value) - low) / (i64(low) - limitLow);
    if (v > range) v = range;
    if (v < -i64(range)) v = -i64(range);
    return static_cast<int>(v);
}

// ---- the prompt ----

void promptTimer() {
    if (g_joy.promptWindow >= 0 && host::ticks() - g_joy.promptOpened >= kPromptLifeMs)
        joystickClosePrompt();
}

void showPromptText(int entry) { joystickShowPrompt(stringsGet("zor_", entry)); }

// ---- the preview ----

// Where the preview goes for a raw position: the stick's travel from the
// start position scaled onto the picture. A start below 64 (the stick
// hard over, or no joystick) counts as 64.
int previewCoordinate(int raw, int start, int origin, int travel, int last) {
    const int startUnits = start / 64 > 0 ? start / 64 : 1;
    const i64 at = origin + i64(travel) * (raw / 64) / (2 * startUnits);
    return static_cast<int>(at < origin ? origin : at > last ? last : at);
}

void previewFollow() {
    if (g_joy.previewWindow < 0) return;
    int x = 0, y = 0, buttons = 0;
    joystickGetRawPosition(g_joy.previewJoystick, &x, &y, &buttons);
    const int left =
        previewCoordinate(x, g_joy.previewStartX, kPreviewLeft, kPreviewTravelX, kPreviewRight);
    const int top =
        previewCoordinate(y, g_joy.previewStartY, kPreviewTop, kPreviewTravelY, kPreviewBottom);
    // Redrawn only when it moves.
    Rect at;
    if (wm_get_rect(g_joy.previewWindow, &at) == 0 && at.left == left && at.top == top) return;
    wm_move(g_joy.previewWindow, left, top);
}

void openPreview(int joystick) {
    int buttons = 0;
    g_joy.previewJoystick = joystick;
    joystickGetRawPosition(joystick, &g_joy.previewStartX, &g_joy.previewStartY, &buttons);
    // It stands for the whole calibration and is modal: the page's buttons
    // see no mouse meanwhile, so nothing clicked behind it acts afterwards.
    g_joy.previewWindow = wm_create(kPreviewX, kPreviewY, kPreviewSize, kPreviewSize,
                                    color_inverse_map[0], kStayOnTop | kWinModal);
    if (g_joy.previewWindow < 0) return;
    g_joy.previewAnimation =
        createFlicBuffer(g_joy.previewWindow, kPreviewAnimation, 0, 0, kPreviewSize, kPreviewSize);
    wm_show(g_joy.previewWindow);
    input_add_background(previewFollow);
}

void closePreview() {
    input_remove_background(previewFollow);
    destroyDisplayBuffer(&g_joy.previewAnimation);
    if (g_joy.previewWindow >= 0) wm_delete(g_joy.previewWindow);
    g_joy.previewWindow = -1;
}

// ---- the steps of calibration ----

enum class Wait { Done, Escaped };

// Polls until a button is down, keeping the last position; the poll runs
// the frame tick and reads Esc.
Wait waitForPress(int joystick, int* x, int* y) {
    for (;;) {
        if (inputNextIsEscape()) return Wait::Escaped;
        int buttons = 0;
        joystickGetRawPosition(joystick, x, y, &buttons);
        if (buttons & kJoyButtonBits) return Wait::Done;
    }
}

// Polls until every button is up (at most `polls` times when it is not
// 0). The poll runs the frame tick and ends on Esc, so a stuck button
// never hangs the game.
Wait waitForRelease(int joystick, int polls) {
    for (int n = 0;; ++n) {
        if (inputNextIsEscape()) return Wait::Escaped;
        int x = 0, y = 0, buttons = 0;
        joystickGetRawPosition(joystick, &x, &y, &buttons);
        if (!(buttons & kJoyButtonBits)) return Wait::Done;
        if (polls > 0 && n + 1 >= polls) {
            debug_printf("Button still pressed!\n");
            return Wait::Done;
        }
    }
}

int runCalibration(int joystick) {
    int lowX = 0, lowY = 0, highX = 0, highY = 0, centreX = 0, centreY = 0;
    showPromptText(kTextFirstCorner);
    bool done = waitForPress(joystick, &lowX, &lowY) == Wait::Done &&
                waitForRelease(joystick, kFirstReleasePolls) == Wait::Done;
    if (done) {
        showPromptText(kTextSecondCorner);
        done = waitForPress(joystick, &highX, &highY) == Wait::Done &&
               waitForRelease(joystick, 0) == Wait::Done;
    }
    if (done) {
        showPromptText(kTextCentre);
        done = waitForPress(joystick, &centreX, &centreY) == Wait::Done &&
               waitForRelease(joystick, 0) == Wait::Done;
    }
    if (!done) {
        showPromptText(kTextCancelled);
        return 0;
    }
    joystickSetCalibration(joystick, lowX, lowY, highX, highY, centreX, centreY,
                           kJoystickDefaultRange, kJoystickDefaultRange);
    char line[128];
    std::snprintf(line, sizeof line, "joystick = %d %d %d %d %d %d %d\n", joystick, lowX, lowY,
                  highX, highY, centreX, centreY);
    writeConfigLine("options.cfg", line);
    debug_printf("calibrateJoystick Done\n");
    return 1;
}

}  // namespace

void joystickInit() {
    for (JoystickRecord& r : g_joy.sticks) r = JoystickRecord{};
    for (int j = 0; j < kJoysticks; ++j) joystickProbe(j);
    // Only a stick found here is ever read: without one, the joystick
    // support may let go of its device scan.
    if (!joystickIsPresent(0) && !joystickIsPresent(1)) host::joystickSystem().release();
}

void joystickProbe(int joystick) {
    JoystickRecord* r = record(joystick);
    if (!r) return;
    host::JoystickCaps caps;
    r->present = host::joystickSystem().capabilities(joystick, caps) == host::kJoystickOk;
    if (!r->present) return;
    r->hasHat = (caps.flags & host::kJoystickHasHat) != 0;
    u32 parts = host::kJoystickReadX | host::kJoystickReadY | host::kJoystickReadButtons;
    if (r->hasHat) parts |= host::kJoystickReadHat;
    host::JoystickReading reading;
    if (host::joystickSystem().read(joystick, parts, reading) != host::kJoystickOk)
        r->present = false;
}

int joystickIsPresent(int joystick) {
    const JoystickRecord* r = record(joystick);
    return r && r->present ? 1 : 0;
}

int joystickIsCalibrated(int joystick) {
    const JoystickRecord* r = record(joystick);
    return r && r->calibrated ? 1 : 0;
}

void joystickSetRange(int joystick, int xRange, int yRange) {
    if (JoystickRecord* r = record(joystick)) {
        r->rangeX = xRange;
        r->rangeY = yRange;
    }
}

void joystickSetCalibration(int joystick, int lowX, int lowY, int highX, int highY, int centreX,
                            int centreY, int xRange, int yRange) {
    JoystickRecord* r = record(joystick);
    if (!r) return;
    separateLimits(&lowX, &highX);
    separateLimits(&lowY, &highY);
    r->lowX = lowX;
    r->lowY = lowY;
    r->highX = highX;
    r->highY = highY;
    r->centreX = centreX;
    r->centreY = centreY;
    r->rangeX = xRange;
    r->rangeY = yRange;
    r->deadLowX = deadZoneBound(lowX, centreX);
    r->deadLowY = deadZoneBound(lowY, centreY);
    r->deadHighX = deadZoneBound(highX, centreX);
    r->deadHighY = deadZoneBound(highY, centreY);
    r->calibrated = true;
}

int joystickGetButtons(int joystick) {
    host::JoystickReading reading;
    bool hasHat = false;
    if (!readStick(joystick, host::kJoystickReadButtons, &reading, &hasHat)) return 0;
    return maskOf(reading.buttons, hasHat, reading.hat);
}

void joystickGetRawPosition(int joystick, int* x, int* y, int* buttons) {
    int rx = 0, ry = 0, mask = 0;
    host::JoystickReading reading;
    bool hasHat = false;
    const u32 parts = host::kJoystickReadX | host::kJoystickReadY | host::kJoystickReadButtons;
    if (readStick(joystick, parts, &reading, &hasHat)) {
        rx = static_cast<int>(reading.x);
        ry = static_cast<int>(reading.y);
        mask = maskOf(reading.buttons, hasHat, reading.hat);
    }
    if (x) *x = rx;
    if (y) *y = ry;
    if (buttons) *buttons = mask;
}

void joystickGetRawPosition(int joystick, int* buttons) {
    joystickGetRawPosition(joystick, nullptr, nullptr, buttons);
}

void joystickGetPosition(int joystick, int* x, int* y, int* buttons) {
    int px = 0, py = 0, mask = 0;
    const JoystickRecord* r = record(joystick);
    if (r && r->present) {
        int rawX = 0, rawY = 0;
        joystickGetRawPosition(joystick, &rawX, &rawY, &mask);
        // Multiples of 8: the lowest bits only jitter.
        rawX &= ~7;
        rawY &= ~7;
        px = calibratedAxis(rawX, r->deadLowX, r->deadHighX, r->lowX, r->highX, r->rangeX);
        py = calibratedAxis(rawY, r->deadLowY, r->deadHighY, r->lowY, r->highY, r->rangeY);
    }
    if (x) *x = px;
    if (y) *y = py;
    if (buttons) *buttons = mask;
}

int calibrateJoystick(int joystick) {
    if (g_joy.calibrating) return 0;
    g_joy.calibrating = true;
    int result = 1;
    {
        const FontScope font;
        openPreview(joystick);
        joystickClosePrompt();
        if (!joystickIsPresent(joystick)) {
            showPromptText(kTextNoJoystick);
            debug_printf("calibrateJoystick Done\n");
        } else {
            result = runCalibration(joystick);
        }
    }
    closePreview();
    g_joy.calibrating = false;
    return result;
}

void joystickShowPrompt(const char* text) {
    joystickClosePrompt();
    const int window = wm_create(kPromptX, kPromptY, kPromptWidth, kPromptHeight,
                                 color_inverse_map[0], kStayOnTop);
    if (window < 0) return;
    g_joy.promptWindow = window;
    g_joy.promptOpened = host::ticks();
    g_joy.promptText = text ? text : "";
    if (text) {
        const FontScope font(kPromptFont);
        const int width = text_width(text);
        const int x = width < kPromptWidth ? (kPromptWidth - width) / 2 : 0;
        const int y = (kPromptHeight - text_height()) / 2;
        wm_print(window, text, kPromptWidth - x, x, y > 0 ? y : 0,
                 color_inverse_map[kWhite] | kPrintNoClear);
    }
    wm_show(window);
    input_add_background(promptTimer);
}

void joystickClosePrompt() {
    input_remove_background(promptTimer);
    if (g_joy.promptWindow >= 0) wm_delete(g_joy.promptWindow);
    g_joy.promptWindow = -1;
}

const char* joystickPromptText() {
    return g_joy.promptWindow >= 0 ? g_joy.promptText.c_str() : nullptr;
}

int joystickPreviewWindow() { return g_joy.previewWindow; }

void joystickShutdown() {}
void joystickOnEnable(int /*joystick*/) {}
void joystickOnDisable(int /*joystick*/) {}

const JoystickRecord* joystickRecord(int joystick) { return record(joystick); }

void joystickModuleReset() {
    joystickClosePrompt();
    closePreview();
    g_joy = JoystickState{};
}
