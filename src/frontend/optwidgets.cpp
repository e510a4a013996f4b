/*
 * Builds sliders on the toolkit's scroll device and columns of named buttons, with label boxes and
 * button sizes scaled from a 640x480 layout to the screen. A slider is the device's user data, so
 * the device's erase and position callbacks find their slider through the current device. One
 * track picture is shared by the sliders: a repaint loads it and deleting a slider frees it. The
 * caller owns what the create functions return, polls each slider for mouse input and hands both
 * kinds back to their delete functions.
 */
#include "frontend/optwidgets.h"

#include <algorithm>

#include "frontend/menupages.h"
#include "krx/core/alloc.h"
#include "krx/ui/button.h"
#include "shell/pcx.h"
#include "toolkit/scroll.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

constexpr int kLabelFont = 101;
constexpr int kLabelRise = 12;  // the label's box starts this far above the track
constexpr int kLeftArrowOffset = 8;
constexpr const char* kFillPicture = "opt_fill.gfx";

struct WidgetsState {
    // The track picture every slider repaints from; loaded at the first
    // repaint after it was freed.
    std::vector<u8> fill;
    int fillWidth = 0, fillHeight = 0;
    // Set before the load is attempted, so a missing picture is not looked for again at each
    // repaint; freeFill clears it.
    bool fillTried = false;
    int columns = 0;  // columns made, for unique button names
};
WidgetsState g_widgets;

void loadFill() {
    if (g_widgets.fillTried) return;
    g_widgets.fillTried = true;
    int width = 0, height = 0;
    u8* pixels = pictureLoadRemapped(kFillPicture, &width, &height);
    if (!pixels) return;
    if (width > 0 && height > 0) {
        // The cast widens the product before it is multiplied. The pixels are copied because the
        // loaded block is freed below, even when its size was unusable.
        g_widgets.fill.assign(pixels, pixels + static_cast<size_t>(width) * height);
        g_widgets.fillWidth = width;
        g_widgets.fillHeight = height;
    }
    TRACKED_FREE(pixels);
}

void freeFill() {
    g_widgets.fill.clear();
    g_widgets.fill.shrink_to_fit();
    g_widgets.fillWidth = g_widgets.fillHeight = 0;
    g_widgets.fillTried = false;
}

// The scroll device's erase: the part of the track picture under the
// rectangle (its top-left at the track's), black where it has none.
void eraseTrack(int x, int y, int width, int height) {
    // Black goes down first, so it remains wherever the picture does not reach and on each early
    // return below.
    windowFillRect(x, y, width, height, 0.0f, 0.0f, 0.0f);
    ScrollDevice* device = scrollGetCurrent();
    const auto* slider =
        device ? static_cast<const OptionsSlider*>(scrollGetUserData(device)) : nullptr;
    if (!slider) return;
    loadFill();
    if (g_widgets.fill.empty()) return;
    // Clips the rectangle to the picture laid at the slider's corner. With the slider at x 100, a
    // rectangle from 110 to 130 copies picture columns 10 to 29, if the picture is that wide.
    const int left = std::max(x, slider->x), top = std::max(y, slider->y);
    const int right = std::min(x + width, slider->x + g_widgets.fillWidth);
    const int bottom = std::min(y + height, slider->y + g_widgets.fillHeight);
    if (right <= left || bottom <= top) return;
    const u8* from = g_widgets.fill.data() +
                     static_cast<size_t>(top - slider->y) * g_widgets.fillWidth +
                     (left - slider->x);
    windowBlitAt(from, g_widgets.fillWidth, bottom - top, left, top, right - left, bottom - top);
}

// The device reports to the slider's callback.
void positionChanged(int position) {
    ScrollDevice* device = scrollGetCurrent();
    const auto* slider =
        device ? static_cast<const OptionsSlider*>(scrollGetUserData(device)) : nullptr;
    if (slider && slider->callback) slider->callback(position);
}

}  // namespace

// Scales a 640-wide layout coordinate to screen pixels, rounding a positive fraction up: on an
// 800-pixel screen 5 becomes 4639 / 640 = 7, where the exact value is 6.25. The 64-bit product
// keeps large values from overflowing.
int optionsScaleX(int x) {
    return static_cast<int>((static_cast<i64>(x) * windowGetScreenWidth() + 639) / 640);
}
int optionsScaleY(int y) {
    return static_cast<int>((static_cast<i64>(y) * windowGetScreenHeight() + 479) / 480);
}

// ---- the slider -------------------------------------------------------------------------

OptionsSlider* optionsCreateSlider(const char* label, int x, int y, OptionsSliderCallback callback,
                                   int position) {
    // The caller's font is put back after the label is printed. The label is already drawn if
    // creating the device then fails and null is returned.
    const int font = windowGetFont();
    windowSetFont(kLabelFont);
    windowResetTextStyle();
    const int labelX = optionsScaleX(x), labelY = optionsScaleY(y - kLabelRise);
    const int labelWidth = optionsScaleX(kSliderWidth), labelHeight = optionsScaleY(kSliderHeight);
    windowFillRect(labelX, labelY, labelWidth, labelHeight, 0.0f, 0.0f, 0.0f);
    if (label) windowPrint(label, labelX, labelY, labelWidth, labelHeight, kJustifyCentre);
    windowSetFont(font);

    ScrollDevice* device = scrollCreate();
    if (!device) return nullptr;
    auto* slider = new OptionsSlider{device, callback, x, y};
    // Must come before the drawing and positioning below, since both device callbacks read the
    // slider from here.
    scrollSetUserData(device, slider);
    scrollSetRect(device, x, y, kSliderWidth, kSliderHeight);
    scrollLoadImages(device, "op_ldn.gfx", "op_lup.gfx", x - kLeftArrowOffset, y, "op_rdn.gfx",
                     "op_rup.gfx", x + kSliderWidth, y, "opthmbdn.gfx");
    scrollSetFlags(device, kScrollTransparent);
    scrollSetRange(device, kSliderLast, 1);
    scrollSetLimits(device, 0, kSliderLast);
    scrollSetCallbacks(device, positionChanged, eraseTrack, nullptr);
    scrollDrawButtons(device, 0, 0);
    const int start = std::clamp(position, 0, kSliderLast);
    // A new device stands at 0, where setting 0 reports nothing.
    if (start == 0) {
        scrollDrawThumb(device);
        // The callback hears the start value before this function returns, so it must not rely on
        // the caller already holding the slider's pointer.
        if (callback) callback(0);
    } else {
        scrollSetPosition(device, start);
    }
    return slider;
}

void optionsDeleteSlider(OptionsSlider* slider) {
    if (!slider) return;
    // The device goes first because its user data points at the slider.
    scrollDestroy(slider->device);
    delete slider;
    // Other sliders still open simply load the picture again at their next repaint.
    freeFill();
}

void optionsPollSlider(OptionsSlider* slider) {
    if (slider) scrollPollMouse(slider->device);
}

// ---- the button column -------------------------------------------------------------------------

OptionsButtonColumn* optionsAddButtonColumn(const char* const* labels, int count, int x, int y,
                                            WindowButtonCallback callback, u32 flags) {
    auto* column = new OptionsButtonColumn;
    // The number is not reused when a column is deleted, so names stay distinct between columns:
    // the third column's first button is "option3.0".
    const int number = ++g_widgets.columns;
    const int width = optionsScaleX(kColumnButtonWidth);
    const int height = optionsScaleY(kColumnButtonHeight);
    for (int i = 0; i < count; ++i) {
        const std::string name = "option" + std::to_string(number) + "." + std::to_string(i);
        windowAddButton(name.c_str(), optionsScaleX(x), optionsScaleY(y + kColumnStep * i), width,
                        height, flags);
        // A null label list or entry gives an empty text. The position is passed here in layout
        // units, the size already in screen pixels.
        menuAddButton(name.c_str(), labels && labels[i] ? labels[i] : "", kLabelFont, x,
                      y + kColumnStep * i, width, height);
        // The row index goes with the callback, so one handler can serve the whole column.
        windowSetButtonCallback(name.c_str(), callback, i);
        column->names.push_back(name);
    }
    return column;
}

// Returns -1 for a null column or an index outside it, which optionsShowColumnButton ignores.
int optionsColumnButtonId(const OptionsButtonColumn* column, int index) {
    if (!column || index < 0 || index >= static_cast<int>(column->names.size())) return -1;
    return windowGetButtonId(column->names[static_cast<size_t>(index)].c_str());
}

void optionsShowColumnButton(const OptionsButtonColumn* column, int index, bool on) {
    const int id = optionsColumnButtonId(column, index);
    if (id >= 0) button_set_state(id, on ? 1 : 0, 0);
}

void optionsDeleteButtonColumn(OptionsButtonColumn* column) {
    if (!column) return;
    for (const std::string& name : column->names) windowDeleteButton(name.c_str());
    delete column;
}

// Deletes no sliders or columns, so they should be gone first: the column count restarts, and the
// next column's names begin again at "option1.0".
void optionsWidgetsReset() { g_widgets = WidgetsState{}; }
