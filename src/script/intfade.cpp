/*
 * Fades the screen palette in timed steps and registers the script operations for it. Both
 * directions meet in intlibFadePalette, which blends one palette into another by the host clock:
 * fading out runs from the current palette to black, fading in from black to color_table_palette.
 * The fade operations pop their argument, then hold OpBusy for as long as the fade's loop runs.
 */
#include "script/intfade.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine3d/bitmap.h"
#include "engine3d/view.h"
#include "host/clock.h"
#include "krx/gfx/color.h"
#include "krx/input/input.h"
#include "krx/input/mouse.h"
#include "script/intargs.h"

namespace {

const u8 kBlackPalette[kPaletteBytes] = {};

void invalidateView() {
    if (viewCurrent()) bitmapInvalidate();
}

void fadeOut(float milliseconds, bool poll) {
    // Remembered so that a mouse already hidden before the fade stays hidden after it.
    const bool wasHidden = mouse_is_hidden() != 0;
    mouse_hide();
    u8 from[kPaletteBytes];
    // The fade sets new palettes as it runs, so the start colours are kept in a copy.
    std::memcpy(from, color_get_palette(), sizeof from);
    intlibFadePalette(from, kBlackPalette, milliseconds, poll);
    if (!wasHidden) mouse_show();
}

void fadeIn(float milliseconds, bool poll) {
    intlibFadePalette(kBlackPalette, color_table_palette, milliseconds, poll);
}

void opFadeIn(ScriptProgram* p) {
    // The slip in the message is the operation's own.
    const i32 ms = opPopInt(p, "Invalid type given to fadein\n");
    OpBusy busy(p);
    color_set_palette(kBlackPalette);
    intlibFadeIn(static_cast<float>(ms));
}

void opFadeOut(ScriptProgram* p) {
    const i32 ms = opPopInt(p, "Invalid type given to fadein\n");
    OpBusy busy(p);
    intlibFadeOut(static_cast<float>(ms));
}

void opLoadPaletteTable(ScriptProgram* p) {
    // The name is used as given: the colour module maps it itself.
    const std::string name = opPopString(p, "Invalid type given to loadpalettetable");
    if (!color_load_table(name.c_str())) opError("%s", color_get_error());
}

}  // namespace

void intlibFadePalette(const u8* from, const u8* to, float milliseconds, bool poll) {
    // A time that is not a number, or beyond the int range, counts as none.
    const i64 total = std::isfinite(milliseconds) && milliseconds < 2147483647.0f
                          ? static_cast<i64>(milliseconds)
                          : 0;
    u32 t = host::ticks();
    u32 last = t;
    u32 elapsed = 0;
    i64 progress = 0;
    if (milliseconds != 0.0f && total >= 1) {
        u8 palette[kPaletteBytes];
        while (progress < total) {
            if (elapsed != 0) {
                for (int i = 0; i < kPaletteBytes; ++i) {
                    const i64 a = from[i], b = to[i];
                    // Signed 64-bit values let a component fall as well as rise: from 200 to 0
                    // with progress 250 of 1000 gives 200 - 50 = 150.
                    palette[i] = static_cast<u8>(a + (b - a) * progress / total);
                }
                color_set_palette(palette);
                // Added after the blend, so progress is still below total there and the blend
                // cannot overshoot.
                progress += elapsed;
                last = t;
            }
            if (poll) input_poll();
            invalidateView();
            t = host::ticks();
            // Unsigned subtraction stays right when the tick counter wraps past zero.
            elapsed = t - last;
            // Nothing to show before the clock moves on.
            if (elapsed == 0) host::clock().sleep(1);
        }
    }
    // The loop ends short of the full blend, so the exact target is set here. A time under one
    // millisecond comes straight to this step.
    color_set_palette(to);
    invalidateView();
}

void intlibFadePaletteInput(const u8* from, const u8* to, float milliseconds) {
    intlibFadePalette(from, to, milliseconds, true);
}

void intlibFadeOut(float milliseconds) { fadeOut(milliseconds, true); }
void intlibFadeOutNoPoll(float milliseconds) { fadeOut(milliseconds, false); }
void intlibFadeIn(float milliseconds) { fadeIn(milliseconds, true); }
void intlibFadeInNoPoll(float milliseconds) { fadeIn(milliseconds, false); }

void intfadeRegisterOperations() {
    interpretRegisterOperation(0x806E, "loadpalettetable", opLoadPaletteTable);
    interpretRegisterOperation(0x806F, "fadein", opFadeIn);
    interpretRegisterOperation(0x8070, "fadeout", opFadeOut);
}
