/*
 * Draws live gauges and animations into rectangles of a window. A buffer is created, attached to a
 * window, which registers its draw and refresh callbacks, and then given a source: a generator, a
 * float or a flic. Drawing writes into the window's pixels and sets the drawn mark; the refresh
 * shows the rectangle and clears the mark. A gauge may also have a texture, held in a shared table
 * of slots whose number sits in the buffer's flags, so attaching to the window must come before
 * attaching the texture.
 */
#include "ship/bridge/dispbuf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/gfx/blit.h"
#include "krx/gfx/text.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "media/flic.h"
#include "media/moviesprite.h"
#include "script/intrpret.h"
#include "shell/pcx.h"
#include "shell/scale.h"
#include "ship/core/resource.h"
#include "toolkit/winoutput.h"

namespace {

constexpr int kSlideStep = 2;  // pixels a frame
constexpr int kOutputKind = kOutputOutCallback | kOutputInNone;
constexpr int kInvalidFont = 100;
constexpr const char* kInvalidText = "Invalid";

struct TextureSlot {
    std::vector<u8> picture;     // width x height of its buffer; empty when free
    std::vector<u8> background;  // (width + width / 10) x height under the buffer
    int backgroundWidth = 0;
};

// Shared by all display buffers; a buffer refers to its slot by number and owns no texture memory
// itself.
struct DispbufState {
    std::array<TextureSlot, kTextureSlots> slots;
    bool suspended = false;
};

DispbufState g_buf;

TextureSlot* slotOf(const DisplayBuffer* b) {
    // Numbers in the flags start at 1, so 0 means no texture; a number past the table also gives
    // null.
    const u32 n = b->flags & kBufferSlotMask;
    return n >= 1 && n <= kTextureSlots ? &g_buf.slots[n - 1] : nullptr;
}

// A rectangle of the window clipped to it: the window's pixels from
// (wx, wy) and the source's from (sx, sy), width x height; false when
// nothing is left.
struct Clip {
    int wx, wy, sx, sy, width, height;
};
// Works in 64 bits so that moving an edge cannot overflow. With x = -5 and width 20, the window
// part starts at 0, the source part at 5, and 15 columns remain. `out` is written only on success,
// so callers must test the result before using it.
bool clipToWindow(const WinRecord* w, i64 x, i64 y, i64 width, i64 height, Clip* out) {
    if (!w || !w->buffer) return false;
    i64 sx = 0, sy = 0;
    if (x < 0) sx = -x, width += x, x = 0;
    if (y < 0) sy = -y, height += y, y = 0;
    width = std::min<i64>(width, w->width - x);
    height = std::min<i64>(height, w->height - y);
    if (width <= 0 || height <= 0) return false;
    *out = {static_cast<int>(x),  static_cast<int>(y),     static_cast<int>(sx),
            static_cast<int>(sy), static_cast<int>(width), static_cast<int>(height)};
    return true;
}

// Copies `columns` columns of a picture (pitch `pitch`, from its column
// `first`) to the buffer's left edge, full height, clipped to the window.
void copyIntoBuffer(const DisplayBuffer* b, const u8* picture, int pitch, int first, int columns) {
    WinRecord* w = wm_get(b->window);
    Clip c;
    // A rectangle cut on the left starts c.sx columns further into the picture, on top of `first`,
    // so the visible part stays in place.
    if (columns <= 0 || !clipToWindow(w, b->x, b->y, columns, b->height, &c)) return;
    blit_copy(picture + static_cast<size_t>(c.sy) * pitch + first + c.sx, c.width, c.height, pitch,
              w->buffer + static_cast<size_t>(c.wy) * w->width + c.wx, w->width);
}

// The gauge's value in 0..1: NaN, and a power source of no capacity, give 0.
float clampUnit(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

// The gauge's width in pixels for its value (kind 1 or 2); -1 for others.
int gaugeColumns(const DisplayBuffer* b) {
    // The source is read afresh at each draw, so the gauge follows it without being told of
    // changes. The casts drop the fraction: width 50 with 3 of 4 units in use gives 37 columns.
    const int w = b->width;
    if (b->kind == kBufferCounter) {
        const ShipGenerator* g = b->counter;
        const float v =
            g && g->output != 0
                ? clampUnit(static_cast<float>(g->unitsInUse) / static_cast<float>(g->output))
                : 0.0f;
        return static_cast<int>(static_cast<float>(w) * v);
    }
    if (b->kind == kBufferFraction) {
        const float f = b->fraction ? clampUnit(*b->fraction) : 0.0f;
        // Pixels per percent, then the value in percent: width 200 and 0.25 give 2 * 25 = 50. The
        // result is truncated, so reordering these conversions could shift a gauge by a pixel.
        const float scale = static_cast<float>(w * 0.01);
        const float percent = static_cast<float>(static_cast<double>(f) * 100.0);
        return static_cast<int>(scale * percent);
    }
    return -1;
}

// Replacing the slot releases both pixel arrays, and the empty picture is what marks it free
// again.
void freeSlot(TextureSlot& slot) { slot = TextureSlot{}; }

}  // namespace

// A background or foreground of -1 means that this colour is not painted. The caller owns the
// result and releases it with destroyDisplayBuffer; null means no memory.
DisplayBuffer* createDisplayBuffer(int background, int foreground, int third) {
    auto* b = new (std::nothrow) DisplayBuffer{};
    if (!b) return nullptr;
    b->background = background;
    b->foreground = foreground;
    b->third = third;
    return b;
}

int attachBufferToWindow(int window, DisplayBuffer* b, int x, int y, int width, int height) {
    if (!b) return 0;
    b->window = window;
    b->x = x;
    b->y = y;
    b->width = width;
    b->height = height;
    // The flags are replaced, not added to, so a slot number from an earlier texture would be lost
    // here. Until a texture is attached, the gauge is a plain bar that jumps straight to its
    // value.
    b->flags = kBufferJump;
    b->level = 0;
    // The registration keeps the address of the buffer, so the buffer must not be freed while it
    // is still registered.
    b->outputSlot =
        win_register_add(window, x, y, drawDisplayBuffer, refreshDisplayBuffer, b, kOutputKind, 0);
    return b->outputSlot >= 0 ? 1 : 0;
}

// Only the pointer is kept, so the generator must outlive the buffer or its last draw.
int attachCounterToBuffer(ShipGenerator* source, DisplayBuffer* b) {
    if (!source || !b) return -1;
    b->kind = kBufferCounter;
    b->counter = source;
    return 0;
}

// The float is not copied; it must stay valid for as long as the buffer is drawn.
int attachFractionToBuffer(const float* value, DisplayBuffer* b) {
    if (!value || !b) return -1;
    b->kind = kBufferFraction;
    b->fraction = value;
    return 0;
}

int attachFlicToBuffer(const char* name, DisplayBuffer* b) {
    if (!name || !b) return -1;
    // A second flic replaces the first, which is closed here because the buffer owns its player.
    if (b->flic) flicClose(b->flic);
    b->kind = kBufferFlic;
    // The result is 0 even when the load gives null; the buffer then draws the "Invalid" text in
    // place of an animation.
    b->flic = flicLoad(name);
    return 0;
}

DisplayBuffer* createFlicBuffer(int window, const char* name, int x, int y, int width, int height) {
    // Without colours, a flic box is never filled, so the window shows through until the first
    // frame is painted.
    DisplayBuffer* b = createDisplayBuffer(-1, -1, -1);
    if (!b) return nullptr;
    if (!attachBufferToWindow(window, b, x, y, width, height)) {
        // Also clears the local pointer; the half-made buffer must not leak when the window takes
        // no more outputs.
        destroyDisplayBuffer(&b);
        return nullptr;
    }
    attachFlicToBuffer(name, b);
    return b;
}

// Gives a gauge its texture: finds a free slot, loads the picture, fits it to the buffer and saves
// the window pixels beneath. Each refusal comes before the slot is filled, so a failure leaves the
// slot free and the buffer's flags as they were.
int attachBufferToThermometer(const char* name, DisplayBuffer* b, u32 flags) {
    if (!name || !b) return -1;
    int free = -1;
    for (int i = 0; i < kTextureSlots && free < 0; ++i)
        if (g_buf.slots[static_cast<size_t>(i)].picture.empty()) free = i;
    if (free < 0) {
        debug_printf("attachBufferToThermometer:  max sliders alloc'd\n");
        return -1;
    }
    // The size comes from attachBufferToWindow. An empty picture would also make the slot look
    // free.
    if (b->width <= 0 || b->height <= 0) {
        debug_printf("attachBufferToThermometer:  buffer has no size\n");
        return -1;
    }
    const std::string mapped = interpretMapName(name);
    int pw = 0, ph = 0;
    u8* loaded = pictureLoadRemapped(mapped.c_str(), &pw, &ph);
    if (!loaded) {
        debug_printf("attachBufferToThermometer:  couldn't load %s\n", mapped.c_str());
        return -1;
    }
    TextureSlot& slot = g_buf.slots[static_cast<size_t>(free)];
    const size_t size = static_cast<size_t>(b->width) * b->height;
    // The size is above 0 here, so this assignment is what claims the slot.
    slot.picture.assign(size, 0);
    if (pw == b->width && ph == b->height)
        std::memcpy(slot.picture.data(), loaded, size);
    else
        windowScaleImage(slot.picture.data(), b->width, b->height, loaded, pw, ph);
    // The slot holds its own copy by now, whichever way it was made, and the loader's array is the
    // caller's to free.
    TRACKED_FREE(loaded);

    const u32 number = static_cast<u32>(free + 1);
    // The caller's flags count only if they are non-zero and lie wholly within 0xF000; otherwise
    // the gauge is mirrored. Slot index 2 with flags 0 gives number 3 plus the mirrored bit. The
    // jump bit set on attaching goes unless passed in, and without it the gauge slides.
    b->flags = flags != 0 && (flags & ~0xF000u) == 0 ? number | flags : number | kBufferMirrored;

    // The window under the buffer, as far as the window reaches.
    slot.backgroundWidth = b->width + b->width / 10;
    // A tenth wider than the gauge: 110 columns for a width of 100. Parts outside the window stay
    // 0. The copy is taken now, so the window must already show what belongs behind the gauge.
    slot.background.assign(static_cast<size_t>(slot.backgroundWidth) * b->height, 0);
    WinRecord* w = wm_get(b->window);
    Clip c;
    if (clipToWindow(w, b->x, b->y, slot.backgroundWidth, b->height, &c))
        blit_copy(w->buffer + static_cast<size_t>(c.wy) * w->width + c.wx, c.width, c.height,
                  w->width,
                  slot.background.data() + static_cast<size_t>(c.sy) * slot.backgroundWidth + c.sx,
                  slot.backgroundWidth);
    return 0;
}

int preloadBufferFlic(DisplayBuffer* b) {
    // The flic calls below share this test: they refuse with -1 unless the buffer is of the flic
    // kind and its animation was loaded.
    if (!b || b->kind != kBufferFlic || !b->flic) return -1;
    flicPreload(b->flic);
    return 0;
}

int preloadBufferFlicSmall(DisplayBuffer* b, int limit) {
    if (!b || b->kind != kBufferFlic || !b->flic) return -1;
    flicPreloadSmall(b->flic, limit);
    return 0;
}

int clearBufferFlicFlags(DisplayBuffer* b, u32 flags) {
    if (!b || b->kind != kBufferFlic || !b->flic) return -1;
    flicClearFlags(b->flic, flags);
    return 0;
}

int setBufferFlicEndCallback(DisplayBuffer* b, void (*callback)()) {
    if (!b || b->kind != kBufferFlic || !b->flic) return -1;
    flicSetEndCallback(b->flic, callback);
    return 0;
}

int destroyDisplayBuffer(DisplayBuffer** pointer) {
    if (!pointer || !*pointer) return 0;
    DisplayBuffer* b = *pointer;
    // The slot is removed only if it still carries this buffer, since the number may have passed
    // to another output. This comes before the delete so that no callback is left with a freed
    // address.
    if (b->outputSlot >= 0 && win_register_variable(b->outputSlot) == b)
        win_register_remove(b->outputSlot);
    if (b->kind == kBufferFlic && b->flic) flicClose(b->flic);
    // Without this the slot would stay taken and later thermometers could run out of slots.
    if (TextureSlot* slot = slotOf(b)) freeSlot(*slot);
    delete b;
    *pointer = nullptr;
    return 1;
}

void suspendDisplayBuffers(int on) {
    // Only the refresh looks at this flag. Gauges drawn meanwhile keep their drawn mark, so they
    // reach the screen at the first refresh after suspension ends.
    g_buf.suspended = on != 0;
    flicSetFrozen(on);
}

// ---- drawing ---------------------------------------------------------------------------------

void drawDisplayBuffer(void* variable) {
    auto* b = static_cast<DisplayBuffer*>(variable);
    if (!b) return;
    if (b->kind == kBufferFlic) {
        if (b->flic)
            drawBufferFlic(b, b->flic);
        else
            drawBufferInvalid(b);
        return;
    }
    b->drawn = true;
    const int value = gaugeColumns(b);
    if (value < 0) return;  // kind 0
    if (b->flags & kBufferJump) {
        drawBufferBar(b, value);
        return;
    }
    // A textured gauge stops one column short of its width. The level persists between draws and
    // moves at most 2 pixels each time: from 0 towards a full gauge of width 50 it goes 2, 4, up
    // to 48, then 49. The min and max stop it from stepping past the target.
    const int target = std::max(std::min(value, b->width - 1), 0);
    if (b->level < target)
        b->level = std::min(b->level + kSlideStep, target);
    else if (b->level > target)
        b->level = std::max(b->level - kSlideStep, target);
    drawTextureBox(b, b->level);
}

void refreshDisplayBuffer(void* variable) {
    auto* b = static_cast<DisplayBuffer*>(variable);
    // The drawn mark limits the work to buffers that changed since the last refresh.
    if (!b || g_buf.suspended || (b->flags & kBufferNoRefresh) || !b->drawn) return;
    // Cleared before the window is drawn, so a mark set during that call is kept for the next
    // refresh.
    b->drawn = false;
    wm_draw_rect(b->window, Rect{b->x, b->y, b->x + b->width, b->y + b->height});
}

void drawBufferBar(DisplayBuffer* b, int columns) {
    WinRecord* w = wm_get(b->window);
    Clip c;
    // The background goes down first over the full width, which erases the longer bar of a higher
    // earlier value.
    if (b->background != -1 && clipToWindow(w, b->x, b->y, b->width, b->height, &c))
        blit_fill(w->buffer + static_cast<size_t>(c.wy) * w->width + c.wx, c.width, c.height,
                  w->width, b->background);
    if (b->foreground != -1 &&
        clipToWindow(w, b->x, b->y, std::min(columns, b->width), b->height, &c))
        blit_fill(w->buffer + static_cast<size_t>(c.wy) * w->width + c.wx, c.width, c.height,
                  w->width, b->foreground);
}

void drawTextureBox(DisplayBuffer* b, int columns) {
    TextureSlot* slot = slotOf(b);
    // Putting back the saved window pixels removes the previous bar, which matters when the gauge
    // shrinks. With a background of -1 the old columns stay.
    if (b->background != -1 && slot && !slot->background.empty()) {
        WinRecord* w = wm_get(b->window);
        Clip c;
        if (clipToWindow(w, b->x, b->y, slot->backgroundWidth, b->height, &c))
            blit_copy(
                slot->background.data() + static_cast<size_t>(c.sy) * slot->backgroundWidth + c.sx,
                c.width, c.height, slot->backgroundWidth,
                w->buffer + static_cast<size_t>(c.wy) * w->width + c.wx, w->width);
    }
    if (!slot || slot->picture.empty()) {
        debug_printf("drawTextureBox:  no texture in buffer.\n");
        return;
    }
    columns = std::clamp(columns, 0, b->width);
    // A mirrored gauge shows the picture's right-hand end at the buffer's left edge: width 50 with
    // 20 columns copies picture columns 30 to 49, so the picture's end appears to slide along with
    // the value.
    const int first = (b->flags & kBufferMirrored) ? b->width - columns : 0;
    copyIntoBuffer(b, slot->picture.data(), b->width, first, columns);
}

void drawBufferFlic(DisplayBuffer* b, FlicPlayer* player) {
    // Pixels are written only when the player reports a new frame; otherwise the box keeps the
    // last one and nothing is marked for refresh here.
    if (flicNextFrame(player, nullptr, 0) == kFlicOk) {
        b->drawn = true;
        const FlicImage* image = flicGetImage(player);
        if (image && image->pixels && b->width > 0 && b->height > 0) {
            if (image->width == b->width && image->height == b->height) {
                // The player's rows may be longer than the image is wide, so its row length is
                // used as the pitch.
                copyIntoBuffer(b, image->pixels, image->rowLength, 0, b->width);
            } else {
                // Resized into a buffer of the rectangle's size, then copied
                // as far as the window reaches.
                std::vector<u8> resized(static_cast<size_t>(b->width) * b->height);
                blit_scale_copy(image->pixels, image->width, image->height, image->rowLength,
                                resized.data(), b->width, b->height, b->width);
                copyIntoBuffer(b, resized.data(), b->width, 0, b->width);
            }
        }
    }
    // A sprite laid over the box changed it too.
    if (movieSpriteRedrawRect(Rect{b->x, b->y, b->x + b->width, b->y + b->height}) > 0)
        b->drawn = true;
}

void drawBufferInvalid(DisplayBuffer* b) {
    b->drawn = true;
    // The font has to be chosen before the text is measured below.
    const FontScope font(kInvalidFont);
    WinRecord* w = wm_get(b->window);
    Clip c;
    if (b->background != -1 && clipToWindow(w, b->x, b->y, b->width, b->height, &c))
        blit_fill(w->buffer + static_cast<size_t>(c.wy) * w->width + c.wx, c.width, c.height,
                  w->width, b->background);
    // Drawn in the foreground's palette index; -1 (the animation boxes'
    // default) is index 255.
    if (text_width) {
        // Leaves 2 pixels free on each side; a box 4 pixels wide or less gets no text.
        const int width = std::min(text_width(kInvalidText), b->width - 4);
        if (width > 0)
            wm_print(b->window, kInvalidText, width, b->x + 2, b->y + 1,
                     static_cast<u32>(b->foreground & 0xFF) | kTextShadow | kPrintNoClear);
    }
}

// ---- life cycle -------------------------------------------------------------------------------

void clearDisplayBufferTextures() {
    // Buffers keep their slot numbers, but their slots are now empty, so a textured gauge draws
    // nothing until it is given a new texture.
    for (TextureSlot& slot : g_buf.slots) freeSlot(slot);
}

bool displayBufferSlotUsed(int slot) {
    // Takes the 1-based number kept in the flags, not the table index; the range test comes first
    // to guard the lookup.
    return slot >= 1 && slot <= kTextureSlots &&
           !g_buf.slots[static_cast<size_t>(slot - 1)].picture.empty();
}

// Drops the textures and the suspended state; the display buffers themselves still belong to
// whoever created them.
void dispbufReset() { g_buf = DispbufState{}; }
