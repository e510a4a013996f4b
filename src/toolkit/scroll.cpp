/*
 * Runs scroll bars: a track with a thumb and two arrow buttons, worked by mouse, keys or direct
 * calls. scrollPollMouse turns button state into press, hold and release steps, which move the
 * position through scrollBy or by dragging the thumb; scrollHandleKey also ends in scrollBy. A
 * change is stored first, then reported through the changed callback, and then the track is
 * erased, the thumb drawn and the area refreshed. The position is the master value, and the
 * thumb's pixel offset is derived from it. Geometry is relative to the current window, while mouse
 * points arrive in screen coordinates.
 */
#include "toolkit/scroll.h"

#include <algorithm>
#include <new>

#include "host/clock.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "shell/pcx.h"
#include "toolkit/window.h"

namespace {

// The device last worked on, not owned. The changed callback receives only a position, so current
// is set before it runs and scrollGetCurrent can tell it which device moved.
struct ScrollState {
    ScrollDevice* current = nullptr;
};
ScrollState g_scroll;

constexpr int kScrollKeyHome = keycode::kHome;
constexpr int kScrollKeyUp = keycode::kUp;
constexpr int kScrollKeyPageUp = keycode::kPageUp;
constexpr int kScrollKeyLeft = keycode::kLeft;
constexpr int kScrollKeyRight = keycode::kRight;
constexpr int kScrollKeyEnd = keycode::kEnd;
constexpr int kScrollKeyDown = keycode::kDown;
constexpr int kScrollKeyPageDown = keycode::kPageDown;

// Stands in until a callback is set, so changed can be called without a null check.
void defaultChanged(int) {}

bool vertical(const ScrollDevice* d) { return (d->flags & kScrollVertical) != 0; }
// Track and thumb lengths along the device.
int trackLength(const ScrollDevice* d) { return vertical(d) ? d->track.height : d->track.width; }
int thumbLength(const ScrollDevice* d) { return vertical(d) ? d->thumbHeight : d->thumbWidth; }
int trackStart(const ScrollDevice* d) { return vertical(d) ? d->track.y : d->track.x; }
// A limit of -1 means unset; the bounds then fall back to 0 and the range.
int lowerBound(const ScrollDevice* d) { return d->minimum != -1 ? d->minimum : 0; }
int upperBound(const ScrollDevice* d) { return d->maximum != -1 ? d->maximum : d->range; }

int clampToLimits(const ScrollDevice* d, int position) {
    // Unset limits leave the position alone here, so the range itself is not enforced. The maximum
    // is applied last and wins if the two conflict.
    if (d->minimum != -1) position = std::max(position, d->minimum);
    if (d->maximum != -1) position = std::min(position, d->maximum);
    return position;
}

// Packs the rows together, dropping any padding between width and pitch, so the copy's pitch
// equals its width. A null image or an empty size gives an empty vector.
std::vector<u8> copyImage(const u8* image, int width, int height, int pitch) {
    std::vector<u8> out;
    if (!image || width <= 0 || height <= 0) return out;
    out.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        std::copy_n(image + static_cast<size_t>(y) * pitch, width,
                    out.data() + static_cast<size_t>(y) * width);
    return out;
}

// An image at a rectangle of the current window, transparent with flag 0x2.
void scrollBlit(const ScrollDevice* d, const std::vector<u8>& image, int pitch, int height, int x,
                int y, int width) {
    // A device without this picture still works; it just draws nothing for it.
    if (image.empty()) return;
    if (d->flags & kScrollTransparent)
        windowBlitTransparentAt(image.data(), pitch, height, x, y, width, height);
    else
        windowBlitAt(image.data(), pitch, height, x, y, width, height);
}

// Draws an arrow in its pressed or released image, without showing it.
void blitArrow(ScrollDevice* d, bool upArrow, bool pressed) {
    const ScrollRect& r = upArrow ? d->up : d->down;
    const std::vector<u8>& image = upArrow ? (pressed ? d->upPressedImage : d->upImage)
                                           : (pressed ? d->downPressedImage : d->downImage);
    // The shown state is recorded even if the image is empty, so showArrow does not try again on
    // each poll.
    scrollBlit(d, image, upArrow ? d->upPitch : d->downPitch, r.height, r.x, r.y, r.width);
    (upArrow ? d->upDrawnPressed : d->downDrawnPressed) = pressed ? 1 : 0;
}

void drawArrow(ScrollDevice* d, bool upArrow, bool pressed) {
    blitArrow(d, upArrow, pressed);
    const ScrollRect& r = upArrow ? d->up : d->down;
    d->refresh(r.x, r.y, r.width, r.height);
}

// Draws an arrow pressed or released only when its shown state changes.
void showArrow(ScrollDevice* d, bool upArrow, bool pressed) {
    // A held arrow asks for its pressed image on every repeat; this check avoids redrawing it.
    const i32 shown = upArrow ? d->upDrawnPressed : d->downDrawnPressed;
    if (shown != (pressed ? 1 : 0)) drawArrow(d, upArrow, pressed);
}

void scrollPressUp(ScrollDevice* d) { showArrow(d, true, true); }
void scrollReleaseUp(ScrollDevice* d) { showArrow(d, true, false); }
void scrollPressDown(ScrollDevice* d) { showArrow(d, false, true); }
void scrollReleaseDown(ScrollDevice* d) { showArrow(d, false, false); }

// The point along the device of a screen point, relative to the window.
int along(const ScrollDevice* d, int x, int y) {
    return vertical(d) ? y - windowGetY() : x - windowGetX();
}

void setPicture(ScrollPicture& slot, const char* name) {
    // Cleared first, so a null name or a failed load leaves an empty picture of size 0 by 0.
    slot = ScrollPicture{};
    int width = 0, height = 0;
    u8* pixels = name ? pictureLoadRemapped(name, &width, &height) : nullptr;
    if (!pixels) return;
    slot.pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    slot.width = width;
    slot.height = height;
    // The loader's buffer belongs to this function once the pixels are copied.
    TRACKED_FREE(pixels);
}

void blitThumb(ScrollDevice* d) {
    const ScrollRect& t = d->track;
    const int x = vertical(d) ? t.x : t.x + d->thumbOffset;
    const int y = vertical(d) ? t.y + d->thumbOffset : t.y;
    scrollBlit(d, d->thumbImage, d->thumbPitch, d->thumbHeight, x, y, d->thumbWidth);
}

// Moves the thumb so that its grabbed spot follows c, a window coordinate along the device. With
// the track at 100, length 200, thumb 20, range 90 and a grab offset of 5, c = 195 gives offset 90
// of a span of 180, hence position 45.
void scrollDragThumb(ScrollDevice* d, int c) {
    const int t = trackStart(d), g = d->grabOffset;
    const int span = trackLength(d) - thumbLength(d);
    int position = d->position;
    // The pointer is still on the grabbed spot of the thumb as drawn.
    if (c == t + d->thumbOffset + g) return;
    if (c < t + g) {
        // Past either end of the travel the position goes straight to the bound, however far away
        // the mouse is.
        position = d->minimum != -1 ? d->minimum : 0;
    } else if (c < t + g + span) {
        position = clampToLimits(d, scrollPosFromThumb(d, c - g - t));
    } else {
        position = d->maximum != -1 ? d->maximum : d->range;
    }
    // Several pixels may map to one position; nothing is reported or redrawn until it changes.
    if (position == d->position) return;
    d->position = position;
    // The thumb snaps to the position before the change is reported.
    d->thumbOffset = scrollThumbFromPos(d);
    d->changed(position);
    const ScrollRect& r = d->track;
    // Erasing the whole track removes the old thumb wherever it was.
    d->erase(r.x, r.y, r.width, r.height);
    blitThumb(d);
    d->refresh(r.x, r.y, r.width, r.height);
}

}  // namespace

// Returns a device with working default callbacks, or null when allocation fails. The caller
// releases it with scrollDestroy.
ScrollDevice* scrollCreate() {
    auto* d = new (std::nothrow) ScrollDevice;
    if (!d) {
        debug_printf("Error - Allocating new scroll device.\n");
        return nullptr;
    }
    d->lastPoll = host::ticks();
    d->changed = defaultChanged;
    d->erase = windowEraseArea;
    d->refresh = windowRefreshArea;
    return d;
}

void scrollDestroy(ScrollDevice* device) {
    if (!device) return;
    scrollFreeImages(device);
    // Otherwise scrollGetCurrent would hand out a deleted device.
    if (g_scroll.current == device) g_scroll.current = nullptr;
    delete device;
}

// Only pixels held by the device go; the arrow rectangles and thumb size stay, so hit testing
// works as before.
void scrollFreeImages(ScrollDevice* device) {
    if (!device) return;
    for (ScrollPicture& p : device->loaded) p = ScrollPicture{};
    for (std::vector<u8>* image : {&device->upImage, &device->upPressedImage, &device->downImage,
                                   &device->downPressedImage, &device->thumbImage})
        image->clear();
}

void scrollSetRect(ScrollDevice* device, int x, int y, int width, int height) {
    if (device) device->track = {x, y, width, height};
}

// Both images must have the given size and pitch, as they share one rectangle. The device keeps
// packed copies, so the caller's buffers are not needed afterwards and the stored pitch is the
// width.
void scrollSetUpButton(ScrollDevice* device, const u8* image, const u8* pressed, int x, int y,
                       int width, int height, int pitch) {
    if (!device) return;
    device->up = {x, y, width, height};
    device->upImage = copyImage(image, width, height, pitch);
    device->upPressedImage = copyImage(pressed, width, height, pitch);
    device->upPitch = width;
}

void scrollSetDownButton(ScrollDevice* device, const u8* image, const u8* pressed, int x, int y,
                         int width, int height, int pitch) {
    if (!device) return;
    device->down = {x, y, width, height};
    device->downImage = copyImage(image, width, height, pitch);
    device->downPressedImage = copyImage(pressed, width, height, pitch);
    device->downPitch = width;
}

void scrollSetThumb(ScrollDevice* device, const u8* image, int width, int height, int pitch) {
    if (!device) return;
    device->thumbWidth = width;
    device->thumbHeight = height;
    device->thumbImage = copyImage(image, width, height, pitch);
    device->thumbPitch = width;
    // scrollSetPosition skips an unchanged position, and -1 differs from every position from 0 up.
    device->position = -1;  // the next position set is drawn
}

// A null name leaves that part as it is. A name that cannot be loaded empties the picture and sets
// its size to 0.
void scrollLoadImages(ScrollDevice* device, const char* upPressed, const char* up, int upX, int upY,
                      const char* downPressed, const char* down, int downX, int downY,
                      const char* thumb) {
    if (!device) return;
    // Both pictures of an arrow write the same rectangle and pitch, and the released one comes
    // second and wins. The two therefore need equal sizes.
    struct Role {
        const char* name;
        ScrollPicture* picture;
        std::vector<u8>* image;
        ScrollRect* rect;
        int x, y;
        i32* pitch;
    } roles[] = {
        {upPressed, &device->loaded[0], &device->upPressedImage, &device->up, upX, upY,
         &device->upPitch},
        {up, &device->loaded[1], &device->upImage, &device->up, upX, upY, &device->upPitch},
        {downPressed, &device->loaded[2], &device->downPressedImage, &device->down, downX, downY,
         &device->downPitch},
        {down, &device->loaded[3], &device->downImage, &device->down, downX, downY,
         &device->downPitch},
        {thumb, &device->loaded[4], &device->thumbImage, nullptr, 0, 0, &device->thumbPitch},
    };
    for (Role& role : roles) {
        if (!role.name) continue;
        setPicture(*role.picture, role.name);
        *role.image = role.picture->pixels;
        *role.pitch = role.picture->width;
        if (role.rect) {
            *role.rect = {role.x, role.y, role.picture->width, role.picture->height};
        } else {
            // The thumb has no fixed rectangle: its place follows from the track and the position.
            device->thumbWidth = role.picture->width;
            device->thumbHeight = role.picture->height;
            device->position = -1;
        }
    }
}

void scrollSetFlags(ScrollDevice* device, u32 flags) {
    // Replaces the whole flag word, so the orientation bit must be passed again each time.
    if (device) device->flags = flags;
}

void scrollSetRange(ScrollDevice* device, int range, int pageStep) {
    if (!device) return;
    // The range is the highest position, not a count: at position == range the thumb touches the
    // end of the track.
    device->range = range;
    device->pageStep = pageStep;
}

void scrollSetLimits(ScrollDevice* device, int minimum, int maximum) {
    if (!device) return;
    // Pass -1 for no limit. The current position is not adjusted here; the limits take effect when
    // it next moves.
    device->minimum = minimum;
    device->maximum = maximum;
}

void scrollSetCallbacks(ScrollDevice* device, ScrollChangedCallback changed,
                        ScrollRectCallback erase, ScrollRectCallback refresh) {
    if (!device) return;
    // A null argument keeps the callback already in place.
    if (changed) device->changed = changed;
    if (erase) device->erase = erase;
    if (refresh) device->refresh = refresh;
}

// Clamps, stores, reports and draws. An unchanged position does neither of the last two, and a
// disabled device ignores the call.
void scrollSetPosition(ScrollDevice* device, int position) {
    if (!device || device->disabled) return;
    g_scroll.current = device;
    position = clampToLimits(device, position);
    if (position == device->position) return;
    device->position = position;
    device->changed(position);
    scrollDrawThumb(device);
}

// Draws unconditionally, unlike showArrow, which makes it suitable for the first display or a
// repaint.
void scrollDrawButtons(ScrollDevice* device, int upPressed, int downPressed) {
    if (!device) return;
    g_scroll.current = device;
    // Both are drawn, then both are shown.
    blitArrow(device, true, upPressed != 0);
    blitArrow(device, false, downPressed != 0);
    device->refresh(device->up.x, device->up.y, device->up.width, device->up.height);
    device->refresh(device->down.x, device->down.y, device->down.width, device->down.height);
}

// Scales the position to the free travel of the thumb: track 200, thumb 20, range 90 and position
// 45 give 180 * 0.5 = 90 pixels. Without a range or any travel the thumb stays at the start, which
// also avoids dividing by zero.
int scrollThumbFromPos(const ScrollDevice* d) {
    const int span = trackLength(d) - thumbLength(d);
    if (d->range < 1 || span <= 0) return 0;
    return windowClampToInt(static_cast<double>(span) *
                            (static_cast<double>(d->position) / d->range));
}

// The inverse of scrollThumbFromPos. When the thumb fills the track there is no travel to measure,
// so the position is kept.
int scrollPosFromThumb(const ScrollDevice* d, int offset) {
    const int span = trackLength(d) - thumbLength(d);
    if (span <= 0) return d->position;
    return windowClampToInt(static_cast<double>(offset) / span * d->range);
}

// Derives the offset anew from the position, then repaints the full track. The device must not be
// null.
void scrollDrawThumb(ScrollDevice* d) {
    g_scroll.current = d;
    d->thumbOffset = scrollThumbFromPos(d);
    const ScrollRect& t = d->track;
    d->erase(t.x, t.y, t.width, t.height);
    blitThumb(d);
    d->refresh(t.x, t.y, t.width, t.height);
}

// Moves by delta, stopping at the bounds, and returns 1 only if a step was taken. With an upper
// bound of 100, position 95 and delta 10 end at 100, and the next such call returns 0 without a
// callback.
int scrollBy(ScrollDevice* d, int delta) {
    const int low = lowerBound(d), high = upperBound(d);
    // Added in 64 bits, so a large step cannot overflow before it is compared with the bounds.
    const i64 target = static_cast<i64>(d->position) + delta;
    int position = d->position;
    if (delta < 0) {
        // Only at the lower bound itself: a position below it (-1 before
        // the first set, or under a minimum set later) steps up to it.
        if (d->position == low) return 0;
        position = target > low ? static_cast<int>(target) : low;
    } else if (delta > 0) {
        if (d->position >= high) return 0;
        position = target < high ? static_cast<int>(target) : high;
    } else {
        return 0;
    }
    g_scroll.current = d;
    d->position = position;
    d->changed(position);
    scrollDrawThumb(d);
    return 1;
}

// Takes a screen point. The track is tested before the arrows and wins where they overlap.
int scrollHitTest(ScrollDevice* d, int x, int y) {
    x -= windowGetX();
    y -= windowGetY();
    auto inside = [&](const ScrollRect& r) {
        // The right and bottom edges are exclusive, and the 64-bit sums cannot overflow.
        return x >= r.x && y >= r.y && static_cast<i64>(x) < static_cast<i64>(r.x) + r.width &&
               static_cast<i64>(y) < static_cast<i64>(r.y) + r.height;
    };
    if (inside(d->track)) {
        const i64 c = vertical(d) ? y : x;
        // With the track at 100, offset 90 and thumb length 20, 190 to 209 is the thumb, 189 lies
        // before it and 210 after it.
        const i64 thumbStart = static_cast<i64>(trackStart(d)) + d->thumbOffset;
        if (c < thumbStart) return kScrollBeforeThumb;
        if (c < thumbStart + thumbLength(d)) return kScrollThumb;
        return kScrollAfterThumb;
    }
    if (inside(d->up)) return kScrollUpArrow;
    if (inside(d->down)) return kScrollDownArrow;
    return kScrollNothing;
}

namespace {

// The thumb is grabbed where the hot spot met it.
void scrollStartDrag(ScrollDevice* d, int x, int y) {
    // Pointer 195, offset 90 and track start 100 give 5: the distance into the thumb that
    // scrollDragThumb then preserves.
    d->grabOffset = along(d, x, y) - d->thumbOffset - trackStart(d);
}

// The button went down: the press is handled at the hot spot.
void scrollMouseDown(ScrollDevice* d, u32 now, int x, int y) {
    d->pressTime = now;
    // Remembered for the whole press; scrollMouseHeld acts on this part, not on whatever lies
    // under the pointer later.
    d->pressedPart = scrollHitTest(d, x, y);
    switch (d->pressedPart) {
        case kScrollUpArrow:
            // Drawn before the step, so the arrow reacts even when the position is already at its
            // bound.
            scrollPressUp(d);
            scrollBy(d, -1);
            break;
        case kScrollDownArrow:
            scrollPressDown(d);
            scrollBy(d, 1);
            break;
        case kScrollBeforeThumb:
            scrollBy(d, -d->pageStep);
            break;
        case kScrollAfterThumb:
            scrollBy(d, d->pageStep);
            break;
        case kScrollThumb:
            scrollStartDrag(d, x, y);
            break;
        // A press that hits nothing stays so: sliding onto the device with the button down has no
        // effect.
        default:
            break;
    }
}

// The button stays down: arrows and page steps repeat after 500 ms, the
// thumb follows the mouse.
void scrollMouseHeld(ScrollDevice* d, u32 now, int x, int y) {
    // Unsigned subtraction stays correct when the tick counter wraps. pressTime is not renewed, so
    // once the delay is over each accepted poll repeats the step.
    const bool repeating = now - d->pressTime >= kScrollRepeatMs;
    switch (d->pressedPart) {
        case kScrollUpArrow:
            if (!repeating) break;
            if (scrollHitTest(d, x, y) == d->pressedPart) {
                scrollPressUp(d);
                scrollBy(d, -1);
            } else {
                // Off the arrow, stepping pauses and the arrow is shown released; moving back
                // resumes at once.
                scrollReleaseUp(d);
            }
            break;
        case kScrollDownArrow:
            if (!repeating) break;
            if (scrollHitTest(d, x, y) == d->pressedPart) {
                scrollPressDown(d);
                scrollBy(d, 1);
            } else {
                scrollReleaseDown(d);
            }
            break;
        case kScrollBeforeThumb:
        case kScrollAfterThumb:
            // Paging ends when the thumb reaches the pointer. If it jumps past, the pointer is on
            // the other side and no longer matches, so the thumb does not swing back and forth.
            if (repeating && scrollHitTest(d, x, y) == d->pressedPart)
                scrollBy(d, d->pressedPart == kScrollBeforeThumb ? -d->pageStep : d->pageStep);
            break;
        case kScrollThumb:
            // No delay and no hit test: the drag goes on even when the pointer leaves the track.
            scrollDragThumb(d, along(d, x, y));
            break;
        default:
            break;
    }
}

// The button came up: a pressed arrow is drawn released.
void scrollMouseUp(ScrollDevice* d) {
    if (d->upDrawnPressed) scrollReleaseUp(d);
    if (d->downDrawnPressed) scrollReleaseDown(d);
}

}  // namespace

// Returns 1 when the poll was carried out, whether or not anything moved, and 0 for a null or
// disabled device, an empty range or a call that comes too soon.
int scrollPollMouse(ScrollDevice* d) {
    if (!d || d->disabled || d->range < 1) return 0;
    const u32 now = host::ticks();
    // Limits the polling rate, which also sets the pace of the repeats.
    if (now - d->lastPoll < kScrollPollMs) return 0;
    d->lastPoll = now;
    g_scroll.current = d;
    const int word = mouse_get_buttons();
    const bool down = (word & (kMouseLeftPress | kMouseLeftHeld)) != 0;
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    if (down && !d->mouseHeld)
        scrollMouseDown(d, now, x, y);
    else if (down)
        scrollMouseHeld(d, now, x, y);
    else if (d->mouseHeld)
        scrollMouseUp(d);
    // Comparing this with the next poll's state separates a new press from a hold and a release.
    d->mouseHeld = down ? 1 : 0;
    return 1;
}

// Returns 1 only if the position moved. A negative key means that none is down and ends the hold,
// so it must be passed on between key presses.
int scrollHandleKey(ScrollDevice* d, int key, int allowed) {
    if (!d || d->disabled) return 0;
    if (key < 0) {
        d->keyHeld = 0;
        return 0;
    }
    // Keys are ignored during a mouse press, so they cannot move the thumb in the middle of a
    // drag.
    if (d->mouseHeld) return 0;
    g_scroll.current = d;
    if ((key == kScrollKeyHome || key == kScrollKeyEnd) && (allowed & kScrollHomeEndKeys)) {
        if (d->keyHeld) return 0;
        // A step as long as the range is cut off at the bound: from 30 in a range of 90, End aims
        // at 120 and lands on 90.
        return scrollBy(d, key == kScrollKeyHome ? -d->range : d->range);
    }
    int delta = 0;
    if (allowed & kScrollArrowKeys) {
        if (vertical(d) && (key == kScrollKeyUp || key == kScrollKeyDown))
            delta = key == kScrollKeyUp ? -1 : 1;
        if (!vertical(d) && (key == kScrollKeyLeft || key == kScrollKeyRight))
            delta = key == kScrollKeyLeft ? -1 : 1;
    }
    if ((allowed & kScrollPageKeys) && (key == kScrollKeyPageUp || key == kScrollKeyPageDown))
        delta = key == kScrollKeyPageUp ? -d->pageStep : d->pageStep;
    // The key is not one this device takes, or allowed excludes it.
    if (delta == 0) return 0;
    const u32 now = host::ticks();
    // The first press steps at once; further calls with the key down do nothing until the repeat
    // delay has passed.
    if (!d->keyHeld) {
        d->keyHeld = 1;
        d->keyTime = now;
        return scrollBy(d, delta);
    }
    return now - d->keyTime >= kScrollRepeatMs ? scrollBy(d, delta) : 0;
}

void scrollSetUserData(ScrollDevice* device, void* data) {
    if (device) device->userData = data;
}

void* scrollGetUserData(const ScrollDevice* device) { return device ? device->userData : nullptr; }

ScrollDevice* scrollGetCurrent() { return g_scroll.current; }

// Forgets the current device only; the devices themselves are not freed.
void scrollReset() { g_scroll = ScrollState{}; }
