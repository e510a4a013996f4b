/*
 * Keeps named windows in one static table and routes drawing, refresh, movies and widgets to
 * whichever slot is current. A slot counts as used through its platform window id, so creation
 * sets that id last and release resets it. Drawing calls look up the current slot, clip or
 * resample into its 8-bit buffer and leave the screen alone until a refresh call follows. Resizing
 * builds a second platform window, carries pixels, buttons, regions and widgets across while the
 * slot still describes the old one, then swaps the id. Game hooks run in the middle of several of
 * these steps and may change the table, so slots are checked again after some of them.
 */
#include "toolkit/window.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "krx/core/alloc.h"
#include "krx/core/textfield.h"
#include "krx/gfx/blit.h"
#include "krx/gfx/color.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "media/movie.h"
#include "shell/pcx.h"
#include "shell/scale.h"
#include "toolkit/widget.h"
#include "toolkit/winoutput.h"
#include "toolkit/winregion.h"

namespace {

// The whole state of the module, held in one static object. Slots never move, so a pointer to one
// stays valid, but the window in it may be gone or replaced after a hook has run.
struct WindowState {
    WindowSlot slots[kWindowSlots];
    // Index of the current slot, -1 at the start. Deleting the window does not reset it, so
    // readers go through windowCurrentUsed, which also checks that the slot is used.
    int current = -1;
    // Slot indices that windowPop returns to, the newest last. An entry may be -1 when no window
    // had been selected at the time of the push.
    int stack[kWindowSlots] = {};
    int stackCount = 0;
    WindowCreateHook createHook = nullptr;
    WindowSelectHook selectHook = nullptr;
    WindowDeleteHook deleteHook = nullptr;
    WindowDisplayHook displayHook = nullptr;
    WindowResizeHook resizeHook = nullptr;
    int screenWidth = 640;
    int screenHeight = 480;
};
WindowState g_win;

bool validIndex(int index) { return index >= 0 && index < kWindowSlots; }

// The used slot of a name, searched in index order; -1 when none.
int findByName(const char* name) {
    // Free slots are skipped before the name is compared, so an empty name left in a free slot
    // cannot match.
    for (int i = 0; i < kWindowSlots; ++i)
        if (g_win.slots[i].used() && windowNameEquals(g_win.slots[i].name, name)) return i;
    return -1;
}

// Frees what a slot keeps beside its platform window and marks it free.
// The change counter keeps counting, so a dispatch that is under way sees
// that its window went.
void releaseSlot(WindowSlot& slot) {
    // Touches neither the platform window nor its widgets: a caller that has made them must remove
    // them first, because the id is lost here.
    windowRegionsFree(&slot);
    // Read after the regions are freed, so that any growth of the counter during that call is kept
    // as well.
    const i32 changes = slot.regionChanges;
    slot = WindowSlot{};
    slot.regionChanges = changes;
}

// A pictures' loader: remapped to the game palette or as stored.
u8* loadPicture(const char* name, bool remapped, int* width, int* height) {
    *width = *height = 0;
    u8* pixels =
        remapped ? pictureLoadRemapped(name, width, height) : pictureLoad(name, width, height);
    // A picture without a positive width and height is freed and reported as a failure. Callers
    // therefore get either null or a block of at least 1 x 1, which they must free.
    if (pixels && (*width <= 0 || *height <= 0)) {
        TRACKED_FREE(pixels);
        return nullptr;
    }
    return pixels;
}

// A block of the window clipped to it and to its source: the source's
// first pixel moves with the cut.
struct Block {
    // The three pairs always describe the same visible part: a cut at the left or top moves sx or
    // sy and shortens the size by as much.
    int sx = 0, sy = 0;  // in the source
    int x = 0, y = 0;    // in the window
    int width = 0, height = 0;
};
bool clipBlock(const WindowSlot& slot, int sourceWidth, int sourceHeight, int x, int y, int width,
               int height, Block* out) {
    // 64-bit values, so that negating or subtracting extreme int arguments cannot overflow.
    i64 sx = 0, sy = 0, dx = x, dy = y, w = width, h = height;
    // With x = -10, width 50, a source 100 wide and a window 640 wide, sx becomes 10, w 40 and dx
    // 0; the minimum below is then min(40, 640, 90) = 40.
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    // Cuts at the right by whichever ends first, the window or the source. A block wholly to the
    // right of the window gets a width of 0 or less here.
    w = std::min({w, static_cast<i64>(slot.width) - dx, static_cast<i64>(sourceWidth) - sx});
    h = std::min({h, static_cast<i64>(slot.height) - dy, static_cast<i64>(sourceHeight) - sy});
    // Nothing visible: out is left as it was, so callers may use it only after true.
    if (w <= 0 || h <= 0) return false;
    *out = {static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(dx),
            static_cast<int>(dy), static_cast<int>(w),  static_cast<int>(h)};
    return true;
}

using BlockCopy = void (*)(const u8* src, int width, int height, int srcPitch, u8* dst,
                           int dstPitch);

// Shared body of the plain and the transparent block copy; only the copy routine differs. The
// source pitch serves as the source's width for clipping too.
int blitInto(BlockCopy copy, const u8* source, int sourcePitch, int sourceHeight, int x, int y,
             int width, int height) {
    WindowSlot* slot = windowCurrentUsed();
    u8* buffer = slot ? wm_get_buffer(slot->windowId) : nullptr;
    if (!buffer) return 0;
    Block b;
    // A missing source or a block that is clipped away still counts as success; 0 means that there
    // was no current window or no buffer.
    if (!source || sourcePitch <= 0 ||
        !clipBlock(*slot, sourcePitch, sourceHeight, x, y, width, height, &b))
        return 1;
    // The offsets are widened to size_t before the multiplication. The window's buffer has no
    // padding, so its pitch is the slot's width.
    copy(source + static_cast<size_t>(b.sy) * sourcePitch + b.sx, b.width, b.height, sourcePitch,
         buffer + static_cast<size_t>(b.y) * slot->width + b.x, slot->width);
    return 1;
}

int displayPicture(const char* name, bool remapped) {
    // Checked before loading, so that no file is read when there is no window to draw on.
    if (!windowCurrentUsed()) return 0;
    int width, height;
    u8* pixels = loadPicture(name, remapped, &width, &height);
    if (!pixels) return 0;
    // The result is not passed on: 1 tells the caller that the picture was loaded.
    windowDrawPicture(pixels, width, height, width);
    TRACKED_FREE(pixels);
    return 1;
}

// The resize of a window; the slot is known to be used and the size at
// least 1 x 1.
int resizeSlot(WindowSlot& slot, int x, int y, int width, int height) {
    // Made before anything is changed, so a failure here leaves the old window complete and no
    // hook has run.
    const int id = wm_create(x, y, width, height, slot.colour, slot.flags);
    if (id < 0) return -1;
    if (g_win.resizeHook) {
        // The hook gets a copy of the name, not a pointer into the slot.
        char copy[kWindowNameSize];
        copyTextField(copy, slot.name);
        g_win.resizeHook(static_cast<int>(&slot - g_win.slots), copy);
    }
    // Both buffers must exist at this point: the old pixels are the source of the resample, which
    // is why the old platform window is deleted only further down.
    const u8* oldPixels = wm_get_buffer(slot.windowId);
    u8* newPixels = wm_get_buffer(id);
    if (oldPixels && newPixels)
        windowScaleImage(newPixels, width, height, oldPixels, slot.width, slot.height);

    // The slot still holds the old id and size here and in the region loop; the new ones go in as
    // arguments. Updating the slot earlier would make the rescaling below a ratio of 1.
    windowButtonsRebuild(&slot, id, width, height);
    for (Region* region : slot.regions) {
        if (!region) continue;
        for (RegionPoint& p : region->points) {
            // A point at x = 100 in a window 320 wide moves to 100 * 640 / 320 = 200 when the
            // width becomes 640. The product is 64-bit, and the division drops the remainder, so
            // repeated resizes can add up small shifts.
            p.x = static_cast<i32>(static_cast<i64>(p.x) * width / slot.width);
            p.y = static_cast<i32>(static_cast<i64>(p.y) * height / slot.height);
        }
        // The bounds are derived from the points and would otherwise describe the old shape.
        regionComputeBounds(region);
    }

    // Widgets are tied to a platform window id, so they move to the new id before the old window
    // is deleted.
    win_move_window_widgets(slot.windowId, id, slot.width, slot.height, width, height);
    wm_delete(slot.windowId);
    slot.windowId = id;
    slot.width = width;
    slot.height = height;
    // Coordinates are plain window pixels again; windowScale sets its own factors after this
    // returns.
    slot.scaleX = slot.scaleY = 1.0f;
    wm_draw(id);
    // Brings the current window up again after the new one was made and drawn, whether or not it
    // is the one resized.
    if (const WindowSlot* current = windowCurrentUsed()) wm_show(current->windowId);
    return 0;
}

}  // namespace

// ---- helpers --------------------------------------------------------------------------

bool windowNameEquals(const char* stored, const char* name) {
    if (!stored || !name) return false;
    // Compares 31 characters at most. A longer given name matches once those 31 agree, since that
    // is all a slot stores of it.
    for (int i = 0; i < kWindowNameSize - 1; ++i) {
        // The cast matters: std::tolower is undefined for negative values, which a signed char
        // above 127 would give.
        const int a = std::tolower(static_cast<unsigned char>(stored[i]));
        const int b = std::tolower(static_cast<unsigned char>(name[i]));
        if (a != b) return false;
        // Both names ended at the same place, as a and b are equal here.
        if (a == 0) return true;
    }
    return true;
}

int windowScaleCoord(int value, float scale) {
    // At scale 0.5 a value of -7 gives -3.5 and so -3. The range is checked on the double, because
    // converting an out-of-range value to int is undefined.
    const double scaled = std::trunc(static_cast<double>(value) * static_cast<double>(scale));
    // The negated comparison is what catches NaN, which becomes INT_MIN here and not 0 as in
    // windowClampToInt.
    if (!(scaled > INT_MIN)) return INT_MIN;  // NaN too
    if (scaled >= INT_MAX) return INT_MAX;
    return static_cast<int>(scaled);
}

int windowClampToInt(double value) {
    // Only NaN differs from itself. It has to be caught first, since both range checks below would
    // be false for it.
    if (!(value == value)) return 0;
    if (value <= INT_MIN) return INT_MIN;
    if (value >= INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

// Goes through windowFillRect, so the corner and size are multiplied by the window's scale and
// clipped to it.
void windowEraseArea(int x, int y, int width, int height) {
    windowFillRect(x, y, width, height, 0, 0, 0);
}

void windowRefreshArea(int x, int y, int width, int height) {
    windowRefreshRect(x, y, x + width, y + height);
}

int windowFractionComponent(float fraction) {
    // 0.5 gives 15.5 and so 15; 31 is reached only at 1.0 and above.
    if (!(fraction > 0.0f)) return 0;  // NaN too
    if (fraction >= 1.0f) return 31;
    return static_cast<int>(fraction * 31.0f);
}

// The components must lie in 0-31, as nothing is masked: a larger g would spill into the bits of
// r. Full red (31, 0, 0) reads entry 31744, white entry 32767.
int windowRgbIndex(int r, int g, int b) { return color_inverse_map[(r << 10) | (g << 5) | b]; }

WindowSlot* windowSlotAt(int index) { return validIndex(index) ? &g_win.slots[index] : nullptr; }

int windowFindById(int windowId) {
    // Free slots hold -1, so without this check a search for -1 would return a free slot as if it
    // were a window.
    if (windowId < 0) return -1;
    for (int i = 0; i < kWindowSlots; ++i)
        if (g_win.slots[i].windowId == windowId) return i;
    return -1;
}

// As the current index outlives its window, a window created later in the same slot is current at
// once, without a select call or its hook.
WindowSlot* windowCurrentUsed() {
    WindowSlot* slot = windowSlotAt(g_win.current);
    return slot && slot->used() ? slot : nullptr;
}

// Once set, these four hooks go back to null only through windowReset.
void windowSetHooks(WindowCreateHook create, WindowSelectHook select, WindowDeleteHook remove,
                    WindowDisplayHook display) {
    if (create) g_win.createHook = create;
    if (select) g_win.selectHook = select;
    if (remove) g_win.deleteHook = remove;
    if (display) g_win.displayHook = display;
}

void windowSetResizeHook(WindowResizeHook hook) { g_win.resizeHook = hook; }

// ---- the table ------------------------------------------------------------------------

int windowCreate(const char* name, int x, int y, int width, int height, u32 colour, u32 flags) {
    int index = findByName(name);
    if (index >= 0) {
        // Runs the full deletion, delete hook included, before the slot is taken again.
        windowDelete(g_win.slots[index].name);
        // The delete hook may have made a window in the slot; then the
        // first free one is taken.
        if (g_win.slots[index].used()) index = -1;
    }
    if (index < 0)
        for (int i = 0; i < kWindowSlots && index < 0; ++i)
            if (!g_win.slots[i].used()) index = i;
    // Every slot is in use, and no window was made or changed on this path unless one of the same
    // name was deleted above.
    if (index < 0) return -1;

    WindowSlot& slot = g_win.slots[index];
    // Name, size, cursor and scale are filled in before the create hook so that it can read them.
    // The slot's id is still -1 then, so the slot does not count as used yet.
    copyTextField(slot.name, name);
    slot.width = width;
    slot.height = height;
    slot.cursorX = slot.cursorY = 0;
    slot.scaleX = slot.scaleY = 1.0f;
    slot.buildingRegion = -1;
    // The base flags are added before the hook, which sees them and has the last word on the value
    // passed to wm_create.
    u32 windowFlags = flags | kWindowBaseFlags;
    if (g_win.createHook) g_win.createHook(index, &slot, &windowFlags);
    const int id = wm_create(x, y, width, height, colour, windowFlags);
    if (id < 0) {
        // Clears the fields filled in above, so a failed creation leaves no half-made entry
        // behind.
        releaseSlot(slot);
        return -1;
    }
    // From here on the slot counts as used and can be found by name or id.
    slot.windowId = id;
    slot.colour = colour;
    slot.flags = windowFlags;
    return index;
}

int windowDelete(const char* name) {
    if (!name) return 0;
    int index = -1;
    // The current window is preferred to the first match in index order. The name may point into
    // the slot itself, as windowCreate and windowDeleteAll pass it; it is not read again after
    // this search.
    if (const WindowSlot* current = windowCurrentUsed();
        current && windowNameEquals(current->name, name))
        index = g_win.current;
    else
        index = findByName(name);
    if (index < 0) return 0;

    WindowSlot& slot = g_win.slots[index];
    if (g_win.deleteHook) {
        // Copied because the hook may delete the window, which would clear the stored name while
        // the hook still uses it.
        char copy[kWindowNameSize];
        copyTextField(copy, slot.name);
        g_win.deleteHook(index, copy);
        if (!slot.used()) return 1;  // the hook deleted it already
    }
    // Widgets go first, then the platform window, then the slot: the first two steps need the id
    // that the last one resets.
    win_remove_window_widgets(slot.windowId);
    wm_delete(slot.windowId);  // frees the platform buttons
    releaseSlot(slot);
    return 1;
}

int windowResize(const char* name, int x, int y, int width, int height) {
    const int index = findByName(name);
    // resizeSlot relies on both conditions and checks neither itself.
    if (index < 0 || width < 1 || height < 1) return -1;
    return resizeSlot(g_win.slots[index], x, y, width, height);
}

int windowScale(const char* name, int x, int y, int width, int height) {
    const int index = findByName(name);
    if (index < 0 || width < 1 || height < 1) return -1;
    WindowSlot& slot = g_win.slots[index];
    // The design size: the size the window had at scale 1.0.
    const int designWidth =
        std::max(1, static_cast<int>(static_cast<float>(slot.width) / slot.scaleX));
    // A window 640 wide at 1.0 and scaled to 1280 has scale 2.0. Scaling it to 960 next gives 1280
    // / 2.0 = 640 as the design width and 960 / 640 = 1.5 as the new scale. The minimum of 1 keeps
    // the divisions below from dividing by zero.
    const int designHeight =
        std::max(1, static_cast<int>(static_cast<float>(slot.height) / slot.scaleY));
    // The design size has to be worked out before this call, which overwrites the slot's size and
    // sets the scale to 1.0.
    if (resizeSlot(slot, x, y, width, height) != 0) return -1;
    slot.scaleX = static_cast<float>(width) / static_cast<float>(designWidth);
    slot.scaleY = static_cast<float>(height) / static_cast<float>(designHeight);
    return 0;
}

int windowSelect(const char* name) {
    // A window that is already current is not selected again, so its select hook does not run.
    if (const WindowSlot* current = windowCurrentUsed();
        current && windowNameEquals(current->name, name))
        return g_win.current;
    const int index = findByName(name);
    if (index < 0) return -1;
    windowSelectIndex(index);
    // Reads the index anew: if the select hook chose another window, that one is returned.
    return g_win.current;
}

// Unlike windowSelect, runs the hook even when the index is current already. The result is 1 or 0,
// not an index.
int windowSelectIndex(int index) {
    if (!validIndex(index) || !g_win.slots[index].used()) return 0;
    // Set before the hook, so that operations on the current window made inside it reach the new
    // one.
    g_win.current = index;
    if (g_win.selectHook) g_win.selectHook(index, &g_win.slots[index]);
    return 1;
}

int windowPush(const char* name) {
    if (g_win.stackCount >= kWindowSlots) return -1;
    // Taken before the selection, which overwrites it: the stack records the window to come back
    // to, not the one being pushed to.
    const int before = g_win.current;
    const int result = windowSelect(name);
    // An unknown name leaves the stack unchanged.
    if (result < 0) return -1;
    // An index is on the stack once: an earlier entry moves to the top.
    int* end = g_win.stack + g_win.stackCount;
    // With the stack 2, 5, 7 and window 5 current, the removal leaves 2, 7 and the write below
    // makes 2, 7, 5. The count stays 3.
    end = std::remove(g_win.stack, end, before);
    *end = before;
    g_win.stackCount = static_cast<int>(end - g_win.stack) + 1;
    return result;
}

int windowPop() {
    if (g_win.stackCount <= 0) return -1;
    // The entry is used up even when the selection below fails.
    const int index = g_win.stack[--g_win.stackCount];
    // The entry may be -1 from a push without a current window; the selection then stays as it is.
    if (!validIndex(index)) return -1;
    char name[kWindowNameSize];
    // The stack holds indices, so what is looked up is the name of whatever occupies the slot now,
    // not of the window that was pushed.
    copyTextField(name, g_win.slots[index].name);
    return windowSelect(name);
}

// ---- the current window -----------------------------------------------------------------

int windowGetCurrent() { return g_win.current; }

int windowGetCurrentId() {
    const WindowSlot* slot = windowCurrentUsed();
    return slot ? slot->windowId : -1;
}

WindowSlot* windowGetCurrentSlot() { return windowCurrentUsed(); }

int windowGetWidth() {
    const WindowSlot* slot = windowCurrentUsed();
    return slot ? slot->width : 0;
}

int windowGetHeight() {
    const WindowSlot* slot = windowCurrentUsed();
    return slot ? slot->height : 0;
}

int windowGetX() {
    Rect r{};
    const WindowSlot* slot = windowCurrentUsed();
    // 0 stands for a missing window or a failed query as well as for a real position of 0.
    return slot && wm_get_rect(slot->windowId, &r) == 0 ? r.left : 0;
}

int windowGetY() {
    Rect r{};
    const WindowSlot* slot = windowCurrentUsed();
    return slot && wm_get_rect(slot->windowId, &r) == 0 ? r.top : 0;
}

// The pointer is good only until the window is resized or deleted, since a resize gives it another
// buffer.
u8* windowGetBuffer() {
    const WindowSlot* slot = windowCurrentUsed();
    return slot ? wm_get_buffer(slot->windowId) : nullptr;
}

int windowGetScreenWidth() { return g_win.screenWidth; }
int windowGetScreenHeight() { return g_win.screenHeight; }

// Only stores the size for the two getters; no window is resized.
void windowSetScreenSize(int width, int height) {
    g_win.screenWidth = width;
    g_win.screenHeight = height;
}

// ---- to the screen ----------------------------------------------------------------------

int windowRaise() {
    const WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    wm_show(slot->windowId);
    return 1;
}

int windowRefresh() {
    const WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    wm_draw(slot->windowId);
    return 1;
}

int windowRefreshRect(int left, int top, int right, int bottom) {
    const WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    // The edges are taken as window pixels: the scale is not applied here.
    wm_draw_rect(slot->windowId, Rect{left, top, right, bottom});
    return 1;
}

int windowRefreshRectOfContext(u32 context, int left, int top, int right, int bottom) {
    return windowRefreshRectOf(static_cast<int>(context), left, top, right, bottom);
}

int windowRefreshRectOf(int index, int left, int top, int right, int bottom) {
    const WindowSlot* slot = windowSlotAt(index);
    // Works on whichever used slot the index names, so the current window need not change for it.
    if (!slot || !slot->used()) return 0;
    wm_draw_rect(slot->windowId, Rect{left, top, right, bottom});
    return 1;
}

void windowRefreshAbove(int index, const Rect& screen, bool overScreen) {
    const WindowSlot* slot = windowSlotAt(index);
    if (!slot || !slot->used()) return;
    if (overScreen)
        wmDrawAboveOverScreen(slot->windowId, screen);
    else
        wm_draw_above(slot->windowId, screen);
}

// ---- fills and pictures -------------------------------------------------------------------

int windowFill(float r, float g, float b) {
    const WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    // The fractions (1.0, 0.5, 0.0) become 31, 15, 0 and so entry 31744 + 480 = 32224 of the
    // colour map.
    const int index = windowRgbIndex(windowFractionComponent(r), windowFractionComponent(g),
                                     windowFractionComponent(b));
    wm_fill(slot->windowId, 0, 0, slot->width, slot->height, static_cast<u32>(index));
    return 1;
}

int windowFillRect(int x, int y, int width, int height, float r, float g, float b) {
    const WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    const int index = windowRgbIndex(windowFractionComponent(r), windowFractionComponent(g),
                                     windowFractionComponent(b));
    // Clipped here, where scripts' extreme values cannot overflow.
    Block block;
    // INT_MAX as the source size leaves the window as the only limit. Position and size are scaled
    // and truncated separately: at 1.5, x = 5 and width = 5 both become 7. A rectangle outside the
    // window draws nothing and still returns 1.
    if (clipBlock(*slot, INT_MAX, INT_MAX, windowScaleCoord(x, slot->scaleX),
                  windowScaleCoord(y, slot->scaleY), windowScaleCoord(width, slot->scaleX),
                  windowScaleCoord(height, slot->scaleY), &block))
        wm_fill(slot->windowId, block.x, block.y, block.width, block.height,
                static_cast<u32>(index));
    return 1;
}

int windowDrawPicture(const u8* pixels, int width, int height, int pitch) {
    WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    // Runs before the pixels and sizes are checked, so the hook must cope with null pixels or
    // sizes of 0.
    if (g_win.displayHook) g_win.displayHook(g_win.current, slot, pixels, width, height);
    slot = windowCurrentUsed();  // the hook may not keep it, but be sure
    u8* buffer = slot ? wm_get_buffer(slot->windowId) : nullptr;
    if (!buffer || !pixels || width <= 0 || height <= 0 || pitch < width) return 0;
    // Three ways by cost: a straight copy for an equal size, a resample for rows without padding,
    // and a resample that is told the pitch for the rest.
    if (pitch == width && width == slot->width && height == slot->height)
        windowCopyBytes(buffer, pixels, static_cast<size_t>(width) * static_cast<size_t>(height));
    else if (pitch == width)
        windowScaleImage(buffer, slot->width, slot->height, pixels, width, height);
    else
        windowScaleBlit(buffer, slot->width, slot->height, slot->width, pixels, width, height,
                        pitch);
    return 1;
}

int windowDisplay(const char* name) { return displayPicture(name, true); }
int windowDisplayRaw(const char* name) { return displayPicture(name, false); }
int windowDisplayRawPicture(const char* name) { return displayPicture(name, false); }

// Width and height cut the picture from its top left corner; the pixels keep their size and the
// window's scale is not applied.
int windowDrawPictureAt(const char* name, int x, int y, int width, int height) {
    if (!windowCurrentUsed()) return 0;
    int pw, ph;
    u8* pixels = loadPicture(name, true, &pw, &ph);
    if (!pixels) return 0;
    windowBlitAt(pixels, pw, ph, x, y, width, height);
    TRACKED_FREE(pixels);
    return 1;
}

// Here the whole picture is stretched or shrunk to width x height, where windowDrawPictureAt would
// cut it.
int windowDrawPictureScaledAt(const char* name, int x, int y, int width, int height) {
    if (!windowCurrentUsed()) return 0;
    int pw, ph;
    u8* pixels = loadPicture(name, true, &pw, &ph);
    if (!pixels) return 0;
    windowBlitScaledAt(pixels, pw, ph, x, y, width, height);
    TRACKED_FREE(pixels);
    return 1;
}

int windowBlitAt(const u8* source, int sourcePitch, int sourceHeight, int x, int y, int width,
                 int height) {
    return blitInto(blit_copy, source, sourcePitch, sourceHeight, x, y, width, height);
}

int windowBlitTransparentAt(const u8* source, int sourcePitch, int sourceHeight, int x, int y,
                            int width, int height) {
    return blitInto(blit_copy_trans, source, sourcePitch, sourceHeight, x, y, width, height);
}

int windowBlitScaledAt(const u8* source, int sourceWidth, int sourceHeight, int x, int y, int width,
                       int height) {
    WindowSlot* slot = windowCurrentUsed();
    u8* buffer = slot ? wm_get_buffer(slot->windowId) : nullptr;
    if (!buffer) return 0;
    if (!source || sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return 1;
    // 64-bit sums, so that a large x plus width cannot wrap and pass the test below as inside.
    const i64 right = static_cast<i64>(x) + width, bottom = static_cast<i64>(y) + height;
    if (x >= 0 && y >= 0 && right <= slot->width && bottom <= slot->height) {
        windowScaleBlit(buffer + static_cast<size_t>(y) * slot->width + x, width, height,
                        slot->width, source, sourceWidth, sourceHeight, sourceWidth);
        return 1;
    }
    // Partly outside: the visible pixels only, with the resize's own
    // mapping (destination column j reads source column j * step >> 16).
    const u64 xs = (static_cast<u64>(sourceWidth) << 16) / static_cast<u64>(width);
    // Steps are 16.16 fixed point. A source 100 wide drawn 200 wide has xs = 32768, so column 3
    // reads 3 * 32768 >> 16 = 1. The division rounds down, which keeps the last index below the
    // source size.
    const u64 ys = (static_cast<u64>(sourceHeight) << 16) / static_cast<u64>(height);
    // Columns count from x, not from the visible edge: in that example with x = -50, window column
    // 0 reads source column 25. A rectangle wholly outside leaves the loops empty.
    const i64 left = std::max<i64>(x, 0), top = std::max<i64>(y, 0);
    const i64 stopX = std::min<i64>(right, slot->width),
              stopY = std::min<i64>(bottom, slot->height);
    for (i64 wy = top; wy < stopY; ++wy) {
        const u8* row =
            source + ((static_cast<u64>(wy - y) * ys) >> 16) * static_cast<u64>(sourceWidth);
        u8* out = buffer + wy * slot->width;
        for (i64 wx = left; wx < stopX; ++wx) out[wx] = row[(static_cast<u64>(wx - x) * xs) >> 16];
    }
    return 1;
}

// ---- movies ---------------------------------------------------------------------------------

int windowPlayMovie(const char* name) { return moviePlay(windowGetCurrentId(), name) == 0 ? 1 : 0; }

// The movie module reports success as 0, which is turned into 1 here. Without a current window it
// is given the id -1.
int windowPlayMovieRect(const char* name, int x, int y, int width, int height) {
    return moviePlayRect(windowGetCurrentId(), name, x, y, width, height) == 0 ? 1 : 0;
}

int windowSetMovieFlags(int flags) { return movieSetFlags(flags) == 0 ? 1 : 0; }
int windowMovieRunning() { return movieIsPlaying(); }
void windowAbortMovie() { movieAbort(); }

// ---- labels and edit fields ------------------------------------------------------------

int windowAddTextLabel(int x, int y, int width, int font, int justification, u32 colour,
                       int background) {
    const WindowSlot* slot = windowCurrentUsed();
    if (!slot) return -1;
    return win_label_add(slot->windowId, x, y, width, font, justification, colour, background);
}

int windowRemoveLabel(int label) { return win_label_remove(label); }

int windowAddEditField(int label, char* text, int maxLength, void (*poll)()) {
    return win_edit_field_add(label, text, maxLength, poll);
}

int windowRemoveEditFields(int field) {
    const WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    // Even the removal of a single field by its id needs a current window, because the check above
    // comes first.
    if (field != -1) return win_edit_field_remove(field);
    return win_edit_field_remove_window(slot->windowId);
}

// ---- life cycle -------------------------------------------------------------------------------

void windowDeleteAll() {
    // Takes the full path through windowDelete, so the delete hook runs and the widgets and
    // platform window go too.
    for (WindowSlot& slot : g_win.slots)
        if (slot.used()) windowDelete(slot.name);
}

void windowTableClear() {
    // Runs no hooks and leaves the current index and the stack alone.
    for (WindowSlot& slot : g_win.slots) releaseSlot(slot);
}

void windowReset() {
    // Has to come first: the slots hold raw region pointers, which assigning a fresh state would
    // drop without freeing. That assignment also restarts the change counters and sets the screen
    // size back to 640 x 480.
    windowTableClear();
    g_win = WindowState{};
}
