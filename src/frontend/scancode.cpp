#include "frontend/scancode.h"

#include <array>
#include <memory>

#include "krx/core/debug.h"
#include "krx/input/keyboard.h"

namespace {

// Indexed by scan code; only 0-267 are used, the size is the key codes'.
constexpr int kTableSize = 541;

struct ScanCodeState {
    std::unique_ptr<std::array<int, kTableSize>> table;
};

ScanCodeState g_scan;

// The game's own codes: the keypad 512-526, then Alt and Ctrl.
constexpr int kKeypadScan[] = {82, 79,  80, 81, 75, 77,  71, 72, 73,
                               83, 156, 78, 74, 55, 181, 56, 29};
constexpr int kKeypadFirst = 512;
constexpr int kJoystickFirst = 529;  // buttons 1-4
constexpr int kJoystickScan = 256;

// Pass 2: the codes that name the special keys, stored over pass 1.
constexpr int kPreferred[] = {3,   8,   9,   10,  10,  12,  12,  13,  13,  27,  32,  127,
                              338, 339, 335, 336, 336, 337, 331, 332, 333, 327, 328, 329,
                              315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 389, 390,
                              340, 341, 342, 343, 344, 345, 346, 347, 348, 349, 391, 392};
// Pass 3: Ctrl and Alt combinations; the runs 350-359 and 360-369 are
// written out.
constexpr int kCombinations[] = {
    10,  127, 402, 403, 373, 401, 401, 374, 371, 399, 372, 375, 397, 388, 418, 419, 415, 416, 416,
    417, 411, 413, 407, 408, 409, 350, 351, 352, 353, 354, 355, 356, 357, 358, 359, 393, 394, 360,
    361, 362, 363, 364, 365, 366, 367, 368, 369, 395, 396, 286, 304, 302, 288, 274, 289, 290, 291,
    279, 292, 293, 294, 306, 305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300};

// Stores the code at its scan code; with `onlyEmpty` only where nothing
// was stored yet.
void store(int code, bool onlyEmpty) {
    const int scan = a2s(code);
    if (scan < 0 || scan >= kTableSize) return;
    int& entry = (*g_scan.table)[static_cast<size_t>(scan)];
    if (!onlyEmpty || entry == 0) entry = code;
}

}  // namespace

int a2s(int code) {
    switch (code) {
        case 328:
            return 200;  // Up
        case 331:
            return 203;  // Left
        case 333:
            return 205;  // Right
        case 336:
            return 208;  // Down
        default:
            break;
    }
    const int keypadLast = kKeypadFirst + static_cast<int>(std::size(kKeypadScan)) - 1;
    if (code >= kKeypadFirst && code <= keypadLast) return kKeypadScan[code - kKeypadFirst];
    if (code >= kJoystickFirst && code < kJoystickFirst + 4)
        return kJoystickScan + (code - kJoystickFirst);
    return kb_scan_code_of(code);
}

int s2a(int scan) {
    int code = 0;
    if (g_scan.table && scan >= 0 && scan < kTableSize)
        code = (*g_scan.table)[static_cast<size_t>(scan)];
    debug_printf(" s2a(%d,%d) ", scan, code);
    debug_printf("a2s(%d,%d) ", code, kb_scan_code_of(code));
    return code;
}

void scanCodeInit() {
    g_scan.table = std::make_unique<std::array<int, kTableSize>>();
    g_scan.table->fill(0);
    // The lowest code reaching a scan code first; then the later passes
    // overwrite, so the last code in this order wins.
    for (int code = 0; code < kTableSize; ++code) store(code, true);
    for (int code : kPreferred) store(code, false);
    for (int code : kCombinations) store(code, false);
    for (int code = 0; code <= 26; ++code) store(code, false);
    for (int code = 32; code <= 126; ++code) store(code, false);
}

void scanCodeShutdown() { g_scan.table.reset(); }
