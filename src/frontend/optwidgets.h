// The controls of the options pages (and of the network mission options):
// the slider, a horizontal scroll device from 0 to 99 with its label above
// it, and the button column, window buttons 166 x 20 one under the other.
// Both draw into the current script window, in the menu's look.
//
// The pages lay out in a 640 x 480 design space: buttons and texts are
// scaled to the window ((v * width + 639) / 640, (v * height + 479) / 480),
// the sliders, pictures and animations stand where the design puts them.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"
#include "toolkit/winbutton.h"

struct ScrollDevice;

// A design coordinate scaled to the window, rounded up.
int optionsScaleX(int x);
int optionsScaleY(int y);

// ---- the slider ---------------------------------------------------------------------

constexpr int kSliderWidth = 152;
constexpr int kSliderHeight = 23;
constexpr int kSliderLast = 99;  // positions 0 to 99

using OptionsSliderCallback = void (*)(int position);

struct OptionsSlider {
    ScrollDevice* device = nullptr;
    OptionsSliderCallback callback = nullptr;
    int x = 0, y = 0;
};

// Clears the label's box (x, y - 12, 152 x 23) and prints the label in
// font 101 centred in it; then makes the scroll device over (x, y, 152 x 23)
// with the arrows "op_lup.gfx" / "op_ldn.gfx" (released / pressed) at
// (x - 8, y), "op_rup.gfx" / "op_rdn.gfx" at (x + 152, y) and the thumb
// "opthmbdn.gfx", its track painted from "opt_fill.gfx" (loaded once for
// all sliders). The callback gets every new position, the start position
// (clamped to 0-99) first. Null when the device cannot be made.
OptionsSlider* optionsCreateSlider(const char* label, int x, int y, OptionsSliderCallback callback,
                                   int position);
// Frees the device, the slider and the shared track picture; null is
// ignored.
void optionsDeleteSlider(OptionsSlider* slider);
// The mouse poll of a screen's loop pass.
void optionsPollSlider(OptionsSlider* slider);

// ---- the button column ------------------------------------------------------------------

constexpr int kColumnButtonWidth = 166;
constexpr int kColumnButtonHeight = 20;
constexpr int kColumnStep = 24;
// Window-button flags: a toggle, and a push button (both shaped: their
// rounded corners show what is under them).
constexpr u32 kColumnToggles = 33;
constexpr u32 kColumnPushButtons = 32;

struct OptionsButtonColumn {
    std::vector<std::string> names;  // the buttons' names in the window
};

// For each label a window button at (x, y + 24 i) of the design space with
// the label in font 101, the callback getting (i, event): 0 switched on or
// pressed, 1 switched off or clicked. A null label shows no text. Owned by
// the caller until optionsDeleteButtonColumn.
OptionsButtonColumn* optionsAddButtonColumn(const char* const* labels, int count, int x, int y,
                                            WindowButtonCallback callback, u32 flags);
// Shows button i switched on or off, telling no one.
void optionsShowColumnButton(const OptionsButtonColumn* column, int index, bool on);
// The platform button of button i, or -1.
int optionsColumnButtonId(const OptionsButtonColumn* column, int index);
// Deletes the buttons and the column; null is ignored.
void optionsDeleteButtonColumn(OptionsButtonColumn* column);

// The shared track picture and the column counter back to the start
// (tests).
void optionsWidgetsReset();
