/*
 * Brings the script windows, the platform window system and the pointer manager up in a fixed
 * order, serves the game's loops while they run, and takes them down again. A start that fails
 * ends the process inside initWindowSystem, so its callers have no error to handle. Between start
 * and shutdown, windowUpdate does the work of a frame and windowGetInput reads one code. The state
 * kept here is the list of input filters, which windowGetInput walks and windowShutdown empties.
 */
#include "toolkit/winsys.h"

#include <cstdio>
#include <string>
#include <vector>

#include "host/process.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "krx/gfx/screen.h"
#include "krx/input/input.h"
#include "krx/ui/wm.h"
#include "media/movie.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "shell/scale.h"
#include "toolkit/mousemgr.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"
#include "toolkit/winoutput.h"
#include "toolkit/winregion.h"
#include "toolkit/wintext.h"

namespace {

// The font each video mode makes current (the rest of each row is the
// platform library's mode table).
constexpr int kModeFonts[kVideoModeCount] = {3, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int kDefaultMode = 1;
constexpr int kStartupTextSize = 256;

struct WinsysState {
    std::vector<WindowInputFilter> filters;
};
WinsysState g_sys;

// Pointer file names through the script name map. The pointer manager
// keeps a name only until its next call; four buffers in turn.
const char* mapPointerName(const char* name) {
    // With four buffers, a returned name survives three more calls; the fourth writes over it.
    static TextRing<4> names;
    return names.keep(interpretMapName(name));
}

}  // namespace

// A message longer than size - 1 characters is cut and still terminated. The size must not be
// negative, because the cast would turn it into a huge limit.
void windowStartupErrorText(int code, int width, int height, char* out, int size) {
    const size_t n = static_cast<size_t>(size);
    switch (code) {
        case 1:
            std::snprintf(out, n, "Error initializing hardware D3D video mode %dx%d\n", width,
                          height);
            break;
        case 2:
            std::snprintf(out, n, "Not enough memory to initialize video mode\n");
            break;
        case 3:
            std::snprintf(out, n, "Couldn't find/load text fonts\n");
            break;
        case 4:
            std::snprintf(out, n, "Attempt to initialize window system twice\n");
            break;
        case 5:
            std::snprintf(out, n, "Window system not initialized\n");
            break;
        case 6:
            std::snprintf(out, n, "Current windows are too big for new resolution\n");
            break;
        case 7:
            std::snprintf(out, n, "Error initializing default database.\n");
            break;
        case 8:
            std::snprintf(out, n, "%s", "");
            break;
        case 9:
            std::snprintf(out, n, "Program already running.\n");
            break;
        case 10:
            std::snprintf(out, n, "Program title not set.\n");
            break;
        case 11:
            std::snprintf(out, n, "Failure initializing input devices.\n");
            break;
        default:
            std::snprintf(out, n, "Unknown error code %d\n", code);
            break;
    }
}

void windowStartupFailed(int code, int width, int height) {
    if (code != kWmModeQuit) {
        char text[kStartupTextSize];
        windowStartupErrorText(code, width, height, text, sizeof text);
        wm_error_box(text);
    }
    host::exitProcess(1);
}

void initWindowSystem(int mode, int flags) {
    // A mode outside the table becomes 1, so both tables can be indexed below: mode -1 takes entry
    // 1 and font 0.
    if (mode < 0 || mode >= kVideoModeCount) mode = kDefaultMode;
    const VideoModeEntry& entry = video_mode_table[mode];
    intlibAddExitHook(windowProgramExitHook);
    windowTextDefaults();
    windowSetScreenSize(entry.width, entry.height);
    windowTableClear();
    video_check_cpu(1);
    const int result = wm_init(entry.mode, static_cast<u32>(flags));
    // This call does not return, so the font, pointer and shade table steps run only after wm_init
    // has succeeded.
    if (result != kWmOk) windowStartupFailed(result, entry.width, entry.height);
    windowSetFont(kModeFonts[mode]);
    mouseResetScale();
    mouseSetNameHook(mapPointerName);
    windowBuildShadeTable();
}

void windowShutdown() {
    // The windows go first, while the platform window system still runs; wm_exit comes last.
    windowDeleteAll();
    g_sys.filters.clear();
    g_sys.filters.shrink_to_fit();
    mouseShutdown();
    db_close_all();
    wm_exit();
}

// The redraw comes last, so it follows whatever the movie, pointer and region steps did in this
// frame.
int windowUpdate() {
    movieStep();
    mouseAnimate();
    windowTrackMouse();
    return win_register_update_all();
}

int windowGetInput() {
    const int code = input_get_event();
    // Every filter sees every code, in the order they were added; one that
    // consumes it makes the result -1. A filter may add a filter (indices,
    // not iterators).
    bool consumed = false;
    // The size is read again on each pass, so a filter added during the loop is offered this same
    // code.
    for (size_t i = 0; i < g_sys.filters.size(); ++i)
        if (g_sys.filters[i](code)) consumed = true;
    // A consumed code looks the same to the caller as a -1 from the poll.
    return consumed ? -1 : code;
}

void windowAddInputFilter(WindowInputFilter filter) {
    // Null is dropped because windowGetInput calls the entries unchecked. A filter added twice is
    // called twice.
    if (filter) g_sys.filters.push_back(filter);
}

// Only the tracking over the regions stops; windowGetInput goes on reading codes and calling the
// filters.
int windowSuspendInput() {
    windowSetMouseTracking(false);
    return 1;
}

int windowResumeInput() {
    windowSetMouseTracking(true);
    return 1;
}

// Buttons and regions are cleared separately; leaving out either call would leave its items tied
// to a program that has ended.
void windowProgramExitHook(ScriptProgram* program) {
    windowButtonsForgetProgram(program);
    windowRegionsForgetProgram(program);
}

int windowInputFilterCount() { return static_cast<int>(g_sys.filters.size()); }

void winsysReset() { g_sys = WinsysState{}; }
