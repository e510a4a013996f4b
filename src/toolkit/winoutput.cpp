/*
 * Keeps two things in one static state: a fixed table of window outputs, and a single loading bar
 * with the two pictures it owns. A registered output is redrawn by reading its variable into a
 * float and formatting that, unless its kind sends text straight to the window or hands the
 * drawing to a callback. The bar calls work on the phase stored in the state: set, update and
 * increment store a position and then draw, modify only stores. Adding a bar must come first, as
 * the calls that change its phase do nothing without an active bar. Key dispatch is switched off
 * when a bar is added or drawn and on again when it is deleted.
 */
#include "toolkit/winoutput.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>

#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/gfx/blit.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "media/sound.h"
#include "shell/pcx.h"
#include "toolkit/hooks.h"
#include "toolkit/window.h"

namespace {

// A raw 98304 times this scale gives 1.5.
constexpr float kFixedScale = 1.52587890625e-05f;  // 1 / 65536
// The largest float has 39 digits before the point, so even the percent form with its two extra
// digits fits.
constexpr int kOutputTextSize = 128;

struct RegisteredOutput {
    bool used = false;
    int window = -1;
    int x = 0, y = 0;
    int kind = 0;
    u32 colour = 0;
    // Borrowed from the caller and read again at each redraw, so it must outlive the registration;
    // removing the output does not free it.
    void* variable = nullptr;
    OutputCallback draw = nullptr;
    OutputCallback tick = nullptr;
};

// Owns both pictures, each width times height bytes with no gap between rows. One size serves
// both, which is why they must match.
struct StatusBar {
    bool active = false;
    u8* full = nullptr;
    u8* empty = nullptr;
    int window = -1;
    int x = 0, y = 0;
    int width = 0, height = 0;
    // Pixel columns from the bar's left edge, kept as given and clamped only when drawn. start and
    // end bound the phase that increment moves through.
    int position = 0, start = 0, end = 0;
};

struct OutputState {
    std::array<RegisteredOutput, kOutputSlots> outputs;
    StatusBar bar;
};
OutputState g_out;

// The status bar's trace hook: the operation, the caller's file and line.
void trace(const char* /*operation*/, const char* /*file*/, int /*line*/) {}

// Also resets every field, so the bar becomes inactive and a second call finds null pointers and
// frees nothing. Key dispatch is left as it is.
void freeBar() {
    StatusBar& b = g_out.bar;
    if (b.full) TRACKED_FREE(b.full);
    if (b.empty) TRACKED_FREE(b.empty);
    b = StatusBar{};
}

// Copies the leftmost `columns` of a picture of the bar's size into the
// window at the bar's place, clipped to the window.
void copyColumns(WinRecord* window, const u8* picture, int columns) {
    const StatusBar& b = g_out.bar;
    // 64-bit values keep the negations and sums below from overflowing for extreme positions.
    i64 sx = 0, sy = 0, x = b.x, y = b.y, w = columns, h = b.height;
    // The order matters: the source offset and width need the negative x before it is zeroed. With
    // x = -10 and 50 columns, sx becomes 10, w 40 and x 0.
    if (x < 0) sx = -x, w += x, x = 0;
    if (y < 0) sy = -y, h += y, y = 0;
    w = std::min<i64>(w, window->width - x);
    h = std::min<i64>(h, window->height - y);
    // A bar wholly outside the window ends up with a zero or negative size here.
    if (w <= 0 || h <= 0) return;
    // The source pitch is the full bar width even when fewer columns are copied, because the
    // picture's rows are stored whole.
    blit_copy(picture + sy * b.width + sx, static_cast<int>(w), static_cast<int>(h), b.width,
              window->buffer + y * window->width + x, window->width);
}

void drawBar() {
    const StatusBar& b = g_out.bar;
    WinRecord* window = wm_get(b.window);
    if (window && window->buffer) {
        // The empty picture goes first over the whole width, so a position lower than the last one
        // wipes the old filled part.
        copyColumns(window, b.empty, b.width);
        // Scripts give any position: the drawn columns stay within the bar.
        copyColumns(window, b.full, std::clamp(b.position, 0, b.width));
        // The sum is made in 64 bits and limited to the int range, so a bar placed near INT_MAX
        // does not wrap to a negative edge.
        auto edge = [](i64 v) { return static_cast<i32>(std::clamp<i64>(v, INT_MIN, INT_MAX)); };
        wm_draw_rect(b.window, Rect{b.x, b.y, edge(static_cast<i64>(b.x) + b.width),
                                    edge(static_cast<i64>(b.y) + b.height)});
    }
    // Done on each draw, even when the window is gone, so dispatch goes off again if something
    // turned it on since the last draw.
    toolkitFrontendHooks().enableKeyDispatch(0);
}

}  // namespace

// ---- registered outputs -----------------------------------------------------------------

int win_register_add(int window, int x, int y, OutputCallback draw, OutputCallback tick,
                     void* variable, int kind, u32 colour) {
    // Takes the lowest free slot. The kind is not checked here; an unknown one is reported when
    // the output is updated.
    for (int i = 0; i < kOutputSlots; ++i) {
        RegisteredOutput& o = g_out.outputs[static_cast<size_t>(i)];
        if (o.used) continue;
        // Positional, so it must follow the field order of the struct. draw and tick share a type,
        // and swapping them would still compile.
        o = {true, window, x, y, kind, colour, variable, draw, tick};
        return i;
    }
    return -1;
}

int win_register_remove(int slot) {
    if (slot < 0 || slot >= kOutputSlots || !g_out.outputs[static_cast<size_t>(slot)].used)
        return 0;
    g_out.outputs[static_cast<size_t>(slot)] = RegisteredOutput{};
    return 1;
}

void win_register_update(int slot) {
    if (slot < 0 || slot >= kOutputSlots) return;
    const RegisteredOutput o = g_out.outputs[static_cast<size_t>(slot)];
    if (!o.used) return;
    // This also holds for callback outputs: one that has no variable needs input kind 16 for its
    // draw callback to run.
    if (!o.variable && (o.kind & 0xFF) != kOutputInNone) return;  // nothing to read
    // Kind 0x402 gives in = 2 and out = 4, which the second switch shifts back to 0x400: a float
    // of 0.5 is printed as 50.00%.
    const int in = o.kind & 0xFF, out = (o.kind >> 8) & 0xFF;
    float value = 0.0f;
    bool haveValue = true;
    switch (in) {
        case kOutputInInt:
            // The numeric inputs all meet in one float, so each can pair with each numeric output.
            // Whole numbers are exact up to 16777216.
            value = static_cast<float>(*static_cast<const i32*>(o.variable));
            break;
        case kOutputInFloat:
            value = *static_cast<const float*>(o.variable);
            break;
        case kOutputInFixed:
            value = static_cast<float>(*static_cast<const i32*>(o.variable)) * kFixedScale;
            break;
        case kOutputInText:
            // Text is finished here; the output kind is not looked at.
            wm_print(o.window, static_cast<const char*>(o.variable), 0, o.x, o.y, o.colour);
            return;
        case kOutputInNone:
            haveValue = false;
            break;
        default:
            debug_printf("Invalid input type given to win_register_update\n");
            return;
    }
    char text[kOutputTextSize];
    switch (out << 8) {
        case kOutputOutInt:
            std::snprintf(text, sizeof text, " %d ", windowClampToInt(value));
            break;
        case kOutputOutFloat:
            std::snprintf(text, sizeof text, " %f ", static_cast<double>(value));
            break;
        case kOutputOutPercent:
            std::snprintf(text, sizeof text, " %6.2f%% ", static_cast<double>(value) * 100.0);
            break;
        case kOutputOutCallback:
            // Needs no value, so it works with input kind 16 and may then receive a null variable.
            if (o.draw) o.draw(o.variable);
            return;
        default:
            debug_printf("Invalid output type given to win_register_update\n");
            return;
    }
    // A formatted output needs a value: without one nothing is drawn.
    if (!haveValue) {
        debug_printf("Invalid input type given to win_register_update\n");
        return;
    }
    // An output that starts at or beyond the right edge is skipped; a negative x still prints.
    if (o.x < wm_get_width(o.window))
        wm_print(o.window, text, 0, o.x, o.y, o.colour | kPrintRefresh);
}

int win_register_update_all() {
    for (int i = 0; i < kOutputSlots; ++i) win_register_update(i);
    return 0;
}

void win_register_refresh() { win_register_update_all(); }

int win_register_filter(int /*code*/) {
    win_register_update_all();
    return 0;
}

int win_register_run_timers() {
    // The table has a fixed size and does not move, so callbacks may add or remove outputs during
    // the loop. One added in a later slot is reached in this same pass.
    for (const RegisteredOutput& o : g_out.outputs) {
        // Only bits 8-15 decide. Unlike the redraw, a null variable does not stop the tick.
        if (!o.used || ((o.kind >> 8) & 0xFF) << 8 != kOutputOutCallback || !o.tick) continue;
        // Copied: the callback may remove its output.
        const OutputCallback tick = o.tick;
        void* variable = o.variable;
        tick(variable);
    }
    return 1;
}

int win_register_remove_window(int window) {
    for (RegisteredOutput& o : g_out.outputs)
        if (o.used && o.window == window) o = RegisteredOutput{};
    return 1;
}

void win_register_move_window(int from, int to, int oldWidth, int oldHeight, int newWidth,
                              int newHeight) {
    // Guards the divisions below. With such a size the outputs stay bound to the old window.
    if (oldWidth < 1 || oldHeight < 1) return;
    // Widened before multiplying so the product cannot overflow. An x of 100 in a window going
    // from 200 to 300 wide becomes 150.
    const auto across = [&](int v) { return static_cast<int>(i64{v} * newWidth / oldWidth); };
    const auto down = [&](int v) { return static_cast<int>(i64{v} * newHeight / oldHeight); };
    for (RegisteredOutput& o : g_out.outputs) {
        if (!o.used || o.window != from) continue;
        o.window = to;
        o.x = across(o.x);
        o.y = down(o.y);
    }
}

void* win_register_variable(int slot) {
    if (slot < 0 || slot >= kOutputSlots) return nullptr;
    const RegisteredOutput& o = g_out.outputs[static_cast<size_t>(slot)];
    // Null may also mean a used slot that was registered without a variable.
    return o.used ? o.variable : nullptr;
}

// ---- the status bar -----------------------------------------------------------------------

void win_statusbar_add(const char* /*name*/, const char* file, int window, const char* full,
                       const char* empty, int x, int y, int line) {
    trace("add", file, line);
    // The old bar goes before the new pictures load, so a failed load leaves no bar and key
    // dispatch on.
    if (g_out.bar.active) win_statusbar_delete(nullptr, file, line);
    freeBar();
    int fw = 0, fh = 0, ew = 0, eh = 0;
    u8* fullPixels = full ? pictureLoad(full, &fw, &fh) : nullptr;
    u8* emptyPixels = empty ? pictureLoad(empty, &ew, &eh) : nullptr;
    // The drawing uses one width and height for both pictures, so a smaller one would be read past
    // its end. Neither belongs to the bar yet, so both are freed here.
    if (!fullPixels || !emptyPixels || fw != ew || fh != eh) {
        if (fullPixels) TRACKED_FREE(fullPixels);
        if (emptyPixels) TRACKED_FREE(emptyPixels);
        debug_printf("status bar dimensions not the same\n");
        return;
    }
    StatusBar& b = g_out.bar;
    // The phase is still zero from the reset above, and nothing is drawn until a later set, update
    // or increment.
    b.active = true;
    b.full = fullPixels;
    b.empty = emptyPixels;
    b.window = window;
    b.x = x;
    b.y = y;
    b.width = fw;
    b.height = fh;
    toolkitFrontendHooks().enableKeyDispatch(0);
}

void win_statusbar_set(const char* /*name*/, const char* file, int position, int end, int line) {
    trace("set", file, line);
    StatusBar& b = g_out.bar;
    if (!b.active) return;
    // A new phase begins where the bar stands, so start follows position.
    b.position = b.start = position;
    b.end = end;
    drawBar();
}

void win_statusbar_update(const char* /*name*/, const char* file, float fraction1, float fraction2,
                          int line) {
    trace("update", file, line);
    StatusBar& b = g_out.bar;
    if (!b.active) return;
    // Fractions of the whole bar: at width 200, 0.25 and 0.75 give a phase from column 50 to 150.
    b.position = b.start = windowClampToInt(static_cast<double>(b.width) * fraction1);
    b.end = windowClampToInt(static_cast<double>(b.width) * fraction2);
    drawBar();
    soundUpdate();
}

void win_statusbar_increment(const char* /*name*/, const char* file, float fraction, int line) {
    trace("increment", file, line);
    StatusBar& b = g_out.bar;
    if (!b.active) return;
    // Not cumulative: the bar goes that far into the current phase.
    b.position = windowClampToInt(b.start + (static_cast<double>(b.end) - b.start) * fraction);
    drawBar();
    soundUpdate();
}

void win_statusbar_get(const char* /*name*/, const char* file, int* position, int* start, int* end,
                       int line) {
    trace("get", file, line);
    const StatusBar& b = g_out.bar;
    // Any of the three pointers may be null and is then skipped.
    if (position) *position = b.active ? b.position : -1;
    if (start) *start = b.active ? b.start : -1;
    if (end) *end = b.active ? b.end : -1;
}

void win_statusbar_modify(const char* /*name*/, const char* file, int position, int start, int end,
                          int line) {
    trace("modify", file, line);
    StatusBar& b = g_out.bar;
    if (!b.active) return;
    // Stores without drawing. Given the three values from win_statusbar_get, it restores a phase,
    // which shows at the next draw.
    b.position = position;
    b.start = start;
    b.end = end;
}

void win_statusbar_delete(const char* /*name*/, const char* file, int line) {
    trace("delete", file, line);
    // There is no check for an active bar, so key dispatch is turned on even when there was none.
    // The window is not repainted.
    freeBar();
    toolkitFrontendHooks().enableKeyDispatch(1);
}

bool win_statusbar_active() { return g_out.bar.active; }

// ---- life cycle -----------------------------------------------------------------------------

void winOutputsInit() {
    g_out.outputs = {};
    freeBar();
}

// Unlike win_statusbar_delete, this leaves key dispatch unchanged.
void winStatusBarClear() { freeBar(); }

void winoutputReset() {
    // Must come before the state is overwritten, or the picture pointers would be lost unfreed.
    freeBar();
    g_out = OutputState{};
}
