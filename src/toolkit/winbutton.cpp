/*
 * Keeps the named buttons of script windows, each as a record in its window's slot with a
 * rectangle, its own pixel images and the id of a platform button. Calls that name a button look
 * it up in the current window, change the record and, where pixels changed, pass the images to the
 * platform again. Events come back through one dispatcher, which finds the record by platform id
 * and runs the script procedure, then the native callback. The sound hooks are the only state held
 * here and are shared by the buttons of all windows.
 */
#include "toolkit/winbutton.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/gfx/blit.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/ui/button.h"
#include "script/intrpret.h"
#include "shell/pcx.h"
#include "shell/scale.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

// One set of hooks for all buttons; a null hook is silent.
struct ButtonSounds {
    WindowSoundHook press = nullptr;
    WindowSoundHook release = nullptr;
    WindowSoundHook disabled = nullptr;
};
ButtonSounds g_sounds;

// The platform button's image callbacks play the sound hooks.
void playPress(int, int) {
    if (g_sounds.press) g_sounds.press();
}
void playRelease(int, int) {
    if (g_sounds.release) g_sounds.release();
}
void playDisabled(int, int) {
    if (g_sounds.disabled) g_sounds.disabled();
}

// The platform gets the play functions, not the hooks themselves. They read g_sounds when they
// run, so a hook replaced later is heard without attaching again, but a button attached while both
// hooks are null gets no image callbacks from here.
void attachSounds(int buttonId) {
    if (g_sounds.press || g_sounds.release)
        button_set_image_callbacks(buttonId, g_sounds.press ? playPress : nullptr,
                                   g_sounds.release ? playRelease : nullptr);
}

// An event of a platform button: the window whose buttons handled the
// mouse, its script window and the button there.
void dispatch(int buttonId, int state) {
    WindowSlot* slot = windowSlotAt(windowFindById(button_get_current_window()));
    if (!slot) return;
    auto it = std::find_if(slot->buttons.begin(), slot->buttons.end(),
                           [&](const WindowButton& b) { return b.buttonId == buttonId; });
    if (it == slot->buttons.end()) return;
    // A disabled button still has its platform button, so its events arrive and must be stopped
    // here, before the procedure and the callback.
    if (it->flags & kWinButtonDisabled) {
        button_set_state(buttonId, 0, 0);
        return;
    }
    // Copied out: the procedure's program and the callback may delete the
    // button or its window.
    const u32 owner = it->owner;
    // Indexed by the state that the four event functions below pass in; zero means no procedure
    // for that state.
    const i32 procedure = it->procs[state];
    const WindowButtonCallback callback = it->callback;
    const i32 argument = it->argument;
    // The owner is kept as a handle and looked up at each event, so a handle that no longer yields
    // a program skips the procedure. The callback runs either way.
    if (owner && procedure)
        if (ScriptProgram* program = interpretProgramFromHandle(owner))
            interpretInterrupt(program, static_cast<u32>(procedure));
    if (callback) callback(argument, state);
}

// The platform passes no state of its own, so each event has its own function to supply it.
void onEnter(int id, int) { dispatch(id, kButtonStateEnter); }
void onExit(int id, int) { dispatch(id, kButtonStateExit); }
void onPress(int id, int) { dispatch(id, kButtonStatePress); }
void onRelease(int id, int) { dispatch(id, kButtonStateRelease); }

void attachStates(int buttonId) {
    button_set_callbacks(buttonId, onEnter, onExit, onPress, onRelease);
}

// Every button of the current window with the name; null without a window.
std::vector<WindowButton*> named(const char* name) {
    // The pointers lead into the slot's vector: adding or deleting a button there makes them
    // invalid.
    std::vector<WindowButton*> found;
    if (WindowSlot* slot = windowCurrentUsed())
        for (WindowButton& b : slot->buttons)
            if (windowNameEquals(b.name, name)) found.push_back(&b);
    return found;
}

// The first match in the order of the slot's list; the pointer is as short-lived as those from
// named().
WindowButton* findNamed(const char* name) {
    std::vector<WindowButton*> found = named(name);
    return found.empty() ? nullptr : found.front();
}

// Whether a button's rectangle lies inside its window. One that does not
// gets no images and no platform button (the platform refuses it anyway,
// and a script's extreme sizes would make huge images); it keeps its
// record, so the script's later calls on it still succeed.
bool fitsWindow(int windowWidth, int windowHeight, int x, int y, int width, int height) {
    // The sums are made in 64 bits because a script's x and width could overflow an int together.
    // The far edge may touch the border: in a window 640 wide, x 600 with width 40 fits and width
    // 41 does not.
    return x >= 0 && y >= 0 && width >= 1 && height >= 1 &&
           static_cast<i64>(x) + width <= windowWidth &&
           static_cast<i64>(y) + height <= windowHeight;
}

// The up and down images are allocated together, and only for a button that fits, so an empty up
// image marks a record without pictures. The hover image may be empty on its own.
bool hasImages(const WindowButton& b) { return !b.up.empty(); }

u8* orNull(std::vector<u8>& image) { return image.empty() ? nullptr : image.data(); }

// Widened before multiplying so that large images do not overflow an int. It also serves as a row
// offset, width times y.
size_t area(int width, int height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// The images go (back) to the platform button, the up image as the hit
// mask of a shaped button.
void handOver(WindowButton& b) {
    // These are pointers into the record's vectors, so this follows every change of pictures or
    // text; a hover image allocated just now would otherwise stay unknown to the platform.
    if (b.platformFlags & kWinButtonShaped) button_set_mask(b.buttonId, orNull(b.up));
    button_set_images(b.buttonId, orNull(b.up), orNull(b.down), orNull(b.hover), 0);
}

// A line between two points, inclusive, clipped to the image pixel by
// pixel.
void clippedLine(u8* image, int width, int height, int x0, int y0, int x1, int y1, u8 colour) {
    // Bresenham's method with dy held negative, so that one error term steers both axes. From (5,
    // 1) to (4, 2), dx is 1, dy is -1 and err is 0: both tests pass, and one diagonal step reaches
    // the end.
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        // Bevel lines on a very small button can start or end outside the image, even at negative
        // places, so each pixel is tested instead of the end points.
        if (x0 >= 0 && y0 >= 0 && x0 < width && y0 < height) image[area(width, y0) + x0] = colour;
        if (x0 == x1 && y0 == y1) return;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The raised look of the up and hover images.
void drawRaised(u8* image, int w, int h, u8 black, u8 white, u8 light, u8 dark) {
    // The black fill stays visible as a frame one pixel wide. The inner fill needs more than two
    // pixels each way, or its size would be zero or negative.
    blit_fill(image, w, h, w, black);
    if (w > 2 && h > 2) blit_fill(image + w + 1, w - 2, h - 2, w, light);
    struct Line {
        int x0, y0, x1, y1;
        u8 colour;
    };
    // The order matters where lines meet, as the later one wins. In a 20 x 10 image the pixel (1,
    // 8) is first dark from the bottom edge and ends light from the last line; (18, 1) goes from
    // white to light in the same way.
    const Line lines[] = {
        {1, 1, w - 2, 1, white},        {2, 2, w - 3, 2, white},
        {1, h - 2, w - 2, h - 2, dark}, {2, h - 3, w - 3, h - 3, dark},
        {w - 2, 1, w - 3, 2, light},    {1, 2, 1, h - 3, white},
        {2, 3, 2, h - 4, white},        {w - 2, 2, w - 2, h - 3, dark},
        {w - 3, 3, w - 3, h - 4, dark}, {1, h - 2, 2, h - 3, light},
    };
    for (const Line& l : lines) clippedLine(image, w, h, l.x0, l.y0, l.x1, l.y1, l.colour);
}

// The pressed look: inside the black frame only the top and left edges are dark, the reverse of
// the raised image's lighting, and there is no white.
void drawSunken(u8* image, int w, int h, u8 black, u8 light, u8 dark) {
    blit_fill(image, w, h, w, black);
    if (w > 2 && h > 2) blit_fill(image + w + 1, w - 2, h - 2, w, light);
    clippedLine(image, w, h, 1, 1, w - 2, 1, dark);
    clippedLine(image, w, h, 1, 1, 1, h - 2, dark);
}

// The text over the image in a box at (x, y) of tw x th: the pixels under
// the box, the text drawn over them, the result copied back with colour 0
// left out.
void textOnImage(std::vector<u8>& image, int w, int h, const char* text, int x, int y, int tw,
                 int th, u32 flags) {
    // The work buffer holds the whole text box even when it hangs over the image, so text_draw
    // never has to clip; only the visible part is copied in and out.
    std::vector<u8> work(area(tw, th), 0);
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + tw, w), bottom = std::min(y + th, h);
    const bool visible = !image.empty() && left < right && top < bottom;
    // Skips the part of the box cut off at the top and left. With x -3, tw 20 and w 10, left is 0
    // and right is 10, so the copy starts at column 3 of the box and is 10 wide.
    u8* box = visible ? work.data() + area(tw, top - y) + (left - x) : nullptr;
    u8* under = visible ? image.data() + area(w, top) + left : nullptr;
    if (visible) blit_copy(under, right - left, bottom - top, w, box, tw);
    text_draw(work.data(), text, tw, tw, flags);
    if (visible) blit_copy_trans(box, right - left, bottom - top, tw, under, w);
}

}  // namespace

// Position and size come in the script's units and are scaled by the window's factors. Returns 0
// only without a current window; a button that does not fit still gets a record and returns 1.
int windowAddButton(const char* name, int x, int y, int width, int height, u32 flags) {
    WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    const int bx = windowScaleCoord(x, slot->scaleX), bw = windowScaleCoord(width, slot->scaleX);
    const int by = windowScaleCoord(y, slot->scaleY), bh = windowScaleCoord(height, slot->scaleY);

    WindowButton* b = findNamed(name);
    if (b) {
        // A name already in use is replaced in its old place in the list, losing its images,
        // callback, procedures and flags. The platform button goes first because it was given
        // pointers to images that the reset frees.
        button_delete(b->buttonId);
        *b = WindowButton{};
    } else {
        b = &slot->buttons.emplace_back();
    }
    copyTextField(b->name, name);
    b->platformFlags = flags;
    b->x = bx;
    b->y = by;
    b->width = bw;
    b->height = bh;
    if (fitsWindow(slot->width, slot->height, bx, by, bw, bh)) {
        b->up.assign(area(bw, bh), 0);
        b->down.assign(area(bw, bh), 0);
        // A shaped button starts with blank images instead of bevels, since its up image is also
        // its hit mask; its shape comes with the pictures set later.
        if (!(flags & kWinButtonShaped))
            windowDrawBevels(bw, bh, b->up.data(), b->down.data(), nullptr);
        b->buttonId = button_create(slot->windowId, bx, by, bw, bh, -1, -1, -1, -1, b->up.data(),
                                    b->down.data(), nullptr, flags);
    } else {
        debug_printf("windowAddButton(): button %s does not fit its window\n",
                     name ? name : "<null>");
    }
    attachSounds(b->buttonId);
    attachStates(b->buttonId);
    b->flags |= kWinButtonAdded;
    if (flags & kWinButtonShaped) button_set_mask(b->buttonId, orNull(b->up));
    return 1;
}

// A null name deletes all of the window's buttons. Having no window or no buttons counts as
// success; 0 means that the name was not found among the existing ones.
int windowDeleteButton(const char* name) {
    WindowSlot* slot = windowCurrentUsed();
    if (!slot || slot->buttons.empty()) return 1;
    if (!name) {
        for (const WindowButton& b : slot->buttons) button_delete(b.buttonId);
        slot->buttons.clear();
        return 1;
    }
    auto it = std::find_if(slot->buttons.begin(), slot->buttons.end(),
                           [&](const WindowButton& b) { return windowNameEquals(b.name, name); });
    if (it == slot->buttons.end()) return 0;
    button_delete(it->buttonId);
    slot->buttons.erase(it);
    return 1;
}

// Acts on every button with the name, where the setters below change only the first.
void windowEnableButton(const char* name, int on) {
    for (WindowButton* b : named(name)) {
        if (on) {
            b->flags &= ~kWinButtonDisabled;
            attachSounds(b->buttonId);
        } else {
            b->flags |= kWinButtonDisabled;
            // The disabled sound takes the place of the press sound, and the release sound is
            // dropped. Without a disabled hook the callbacks stay as they were.
            if (g_sounds.disabled) button_set_image_callbacks(b->buttonId, playDisabled, nullptr);
        }
    }
}

// -1 for an unknown name, and also for a record that windowButtonsRebuild could not fit into its
// new window.
int windowGetButtonId(const char* name) {
    const WindowButton* b = findNamed(name);
    return b ? b->buttonId : -1;
}

int windowSetButtonFlags(const char* name, u32 flags) {
    WindowButton* b = findNamed(name);
    if (!b) return 0;
    // Flags are only added here; windowEnableButton is what clears kWinButtonDisabled.
    b->flags |= flags;
    return 1;
}

void windowSetButtonSounds(WindowSoundHook press, WindowSoundHook release,
                           WindowSoundHook disabled) {
    g_sounds = {press, release, disabled};
}

// The callback is called with the argument and the state for all four states, after any script
// procedure.
int windowSetButtonCallback(const char* name, WindowButtonCallback callback, i32 argument) {
    WindowButton* b = findNamed(name);
    if (!b) return 0;
    b->callback = callback;
    b->argument = argument;
    return 1;
}

int windowSetButtonProcs(const char* name, ScriptProgram* program, int enter, int exit, int press,
                         int release) {
    WindowButton* b = findNamed(name);
    if (!b) return 0;
    // A button has one owner, shared with the right-button procedures: setting either kind with
    // another program changes the owner for both. All four procedures are overwritten, so a zero
    // removes the earlier one.
    b->owner = interpretProgramHandle(program);
    b->procs[kButtonStatePress] = press;
    b->procs[kButtonStateRelease] = release;
    b->procs[kButtonStateEnter] = enter;
    b->procs[kButtonStateExit] = exit;
    return 1;
}

int windowSetButtonRightProcs(const char* name, ScriptProgram* program, int press, int release) {
    WindowButton* b = findNamed(name);
    if (!b) return 0;
    b->owner = interpretProgramHandle(program);
    b->rightProcs[0] = press;
    b->rightProcs[1] = release;
    return 1;
}

// A null name or a picture that fails to load leaves that image as it was, and the result is still
// 1; 0 means only that there is no such button.
int windowSetButtonGfx(const char* name, const char* down, const char* up, const char* hover) {
    WindowButton* b = findNamed(name);
    if (!b) return 0;
    auto load = [&](const char* picture, std::vector<u8>& image) {
        if (!picture || !hasImages(*b)) return;
        int pw = 0, ph = 0;
        u8* pixels = pictureLoadRemapped(picture, &pw, &ph);
        if (!pixels) return;
        // The scaler writes a full button-sized picture, so a hover image that does not exist yet
        // must get its memory first.
        if (image.empty()) image.assign(area(b->width, b->height), 0);
        windowScaleImage(image.data(), b->width, b->height, pixels, pw, ph);
        TRACKED_FREE(pixels);
    };
    load(down, b->down);
    load(up, b->up);
    load(hover, b->hover);
    handOver(*b);
    return 1;
}

// Like windowSetButtonGfx but from pixels in memory, which stay the caller's. They are scaled from
// width x height to the button's size, with pitch as the source's row length.
int windowSetButtonImages(const char* name, const u8* down, const u8* up, const u8* hover,
                          int width, int height, int pitch) {
    WindowButton* b = findNamed(name);
    if (!b) return 0;
    auto put = [&](const u8* source, std::vector<u8>& image) {
        if (!source || !hasImages(*b)) return;
        image.assign(area(b->width, b->height), 0);
        windowScaleBlit(image.data(), b->width, b->height, b->width, source, width, height, pitch);
    };
    put(down, b->down);
    put(up, b->up);
    put(hover, b->hover);
    handOver(*b);
    return 1;
}

// The pressed text is shifted by (2, 2) so that it seems to move with the button. For a 100 x 30
// button and a 41 x 11 text box, the plain text lands at (29, 9) and the pressed one at (30, 11).
int windowSetButtonText(const char* name, const char* text) {
    return windowDrawButtonText(name, text, 2, 2, 0, 0);
}

int windowDrawButtonText(const char* name, const char* text, int downX, int downY, int upX,
                         int upY) {
    WindowButton* b = findNamed(name);
    if (!b) return 0;
    // The text functions are pointers that may not be set yet; then, as with a null text, the
    // button stays unchanged and the call succeeds.
    if (!text || !text_width || !text_height || !text_draw) return 1;
    const FontScope font;
    const int w = b->width, h = b->height;
    if (windowShrinkEnabled())
        for (int smaller = font.previous();
             text_width(text) + 1 > w - upX && smaller > windowGetMinShrinkFont();)
            text_set_font(--smaller);
    const int tw = text_width(text) + 1, th = text_height() + 1;  // room for the shadow
    if (tw > 1 && th > 1) {
        const u32 flags = static_cast<u32>(windowGetTextColorIndex()) | windowGetTextFlags();
        textOnImage(b->up, w, h, text, upX + (w - upX - tw) / 2, upY + (h - th) / 2, tw, th, flags);
        // The hover picture shows the label where the plain one does: the
        // pointer over a button must not take its text away.
        if (!b->hover.empty())
            textOnImage(b->hover, w, h, text, upX + (w - upX - tw) / 2, upY + (h - th) / 2, tw, th,
                        flags);
        textOnImage(b->down, w, h, text, downX + (w - downX - tw) / 2, downY + (h - th) / 2, tw, th,
                    flags);
    }
    handOver(*b);
    return 1;
}

// Any of the three images may be null and is then skipped. The colours are looked up on each call,
// so the bevels match the colour tables of the moment, while images drawn earlier keep their old
// indexes.
void windowDrawBevels(int width, int height, u8* up, u8* down, u8* hover) {
    if (width <= 0 || height <= 0) return;
    const u8 black = color_inverse_map[0];
    const u8 white = color_inverse_map[0x7FFF];
    const u8 light = color_intensity_table[white][89];
    const u8 dark = color_intensity_table[white][44];
    if (up) drawRaised(up, width, height, black, white, light, dark);
    if (hover) drawRaised(hover, width, height, black, white, light, dark);
    if (down) drawSunken(down, width, height, black, light, dark);
}

// Must run while the slot still holds the old size, which it divides by and which must not be
// zero. Names, flags, procedures and callbacks stay in the records, so events work on with the new
// platform ids.
void windowButtonsRebuild(WindowSlot* slot, int newWindowId, int newWidth, int newHeight) {
    const i64 oldWidth = slot->width, oldHeight = slot->height;
    for (WindowButton& b : slot->buttons) {
        button_delete(b.buttonId);  // its images are replaced below
        // Scaled in 64 bits and cut to whole pixels, so repeated resizing can drift: x 50 going
        // from width 640 to 800 becomes 62, and back at 640 it is 49.
        const int w = static_cast<int>(b.width * static_cast<i64>(newWidth) / oldWidth);
        const int h = static_cast<int>(b.height * static_cast<i64>(newHeight) / oldHeight);
        const int x = static_cast<int>(b.x * static_cast<i64>(newWidth) / oldWidth);
        const int y = static_cast<int>(b.y * static_cast<i64>(newHeight) / oldHeight);
        const bool fits = fitsWindow(newWidth, newHeight, x, y, w, h);
        if (!b.hover.empty()) {
            std::vector<u8> hover(fits ? area(w, h) : 0);
            // Scaling reads the old picture at the old size, so the record's width and height
            // change only further down.
            if (fits) windowScaleImage(hover.data(), w, h, b.hover.data(), b.width, b.height);
            b.hover = std::move(hover);
        }
        // Fresh bevels: pictures and text on the old images are lost.
        b.up.assign(fits ? area(w, h) : 0, 0);
        // Sized from the up image, so both are empty when the button does not fit. A later rebuild
        // into a window where it fits allocates them again.
        b.down.assign(b.up.size(), 0);
        if (fits) windowDrawBevels(w, h, b.up.data(), b.down.data(), nullptr);
        b.width = w;
        b.height = h;
        b.x = x;
        b.y = y;
        b.buttonId = fits ? button_create(newWindowId, x, y, w, h, -1, -1, -1, -1, orNull(b.up),
                                          orNull(b.down), orNull(b.hover), 0)
                          : -1;
        attachStates(b.buttonId);
    }
}

// Goes through the slots of all windows, not just the current one. The buttons stay, and so do
// their native callbacks; only the link to the program is cut. The program must still have its
// handle when this is called, or nothing is cleared.
void windowButtonsForgetProgram(const ScriptProgram* program) {
    const u32 handle = interpretProgramHandle(program);
    if (!handle) return;
    for (int i = 0; i < kWindowSlots; ++i)
        for (WindowButton& b : windowSlotAt(i)->buttons)
            if (b.owner == handle) {
                b.owner = 0;
                std::fill(std::begin(b.procs), std::end(b.procs), 0);
            }
}

// Clears only the sound hooks; the button records belong to the window slots.
void winbuttonReset() { g_sounds = ButtonSounds{}; }
