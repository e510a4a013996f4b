/*
 * Brings the platform window system up and down and hands input reads straight to the input poll.
 * Start-up turns a mode number into a row of video_mode_table, prepares text defaults, screen size
 * and window table, and only then calls wm_init. A non-zero result goes to startupFailed, which
 * never returns. Suspend and resume just switch mouse tracking.
 */
#include "game/toolkit/winsys.h"

#include <cstdio>

#include "game/toolkit/window.h"
#include "game/toolkit/winregion.h"
#include "game/toolkit/wintext.h"
#include "host/process.h"
#include "krx/files/db.h"
#include "krx/gfx/screen.h"
#include "krx/input/input.h"
#include "krx/ui/wm.h"

namespace {

[[noreturn]] void startupFailed(int code, int width, int height) {
    if (code != 8) {
        char text[256];
        windowStartupErrorText(code, width, height, text, sizeof text);
        wm_error_box(text);
    }
    host::exitProcess(1);
}

}  // namespace

void windowStartupErrorText(int code, int width, int height, char* out, int size) {
    // A long message is cut to size - 1 characters and still terminated. The size must not be
    // negative, since the cast would make it a huge limit.
    const size_t n = static_cast<size_t>(size);
    switch (code) {
    case 1:
        std::snprintf(out, n, "Error initializing hardware D3D video mode %dx%d\n", width, height);
        break;
    case 2: std::snprintf(out, n, "Not enough memory to initialize video mode\n"); break;
    case 3: std::snprintf(out, n, "Couldn't find/load text fonts\n"); break;
    case 4: std::snprintf(out, n, "Attempt to initialize window system twice\n"); break;
    case 5: std::snprintf(out, n, "Window system not initialized\n"); break;
    case 6: std::snprintf(out, n, "Current windows are too big for new resolution\n"); break;
    case 7: std::snprintf(out, n, "Error initializing default database.\n"); break;
    case 8: std::snprintf(out, n, "%s", ""); break;
    case 9: std::snprintf(out, n, "Program already running.\n"); break;
    case 10: std::snprintf(out, n, "Program title not set.\n"); break;
    case 11: std::snprintf(out, n, "Failure initializing input devices.\n"); break;
    default: std::snprintf(out, n, "Unknown error code %d\n", code); break;
    }
}

void initWindowSystem(int mode, int flags) {
    // Keeps the table index in range: -1 or kVideoModeCount both select row 1.
    if (mode < 0 || mode >= kVideoModeCount) mode = 1;
    const VideoModeEntry& entry = video_mode_table[mode];
    windowTextDefaults();
    windowSetScreenSize(entry.width, entry.height);
    windowTableClear();
    video_check_cpu(1);
    // The platform gets the mode value stored in the row, not the row's index.
    const int result = wm_init(entry.mode, static_cast<u32>(flags));
    if (result != 0) startupFailed(result, entry.width, entry.height);
}

void windowShutdown() {
    // Windows are deleted first, while the databases and the platform window system are still up.
    windowDeleteAll();
    db_close_all();
    wm_exit();
}

int windowUpdate() { return 0; }
int windowGetInput() { return input_get_event(); }

int windowSuspendInput() {
    windowSetMouseTracking(false);
    return 1;
}

int windowResumeInput() {
    windowSetMouseTracking(true);
    return 1;
}
