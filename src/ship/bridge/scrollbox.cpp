/*
 * Ties a toolkit scroll device to a ship resource and draws the slider's background and fill.
 * Creation stores the box as the device's user data, and the callbacks recover it from the device
 * that is current. updateScrollBox carries the content's position, range and limits to the device,
 * while scrollBoxChanged carries a device position back to the content. Both directions pass
 * through flipScrollBoxPos, since a vertical device counts the other way, and the fill length is
 * kept in device terms.
 */
#include "ship/bridge/scrollbox.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "krx/core/alloc.h"
#include "krx/core/textfield.h"
#include "krx/gfx/blit.h"
#include "krx/ui/wm.h"
#include "ship/core/resource.h"
#include "toolkit/scroll.h"

namespace {

bool vertical(const ScrollBox* box) { return (box->flags & kScrollBoxVertical) != 0; }

ScrollBox* currentBox() {
    ScrollDevice* device = scrollGetCurrent();
    return device ? static_cast<ScrollBox*>(scrollGetUserData(device)) : nullptr;
}

void readContent(ScrollBox* box) {
    // Without a size callback the position is 0, and the range and limits keep their earlier
    // values, which are 0 in a new box.
    box->position = box->size ? box->size(box->content, &box->word1, &box->word2, &box->range,
                                          &box->upper, &box->lower)
                              : 0;
}

// The window the box was made on, while it is still there.
WinRecord* boxWindow(const ScrollBox* box) {
    const WindowSlot* slot = windowSlotAt(box->windowSlot);
    // The slot number alone does not prove that this is still the same window, so the stored name
    // has to match as well.
    if (!slot || !slot->used() || !windowNameEquals(slot->name, box->windowName)) return nullptr;
    WinRecord* w = wm_get(slot->windowId);
    return w && w->buffer ? w : nullptr;
}

// Copies width x height pixels of a source (with its pitch) to (x, y) of
// the window, clipped to the window.
void copyClipped(WinRecord* w, const u8* source, int pitch, i64 x, i64 y, i64 width, i64 height) {
    i64 sx = 0, sy = 0;
    // The skipped source part is taken before x is reset: x = -5 with width 20 gives sx = 5, width
    // 15 and x = 0.
    if (x < 0) sx = -x, width += x, x = 0;
    if (y < 0) sy = -y, height += y, y = 0;
    width = std::min<i64>(width, w->width - x);
    height = std::min<i64>(height, w->height - y);
    if (width <= 0 || height <= 0) return;
    blit_copy(source + sy * pitch + sx, static_cast<int>(width), static_cast<int>(height), pitch,
              w->buffer + y * w->width + x, w->width);
}

}  // namespace

ScrollBox* createScrollBox(ShipResource* content, int x, int y, int width, int height, u8 flags,
                           const u8* thumb, int thumbWidth, int thumbHeight, int /*ignored*/,
                           const u8* fill, int fillWidth, int fillHeight, int fillPitch,
                           const u8* background, int backgroundPitch, ScrollBoxSizeFn size,
                           ScrollBoxPositionFn position) {
    const WindowSlot* window = windowCurrentUsed();
    if (!window || width < 0 || height < 0) return nullptr;
    auto* box = new (std::nothrow) ScrollBox{};
    if (!box) return nullptr;
    box->x = x;
    box->y = y;
    box->width = width;
    box->height = height;
    box->flags = flags;
    box->fill = fill;
    box->fillWidth = fillWidth;
    box->fillHeight = fillHeight;
    box->fillPitch = fillPitch;
    box->size = size;
    box->moved = position;
    box->windowSlot = windowGetCurrent();
    copyTextField(box->windowName, window->name);

    box->device = scrollCreate();
    scrollSetRect(box->device, x, y, width, height);
    scrollSetUserData(box->device, box);
    scrollSetFlags(box->device, flags & (kScrollBoxVertical | kScrollBoxTransparent));
    scrollSetCallbacks(box->device, scrollBoxChanged, eraseScrollBox, refreshScrollBox);
    // The content is read here already, so the size callback, flags, dimensions and device must be
    // set by now.
    setScrollBoxContent(box, content);
    scrollSetThumb(box->device, thumb, thumbWidth, thumbHeight, thumbWidth);

    // The background is a private copy whose pitch is the box width, zero where no picture is
    // given. An empty box still asks for one byte.
    const size_t bytes = static_cast<size_t>(width) * height;
    box->background = static_cast<u8*>(TRACKED_MALLOC(bytes ? bytes : 1));
    std::memset(box->background, 0, bytes);
    if (background && bytes)
        blit_copy(background, width, height, backgroundPitch, box->background, width);
    return box;
}

void setScrollBoxContent(ScrollBox* box, ShipResource* content) {
    if (!box) return;
    box->content = content;
    readContent(box);
    // With length 100, range 50 and position 20, a horizontal box gets 40; a vertical one is first
    // flipped to 30 and gets 60.
    box->fillLength =
        getScrollBoxOffset(box, flipScrollBoxPos(box, box->position, box->range), box->range);
    scrollSetRange(box->device, box->range, 1);
}

int updateScrollBox(ScrollBox* box) {
    if (!box) return 0;
    readContent(box);
    const int devicePosition = flipScrollBoxPos(box, box->position, box->range);
    // Reset before the device moves, because scrollBoxChanged may store the new length during that
    // call.
    box->fillLength = -1;
    scrollSetPosition(box->device, devicePosition);

    const int r = box->range;
    const bool on = box->content && (box->content->flags & kResOn);
    // An absent or switched-off content pins both limits to the place of content position 0.
    if (!on && !(box->flags & kScrollBoxAlwaysLimits)) {
        const int zero = flipScrollBoxPos(box, 0, r);
        scrollSetLimits(box->device, zero, zero);
    } else {
        // Flipping swaps the limits: range 50, lower 10 and upper 30 give a vertical device the
        // limits 20 to 40.
        const int top = std::min(box->upper, r);
        if (vertical(box))
            scrollSetLimits(box->device, r - top, r - box->lower);
        else
            scrollSetLimits(box->device, box->lower, top);
    }
    return scrollPollMouse(box->device);
}

void destroyScrollBox(ScrollBox* box) {
    if (!box) return;
    if (box->background) TRACKED_FREE(box->background);
    scrollDestroy(box->device);
    delete box;
}

int getScrollBoxOffset(const ScrollBox* box, int position, int range) {
    const int length = vertical(box) ? box->height : box->width;
    // A zero range would divide by zero; the vertical answer skips the full height, the horizontal
    // one shows no columns.
    if (range == 0) return vertical(box) ? box->height : 0;
    const float offset =
        static_cast<float>(length) / static_cast<float>(range) * static_cast<float>(position);
    // Held to the int range: a content's extreme values stay defined.
    if (!(offset > -2147483648.0f)) return offset != offset ? 0 : INT_MIN;
    // INT_MAX has no exact float; 2147483648 is the nearest one and already too large to cast.
    if (offset >= 2147483648.0f) return INT_MAX;
    return static_cast<int>(offset);
}

int flipScrollBoxPos(const ScrollBox* box, int position, int range) {
    return vertical(box) ? range - position : position;
}

// ---- the scroll device's callbacks ----------------------------------------------------------

void scrollBoxChanged(int position) {
    ScrollBox* box = currentBox();
    if (!box) return;
    box->fillLength = getScrollBoxOffset(box, position, box->range);
    if (box->moved) box->moved(box->content, flipScrollBoxPos(box, position, box->range));
}

void eraseScrollBox(int, int, int, int) {
    ScrollBox* box = currentBox();
    if (!box) return;
    WinRecord* w = boxWindow(box);
    if (!w) return;
    copyClipped(w, box->background, box->width, box->x, box->y, box->width, box->height);
    if (!box->fill) return;
    const i64 left = static_cast<i64>(box->x) + (box->width - box->fillWidth) / 2;
    const i64 top = static_cast<i64>(box->y) + (box->height - box->fillHeight) / 2;
    // An update sets the length to -1 and only a change of the device's
    // position sets it again; when it did not change, the length follows
    // the device's position as it stands.
    int length = box->fillLength;
    if (length < 0) length = getScrollBoxOffset(box, box->device->position, box->range);
    if (vertical(box)) {
        // A vertical length counts the rows left out at the top: 60 of 100 draws rows 60 to 99 at
        // top + 60, so the fill grows upward from its bottom edge. The inner max keeps the clamp's
        // bounds in order.
        const int first = std::clamp(length, 0, std::max(box->fillHeight, 0));
        copyClipped(w, box->fill + static_cast<size_t>(first) * box->fillPitch, box->fillPitch,
                    left, top + first, box->fillWidth, box->fillHeight - first);
    } else {
        const int columns = std::clamp(length, 0, std::max(box->fillWidth, 0));
        copyClipped(w, box->fill, box->fillPitch, left, top, columns, box->fillHeight);
    }
}

void refreshScrollBox(int, int, int, int) {
    const ScrollBox* box = currentBox();
    if (!box) return;
    windowRefreshRect(box->x, box->y, box->x + box->width, box->y + box->height);
}
