/*
 * Keeps the buttons of each window, draws them, and turns the mouse's position and event word into
 * codes and callbacks. button_process_mouse handles one window per call and yields at most one
 * event: it compares the pointer with the window's hovered and pressed buttons, lets pressButton
 * or releaseButton change state, and hands the outcome to report. Drawing goes through
 * button_draw, which picks the image that fits the button's flags and remembers it for
 * button_draw_all. Groups sit in a fixed table that the buttons point into; they limit how many
 * members may be down or make them exclusive. Callbacks may delete buttons or windows, so ids and
 * flags needed afterwards are copied first.
 */
#include "krx/ui/button.h"

#include <algorithm>
#include <cstring>

#include "krx/core/ilist.h"
#include "krx/core/memory.h"
#include "krx/gfx/blit.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/mouse.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"

namespace {

// The state shared by all windows. Buttons hold pointers into groups, so its entries must stay
// where they are. An entry whose memberCount is 0 is free; currentWindow is the window last
// reported on, or -1.
struct ButtonState {
    ButtonGroup groups[kButtonMaxGroups] = {};
    int currentWindow = -1;
};

ButtonState g_button;

// A null button counts as not enabled, so report and the search can test without a check of their
// own.
bool enabled(const ButtonRecord* b) { return b && !(b->flags & kButtonDisabled); }
bool isToggle(const ButtonRecord* b) { return (b->flags & kButtonToggle) != 0; }
bool isPressed(const ButtonRecord* b) { return (b->flags & kButtonPressed) != 0; }
// right and bottom are the last pixels inside the button: left 10 and right 19 make a width of 10.
int widthOf(const ButtonRecord* b) { return b->right - b->left + 1; }
int heightOf(const ButtonRecord* b) { return b->bottom - b->top + 1; }

// The images a text button made for itself are its up and down images.
bool ownsImages(const ButtonRecord* b) { return !(b->flags & kButtonImage); }

// Buttons hold their images as const; the cast is for images that button_create_text allocated.
// Null is ignored, so a half-finished allocation can be cleaned up with it.
void freeImage(const u8* image) {
    if (image) mem_free(const_cast<u8*>(image));
}

// ---- groups ----

void dropPressed(ButtonRecord* b) {
    // Changes only the group's count; the caller clears the pressed flag. A button without a group
    // is left alone, and the count stops at 0.
    if (b->group && b->group->pressedCount > 0) --b->group->pressedCount;
}

// Takes a button out of its group and closes the gap: removing A from A, B, C leaves B, C and a
// null third entry. The radio flag goes with the membership, while the pressed flag stays on the
// button.
void leaveGroup(ButtonRecord* b) {
    ButtonGroup* g = b->group;
    if (!g) return;
    for (int i = 0; i < g->memberCount; ++i) {
        if (g->members[i] != b) continue;
        std::copy(g->members + i + 1, g->members + g->memberCount, g->members + i);
        g->members[--g->memberCount] = nullptr;
        break;
    }
    // This must come before the group pointer is cleared, because dropPressed finds the count
    // through it.
    if (isPressed(b)) dropPressed(b);
    b->group = nullptr;
    b->flags &= ~kButtonRadio;
    // The last member leaving gives the slot back to button_make_group, with no limit or callback
    // left over.
    if (g->memberCount == 0) *g = ButtonGroup{};
}

void drawRedraw(ButtonRecord* b, WinRecord* w, const u8* image) {
    button_draw(b, w, image, 1, nullptr, 1);
}

// Whether a press of b may take effect; releases the other members of a
// radio group.
bool groupPress(ButtonRecord* b, WinRecord* window) {
    ButtonGroup* g = b->group;
    if (!g) return true;
    if (b->flags & kButtonRadio) {
        for (int i = 0; i < g->memberCount; ++i) {
            ButtonRecord* m = g->members[i];
            if (m == b || !isPressed(m)) continue;
            m->flags &= ~kButtonPressed;
            dropPressed(m);
            WinRecord* mw = nullptr;
            // Members may live in different windows, so each is drawn in the one that holds it;
            // the caller's window is the fallback.
            if (!buttonFind(m->id, &mw)) mw = window;
            drawRedraw(m, mw, m->up);
            if (m->release) m->release(m->id, m->releaseCode);
        }
    } else if (g->pressedCount >= g->limit) {
        // With a limit of 2 and two members counted as pressed, a third press ends here. The
        // callback gets the id of the refused button.
        if (g->limitCallback) g->limitCallback(b->id);
        return false;
    }
    if (!isPressed(b)) ++g->pressedCount;
    return true;
}

// ---- drawing ----

void copyImage(const ButtonRecord* b, const WinRecord* w, const u8* image, const Rect* clip) {
    // All rectangles here are in window coordinates, the clip included. A nonzero result from
    // rect_intersect means there is nothing to draw.
    Rect r{b->left, b->top, b->right, b->bottom};
    if (clip && rect_intersect(r, *clip, &r) != 0) return;
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w->width - 1);
    r.bottom = std::min(r.bottom, w->height - 1);
    if (r.left > r.right || r.top > r.bottom || !w->buffer) return;
    const int pitch = widthOf(b);
    // The source skips what was clipped off. For a 16-pixel-wide button at (10, 20) whose visible
    // part starts at (12, 23), that is 3 * 16 + 2 = 50 bytes into the image.
    const u8* src = image + static_cast<ptrdiff_t>(r.top - b->top) * pitch + (r.left - b->left);
    u8* dst = w->buffer + static_cast<ptrdiff_t>(r.top) * w->width + r.left;
    const int width = r.right - r.left + 1;
    const int height = r.bottom - r.top + 1;
    if (b->flags & kButtonTransparent)
        blit_copy_trans(src, width, height, pitch, dst, w->width);
    else
        blit_copy(src, width, height, pitch, dst, w->width);
}

// The image shown while nothing happens to the button: down for a pressed
// toggle (button_draw maps it), else up.
void drawResting(ButtonRecord* b, WinRecord* w) { drawRedraw(b, w, b->up); }

// Takes screen coordinates. With the window at 100 and the button's left edge at 10, a pointer at
// 115 is in column 5. A zero byte in the mask counts as a miss, so the search can go on to a
// button behind.
bool hit(const ButtonRecord* b, const WinRecord* w, int hx, int hy) {
    const int x = hx - w->left;
    const int y = hy - w->top;
    if (x < b->left || x > b->right || y < b->top || y > b->bottom) return false;
    if (!b->mask) return true;
    return b->mask[static_cast<ptrdiff_t>(y - b->top) * widthOf(b) + (x - b->left)] != 0;
}

// Sets the current window; runs the event's callback on an enabled button,
// after which the code is reported only with flag 0x40. The button and its
// window may be gone when the callback returns.
void report(int windowId, ButtonRecord* b, ButtonCallback callback, int* code) {
    // Set even when no button acted, because leaveOtherWindow uses it on a later pass to find the
    // window whose hover must end.
    g_button.currentWindow = windowId;
    if (!b || !enabled(b) || !callback) return;
    const u32 flags = b->flags;
    const int id = b->id;
    callback(id, *code);
    if (!(flags & kButtonReportAlways)) *code = -1;
}

// ---- allocation ----

ButtonRecord* allocButton(int window, int x, int y, int width, int height, int enterCode,
                          int exitCode, int pressCode, int releaseCode, u32 flags) {
    // Builds a record without images and links it into its window. The button must lie wholly
    // inside: in a window 100 wide, x 90 with width 10 just fits and gets right edge 99. Null
    // means nothing was allocated or linked.
    WinRecord* w = wm_get(window);
    if (!w || !w->buffer || x < 0 || y < 0 || width <= 0 || height <= 0) return nullptr;
    if (x + width > w->width || y + height > w->height) return nullptr;
    auto* b = static_cast<ButtonRecord*>(mem_malloc(sizeof(ButtonRecord)));
    if (!b) return nullptr;
    *b = ButtonRecord{};
    // These two flags only modify how a toggle flips, so they are dropped from a plain button.
    if (!(flags & kButtonToggle)) flags &= ~(kButtonToggleOnPress | kButtonStayPressed);
    b->id = button_next_free_id();
    b->flags = flags;
    b->left = x;
    b->top = y;
    b->right = x + width - 1;
    b->bottom = y + height - 1;
    b->enterCode = enterCode;
    b->exitCode = exitCode;
    b->pressCode = pressCode;
    b->releaseCode = releaseCode;
    // -1 stands for no code; the right-hand side reports nothing until button_set_right_codes
    // fills it in.
    b->rightPressCode = -1;
    b->rightReleaseCode = -1;
    // The newest button goes to the front, where the mouse search begins. button_draw_all paints
    // from the other end, so the button on top is also the one found first.
    IList<ButtonRecord>::pushFront(w->firstButton, b);
    return b;
}

// Two-colour outlines and the black border of a text button's image.
void bevel(u8* image, int w, int h, u8 light, u8 dark) {
    // The two outlines lie one and two pixels inside the edge, and the border is on the edge
    // itself. Swapping light and dark makes the raised look a sunken one.
    blit_draw_shaded_box(image, w, 2, 2, w - 3, h - 3, light, dark);
    blit_draw_shaded_box(image, w, 1, 1, w - 2, h - 2, light, dark);
    blit_draw_box(image, w, 0, 0, w - 1, h - 1, color_inverse_map[0]);
}

}  // namespace

// ---- creation ----

int button_create(int window, int x, int y, int width, int height, int enterCode, int exitCode,
                  int pressCode, int releaseCode, const u8* up, const u8* down, const u8* hover,
                  u32 flags) {
    if (!wm_is_initialized()) return -1;
    // Down and hover images need an up image beside them. With all three null the button is still
    // made, as an area that reacts to the mouse but draws nothing.
    if (!up && (down || hover)) return -1;
    ButtonRecord* b = allocButton(window, x, y, width, height, enterCode, exitCode, pressCode,
                                  releaseCode, flags | kButtonImage);
    if (!b) return -1;
    // The images are kept by pointer and stay the caller's: kButtonImage, forced on above, keeps
    // button_free from freeing them. They must outlive the button or be replaced first.
    b->up = up;
    b->down = down;
    b->hover = hover;
    // Mode 0 only copies into the window's buffer; it does not ask the window manager to redraw.
    button_draw(b, wm_get(window), up, 0, nullptr, 0);
    return b->id;
}

int button_create_text(int window, int x, int y, int enterCode, int exitCode, int pressCode,
                       int releaseCode, const char* text, u32 flags) {
    if (!wm_is_initialized() || !text || !text_width || !text_height || !text_draw) return -1;
    WinRecord* w = wm_get(window);
    if (!w || !w->buffer) return -1;
    // The padding leaves room for the borders and the text's shift when pressed. Text 40 wide and
    // 10 high gives 56 x 16 pixels, or 896 bytes for each of the two images.
    const int width = text_width(text) + 16;
    const int height = text_height() + 6;
    if (width <= 0 || height <= 0) return -1;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    u8* up = static_cast<u8*>(mem_malloc(size));
    u8* down = static_cast<u8*>(mem_malloc(size));
    if (!up || !down) {
        freeImage(up);
        freeImage(down);
        return -1;
    }
    const PatternPicture* pattern = wmPattern();
    if (w->fillColour == static_cast<i32>(kColourPattern) && pattern) {
        // The button's own position is added to the window's pattern offset, so the pattern
        // depends on where the button sits. The up image starts one pixel further along both ways
        // than the down image.
        blit_fill_pattern(down, width, height, width, pattern, x + w->patternX, y + w->patternY);
        blit_fill_pattern(up, width, height, width, pattern, x + w->patternX + 1,
                          y + w->patternY + 1);
    } else {
        blit_fill(down, width, height, width, w->fillColour & 0xFF);
        blit_fill(up, width, height, width, w->fillColour & 0xFF);
    }
    blit_shade(up, width, height, width);
    const u32 ink = static_cast<u32>(wmSchemeIndex(4)) | kTextShadow;
    const u8 light = static_cast<u8>(wmSchemeIndex(2));
    const u8 dark = static_cast<u8>(wmSchemeIndex(3));
    // The text starts 3 rows down and 8 columns in, half of the padding. The down image uses 4 and
    // 9, so the label moves one pixel down and right when pressed. The reduced width is the room
    // left in the row.
    text_draw(up + 3 * width + 8, text, width - 8, width, ink);
    bevel(up, width, height, light, dark);
    text_draw(down + 4 * width + 9, text, width - 9, width, ink);
    bevel(down, width, height, dark, light);

    // Clearing kButtonImage marks the images as the button's own: button_free will free them, and
    // button_set_images refuses to replace them. Until the record exists they belong to this
    // function, hence the cleanup when it is refused.
    ButtonRecord* b = allocButton(window, x, y, width, height, enterCode, exitCode, pressCode,
                                  releaseCode, flags & ~kButtonImage);
    if (!b) {
        freeImage(up);
        freeImage(down);
        return -1;
    }
    b->up = up;
    b->down = down;
    button_draw(b, w, up, 0, nullptr, 0);
    return b->id;
}

// ---- lookup ----

ButtonRecord* buttonFindIn(WinRecord* window, int id) {
    if (!window) return nullptr;
    for (ButtonRecord* b = window->firstButton; b; b = b->next)
        if (b->id == id) return b;
    return nullptr;
}

// Searches window slots from 1 up, so ids are unique across windows. The window is written only
// when the button is found; a caller that reads it regardless must set it beforehand.
ButtonRecord* buttonFind(int id, WinRecord** window) {
    if (!wm_is_initialized() || id <= 0) return nullptr;
    for (int w = 1; w < kWmMaxWindows; ++w) {
        WinRecord* record = wm_get(w);
        if (ButtonRecord* b = buttonFindIn(record, id)) {
            if (window) *window = record;
            return b;
        }
    }
    return nullptr;
}

const ButtonGroup* buttonGroup(int index) {
    return index >= 0 && index < kButtonMaxGroups ? &g_button.groups[index] : nullptr;
}

// Returns the lowest id not in use: with 1, 2 and 4 taken, it is 3. A deleted button's id is
// therefore given out again, and an id kept too long may come to name another button.
int button_next_free_id() {
    if (!wm_is_initialized()) return -1;
    for (int id = 1;; ++id)
        if (!buttonFind(id, nullptr)) return id;
}

int button_get_window(int id) {
    WinRecord* w = nullptr;
    return buttonFind(id, &w) ? w->id : -1;
}

int button_get_current_window() { return g_button.currentWindow; }

int button_is_checked(int id) {
    const ButtonRecord* b = buttonFind(id, nullptr);
    return b && isToggle(b) && isPressed(b) ? 1 : 0;
}

// ---- setters ----

int button_set_images(int id, const u8* up, const u8* down, const u8* hover, int showNow) {
    WinRecord* w = nullptr;
    ButtonRecord* b = buttonFind(id, &w);
    if (!b || !(b->flags & kButtonImage) || (!up && (down || hover))) return -1;
    // The picture on show keeps its role: if the old down image was showing, the new down image
    // replaces it. This must be worked out before the old pointers are overwritten.
    const u8* shown = b->shown;
    if (shown && shown == b->up)
        shown = up;
    else if (shown && shown == b->down)
        shown = down;
    else if (shown && shown == b->hover)
        shown = hover;
    b->up = up;
    b->down = down;
    b->hover = hover;
    // Forgetting the old picture first means that a role whose new image is null leaves nothing
    // for button_draw_all to paint.
    b->shown = nullptr;
    if (shown) button_draw(b, w, shown, showNow, nullptr, 0);
    return 0;
}

int button_set_disabled_images(int id, const u8* up, const u8* down, const u8* hover) {
    ButtonRecord* b = buttonFind(id, nullptr);
    if (!b) return -1;
    // Nothing is redrawn here; the new images take effect at the next button_draw. They stay the
    // caller's, as button_free does not touch them.
    b->disabledUp = up;
    b->disabledDown = down;
    b->disabledHover = hover;
    return 0;
}

int button_set_callbacks(int id, ButtonCallback enter, ButtonCallback exit, ButtonCallback press,
                         ButtonCallback release) {
    ButtonRecord* b = buttonFind(id, nullptr);
    if (!b) return -1;
    // A callback takes the place of its event's code: on an enabled button the code is then passed
    // on only with kButtonReportAlways. Null goes back to plain codes.
    b->enter = enter;
    b->exit = exit;
    b->press = press;
    b->release = release;
    return 0;
}

int button_set_image_callbacks(int id, ButtonCallback downShown, ButtonCallback upShown) {
    ButtonRecord* b = buttonFind(id, nullptr);
    if (!b) return -1;
    // button_draw calls these when the picture really changes to the normal down or up image and
    // its caller asked for notification.
    b->downShown = downShown;
    b->upShown = upShown;
    return 0;
}

int button_set_right_codes(int id, int pressCode, int releaseCode, ButtonCallback press,
                           ButtonCallback release) {
    ButtonRecord* b = buttonFind(id, nullptr);
    if (!b) return -1;
    // A right press reaches these only on a button created with kButtonRightButton; setting them
    // does not turn that flag on.
    b->rightPressCode = pressCode;
    b->rightReleaseCode = releaseCode;
    b->rightPress = press;
    b->rightRelease = release;
    return 0;
}

int button_set_mask(int id, const u8* mask) {
    ButtonRecord* b = buttonFind(id, nullptr);
    if (!b) return -1;
    // One byte per pixel, in rows as wide as the button. The mask is not copied, so it must last
    // as long as it is set; null makes the whole rectangle react.
    b->mask = mask;
    return 0;
}

// ---- state ----

int button_enable(int id) {
    WinRecord* w = nullptr;
    ButtonRecord* b = buttonFind(id, &w);
    if (!b) return -1;
    if (b->flags & kButtonDisabled) {
        // The flag changes before the redraw because button_draw reads it to swap the disabled
        // image for its normal counterpart.
        b->flags &= ~kButtonDisabled;
        if (b->shown) button_draw(b, w, b->shown, 1, nullptr, 0);
    }
    return 0;
}

int button_disable(int id) {
    WinRecord* w = nullptr;
    ButtonRecord* b = buttonFind(id, &w);
    if (!b) return -1;
    if (!(b->flags & kButtonDisabled)) {
        b->flags |= kButtonDisabled;
        if (b->shown) button_draw(b, w, b->shown, 1, nullptr, 0);
        // A disabled button must not stay hovered. Its exit code goes to the key queue here, since
        // the mouse pass reports no code for a disabled button; the exit callback is not run.
        if (w->hoveredButton == b) {
            w->hoveredButton = nullptr;
            if (b->exitCode != -1) input_push_key(b->exitCode);
        }
    }
    return 0;
}

// Sets a toggle from the program. Option 0x1 queues the press or release code, and 0x2 leaves out
// the drawing. Setting the state it already has does nothing, and a plain button is accepted but
// left unchanged. The group's count follows, without groupPress being asked.
int button_set_state(int id, int on, int options) {
    WinRecord* w = nullptr;
    ButtonRecord* b = buttonFind(id, &w);
    if (!b) return -1;
    if (!isToggle(b)) return 0;
    int code = -1;
    if (on && !isPressed(b)) {
        b->flags |= kButtonPressed;
        if (!(options & 0x2)) button_draw(b, w, b->down, 1, nullptr, 0);
        if (b->group) ++b->group->pressedCount;
        code = b->pressCode;
    } else if (!on && isPressed(b)) {
        // Cleared before drawing, or button_draw would turn the up image back into the down one.
        b->flags &= ~kButtonPressed;
        if (!(options & 0x2)) button_draw(b, w, b->up, 1, nullptr, 0);
        dropPressed(b);
        code = b->releaseCode;
    }
    if ((options & 0x1) && code != -1) input_push_key(code);
    return 0;
}

// ---- groups ----

int button_make_group(int count, const int* ids, int limit, ButtonLimitCallback callback) {
    if (!wm_is_initialized() || count < 1 || count > kButtonMaxMembers || !ids) return -1;
    // Every id is checked before anything changes, so a refused group
    // leaves no button pointing at a group that looks free.
    ButtonRecord* members[kButtonMaxMembers];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        ButtonRecord* b = buttonFind(ids[i], nullptr);
        if (!b) return -1;
        // A repeated id counts once: 5, 5, 7 gives two members.
        if (std::find(members, members + n, b) == members + n) members[n++] = b;
    }
    ButtonGroup* g = nullptr;
    // The first free slot is taken. The search comes before the buttons leave their old groups, so
    // a full table refuses the call even if those moves would have emptied a slot.
    for (ButtonGroup& candidate : g_button.groups)
        if (candidate.memberCount == 0) {
            g = &candidate;
            break;
        }
    if (!g) return -1;
    // A button joins one group at a time.
    for (int i = 0; i < n; ++i) leaveGroup(members[i]);
    *g = ButtonGroup{};
    for (int i = 0; i < n; ++i) {
        g->members[i] = members[i];
        members[i]->group = g;
        // Buttons keep their pressed flag when they change groups, so the count is built anew from
        // the flags. Members already down stay down even if they exceed the limit.
        if (isPressed(members[i])) ++g->pressedCount;
    }
    g->limit = limit;
    g->limitCallback = callback;
    g->memberCount = n;
    return 0;
}

int button_make_radio_group(int count, const int* ids) {
    // The limit of 1 is not what makes the group exclusive: with the radio flag set, groupPress
    // releases the other members instead of refusing the press.
    if (button_make_group(count, ids, 1, nullptr) != 0) return -1;
    for (int i = 0; i < count; ++i)
        if (ButtonRecord* b = buttonFind(ids[i], nullptr)) b->flags |= kButtonRadio;
    return 0;
}

// ---- deletion ----

void button_free(ButtonRecord* b) {
    // Does not unlink the button or clear the window's hovered and pressed pointers; the caller
    // does that first. The group must be left before the memory goes, since it holds a pointer to
    // the record.
    if (!b) return;
    if (ownsImages(b)) {
        freeImage(b->up);
        freeImage(b->down);
    }
    leaveGroup(b);
    mem_free(b);
}

void buttonFreeAll(WinRecord* window) {
    ButtonRecord* b = window->firstButton;
    // The window lets go of its buttons before any is freed, so it never points at freed memory.
    window->firstButton = window->hoveredButton = window->pressedButton = nullptr;
    while (b) {
        // The link has to be read before the record holding it is freed.
        ButtonRecord* next = b->next;
        button_free(b);
        b = next;
    }
}

int button_delete(int id) {
    WinRecord* w = nullptr;
    ButtonRecord* b = buttonFind(id, &w);
    if (!b) return -1;
    IList<ButtonRecord>::unlink(w->firstButton, b);
    // Paints the button's area with the window's fill colour while the record still holds its
    // rectangle.
    wm_fill(w->id, b->left, b->top, widthOf(b), heightOf(b), static_cast<u32>(w->fillColour));
    if (w->hoveredButton == b) w->hoveredButton = nullptr;
    if (w->pressedButton == b) w->pressedButton = nullptr;
    button_free(b);
    return 0;
}

// ---- programmatic clicks ----

int button_click(int id) {
    WinRecord* w = nullptr;
    ButtonRecord* b = buttonFind(id, &w);
    if (!b) return -1;
    // Everything needed later is copied now, because the press callback may free the record. The
    // release half below runs from these copies even if the button is gone.
    const int windowId = w->id;
    const u32 flags = b->flags;
    const int pressCode = b->pressCode;
    const int releaseCode = b->releaseCode;
    const ButtonCallback release = b->release;
    // Shows the click as a down and an up picture; neither the pressed flag nor the group's count
    // changes.
    button_draw(b, w, b->down, 1, nullptr, 1);
    if (b->press) {
        b->press(id, pressCode);
        if ((flags & kButtonReportAlways) && pressCode != -1) input_push_key(pressCode);
    } else if (pressCode != -1) {
        input_push_key(pressCode);
    }
    // The press callback may have deleted the button or its window.
    if (buttonFind(id, &w) == b && w->id == windowId) button_draw(b, w, b->up, 1, nullptr, 1);
    if (release) {
        release(id, releaseCode);
        if ((flags & kButtonReportAlways) && releaseCode != -1) input_push_key(releaseCode);
    } else if (releaseCode != -1) {
        input_push_key(releaseCode);
    }
    return 0;
}

int button_press_and_close(int id, int code) {
    WinRecord* w = nullptr;
    if (!buttonFind(id, &w)) return -1;
    // The window goes first, so the code is queued only after wm_delete has returned.
    wm_delete(w->id);
    input_push_key(code);
    return 0;
}

// ---- drawing ----

void button_draw(ButtonRecord* b, WinRecord* w, const u8* image, int mode, const Rect* clip,
                 int notify) {
    // Mode 0 copies the image into the window's buffer within clip; any other mode has the window
    // manager redraw the button's rectangle and ignores clip.
    if (!b || !w) return;
    // Callers may ask for the up image whatever the state: a pressed button shows its down image
    // instead.
    if (image && image == b->up && isPressed(b)) image = b->down;
    if (image) {
        const bool disabled = (b->flags & kButtonDisabled) != 0;
        // Swaps between normal and disabled images by role. After button_enable, for example, a
        // shown disabledUp becomes up again.
        if (disabled) {
            if (image == b->up)
                image = b->disabledUp;
            else if (image == b->down)
                image = b->disabledDown;
            else if (image == b->hover)
                image = b->disabledHover;
        } else {
            if (image == b->disabledUp)
                image = b->up;
            else if (image == b->disabledDown)
                image = b->down;
            else if (image == b->disabledHover)
                image = b->hover;
        }
    }
    // With no image for this state, the last picture and the record of it stay as they were.
    if (!image) return;
    const u8* before = b->shown;
    // Stored before drawing, because button_draw_all paints whatever shown holds.
    b->shown = image;
    if (mode == 0)
        copyImage(b, w, image, clip);
    else
        wm_draw_rect(w->id, {b->left, b->top, b->right, b->bottom});
    // Redrawing the same picture notifies nobody. The callback comes last because it may delete
    // the button, which is not touched after it.
    if (!notify || image == before) return;
    if (image == b->down) {
        if (b->downShown) b->downShown(b->id, b->pressCode);
    } else if (image == b->up) {
        if (b->upShown) b->upShown(b->id, b->releaseCode);
    }
}

void button_draw_all(WinRecord* w, const Rect& screenClip) {
    if (!w || !w->firstButton) return;
    // The clip arrives in screen coordinates: with the window's left edge at 100, 110 to 149
    // becomes 10 to 49.
    const Rect clip{screenClip.left - w->left, screenClip.top - w->top, screenClip.right - w->left,
                    screenClip.bottom - w->top};
    // Goes to the oldest button at the tail and paints back to the front, so newer buttons cover
    // older ones.
    ButtonRecord* b = w->firstButton;
    while (b->next) b = b->next;
    for (; b; b = b->prev)
        if (b->shown) copyImage(b, w, b->shown, &clip);
}

// ---- the mouse ----

namespace {

// The codes and callbacks of the mouse button that acts: the left one, or
// the right one on a button that takes it.
struct ButtonSide {
    int pressCode;
    int releaseCode;
    ButtonCallback press;
    ButtonCallback release;
};

ButtonSide sideOf(const ButtonRecord* b, bool right) {
    if (right) return {b->rightPressCode, b->rightReleaseCode, b->rightPress, b->rightRelease};
    return {b->pressCode, b->releaseCode, b->press, b->release};
}

// What the mouse did to a button: its code and callback, if any.
struct Outcome {
    // pressButton and releaseButton fill this in, and the callback runs only at the end of the
    // pass, when state and drawing are settled. -1 means nothing to report.
    int code = -1;
    ButtonCallback callback = nullptr;
};

// Flips a toggle button: a pressed one comes up (unless it stays pressed),
// a released one goes down if its group lets it. False when the group
// refused the press.
bool flipToggle(ButtonRecord* b, WinRecord* window, const ButtonSide& side, Outcome* out) {
    if (isPressed(b)) {
        // A toggle that stays pressed accepts the click but keeps its state, and the outcome stays
        // empty.
        if (!(b->flags & kButtonStayPressed)) {
            b->flags &= ~kButtonPressed;
            dropPressed(b);
            *out = {side.releaseCode, side.release};
        }
        return true;
    }
    // Asked before the flag is set, since groupPress counts the button only while it is not yet
    // pressed.
    if (!groupPress(b, window)) return false;
    b->flags |= kButtonPressed;
    *out = {side.pressCode, side.press};
    return true;
}

bool outside(const WinRecord* window, int x, int y) {
    return x < window->left || x > window->right || y < window->top || y > window->bottom;
}

// The mouse left the window: its hovered button is left.
int leaveWindow(WinRecord* window, int* code) {
    // Returns 0 when the hovered button had an exit code, else -1 so the caller sees no event. The
    // code comes in as -1, so any other value below proves there was a hovered button.
    ButtonRecord* hovered = window->hoveredButton;
    if (hovered) {
        *code = hovered->exitCode;
        drawResting(hovered, window);
        window->hoveredButton = nullptr;
    }
    if (*code == -1) {
        // Without an exit code the exit callback still runs, and gets -1.
        if (hovered && enabled(hovered) && hovered->exit) hovered->exit(hovered->id, -1);
        return -1;
    }
    g_button.currentWindow = window->id;
    if (!enabled(hovered)) {
        *code = -1;
        return 0;
    }
    report(window->id, hovered, hovered->exit, code);
    return 0;
}

// A button of another window is still hovered: it is left first, and its
// exit is reported as this window's event (this window becomes the current
// one). True when that happened (the pass ends there).
bool leaveOtherWindow(const WinRecord* window, int* code) {
    const int current = g_button.currentWindow;
    if (current == window->id || current < 0) return false;
    WinRecord* other = wm_get(current);
    if (!other) return false;
    // Cleared so the other window is not examined again on later passes; report sets it anew when
    // this pass ends.
    g_button.currentWindow = -1;
    ButtonRecord* left = other->hoveredButton;
    if (!left) return false;
    *code = enabled(left) ? left->exitCode : -1;
    drawResting(left, other);
    other->hoveredButton = nullptr;
    // The other window also forgets its press, so a release back there no longer counts as a
    // click.
    other->pressedButton = nullptr;
    report(window->id, left, left->exit, code);
    return true;
}

// A mouse button went down on the button the pointer is on (hovered, or
// the one pressed earlier): a plain button goes down and reports its press;
// a toggle that flips on the press flips. False when its group refused.
bool pressButton(ButtonRecord* b, WinRecord* window, bool right, Outcome* out) {
    window->hoveredButton = b;
    // Remembered even if the group refuses, so the button counts as pressed in the passes that
    // follow.
    window->pressedButton = b;
    const ButtonSide side = sideOf(b, right);
    bool accepted = true;
    if (isToggle(b)) {
        // A toggle that flips on the release only shows its down image for now and reports
        // nothing.
        if (b->flags & kButtonToggleOnPress) accepted = flipToggle(b, window, side, out);
    } else if (groupPress(b, window)) {
        *out = {side.pressCode, side.press};
    } else {
        accepted = false;
    }
    // Even a toggle that has just come up looks down while the mouse button is held; the release
    // draws its real state.
    if (accepted) drawRedraw(b, window, b->down);
    return accepted;
}

// The mouse button came up on the button it went down on: a plain button
// reports its release; a toggle that flips on the release flips.
bool releaseButton(ButtonRecord* b, WinRecord* window, bool right, Outcome* out) {
    window->pressedButton = nullptr;
    window->hoveredButton = b;
    const ButtonSide side = sideOf(b, right);
    if (isToggle(b)) {
        if (!(b->flags & kButtonToggleOnPress) && !flipToggle(b, window, side, out)) {
            // The group refused the flip, so the down image drawn at the press is taken back.
            drawRedraw(b, window, b->up);
            return false;
        }
    } else {
        if (isPressed(b) && b->group) dropPressed(b);
        *out = {side.releaseCode, side.release};
    }
    // The pointer is still on the button, so its hover image is preferred. Without one,
    // button_draw shows the down image for a toggle that is now pressed.
    drawRedraw(b, window, b->hover ? b->hover : b->up);
    return true;
}

}  // namespace

int button_process_mouse(WinRecord* window, int* code) {
    // Lets the caller pass null for the code: the pass then runs in full, callbacks included.
    int local = -1;
    if (!code) code = &local;
    *code = -1;
    if (!wm_is_initialized() || !window || (window->flags & kWinHidden)) return -1;
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    const int word = mouse_get_buttons();
    ButtonRecord* hovered = window->hoveredButton;
    ButtonRecord* pressed = window->pressedButton;

    if (outside(window, x, y)) return leaveWindow(window, code);

    // The window is raised on a press anywhere in it, before any button is looked for.
    if ((word & kMouseLeftPress) && !(window->flags & kWinClickNoRaise)) wm_show(window->id);
    if (word == 0) {
        // No mouse button is down or just released, so a press that ended elsewhere is forgotten,
        // in the window and in the local copy used below.
        window->pressedButton = nullptr;
        pressed = nullptr;
    }

    // The search starts at the hovered button while the pointer stays on it;
    // leaving it, or coming back onto the button a mouse button went down
    // on, ends the pass.
    ButtonRecord* start = window->firstButton;
    if (hovered) {
        if (!hit(hovered, window, x, y)) {
            *code = enabled(hovered) ? hovered->exitCode : -1;
            drawResting(hovered, window);
            window->hoveredButton = nullptr;
            report(window->id, hovered, hovered->exit, code);
            return 0;
        }
        start = hovered;
    } else if (pressed && hit(pressed, window, x, y)) {
        *code = enabled(pressed) ? pressed->enterCode : -1;
        drawResting(pressed, window);
        window->hoveredButton = pressed;
        report(window->id, pressed, pressed->enter, code);
        return 0;
    }

    if (leaveOtherWindow(window, code)) return 0;

    ButtonRecord* under = nullptr;
    // Disabled buttons are passed over, so an enabled one behind them can still be found.
    for (ButtonRecord* c = start; c; c = c->next)
        if (enabled(c) && hit(c, window, x, y)) {
            under = c;
            break;
        }

    ButtonRecord* taken = nullptr;  // the button this pass acted on
    Outcome outcome;
    const bool anyPress = (word & (kMouseLeftPress | kMouseRightPress)) != 0;
    const bool anyRelease = (word & (kMouseLeftRelease | kMouseRightRelease)) != 0;
    // A full click takes several passes: word 0 over a new button reports its enter code, 0x01 its
    // press code, and 0x10 its release code.
    if (under && anyPress) {
        // The left button wins when both went down in the same poll.
        const bool right = !(word & kMouseLeftPress);
        if (right && !(under->flags & kButtonRightButton)) under = nullptr;
        // A press counts only on a button that was hovered or pressed before this pass.
        if (under && (under == hovered || under == pressed) &&
            pressButton(under, window, right, &outcome))
            taken = under;
    } else if (under && under == pressed && anyRelease) {
        const bool right = !(word & kMouseLeftRelease);
        if (releaseButton(under, window, right, &outcome)) taken = under;
    } else if (under && !hovered && word == 0) {
        // Hovering starts only while no mouse button is involved, so dragging a held button across
        // others does not enter them.
        window->hoveredButton = under;
        taken = under;
        outcome = {under->enterCode, under->enter};
        if (under->hover) drawRedraw(under, window, under->hover);
    }
    *code = outcome.code;

    // A first press drags the window (anywhere, or by a drag button).
    const bool firstPress = anyPress && !(word & (kMouseLeftHeld | kMouseRightHeld));
    // A press that comes with a held bit, such as a timed repeat, does not start another drag.
    if (firstPress) {
        if (!taken && (window->flags & kWinDragAnywhere)) {
            wm_drag(window->id);
        } else if (taken && (taken->flags & kButtonDrag)) {
            const int windowId = window->id;
            const int id = taken->id;
            wm_drag(windowId);
            // A background process may have ended the window meanwhile.
            WinRecord* now = nullptr;
            // The code set above is still returned in this case, but the button's callback is not
            // run.
            if (buttonFind(id, &now) != taken || now != window) return 0;
            // pressButton drew the button down before the drag; it returns to its resting picture
            // afterwards.
            drawRedraw(taken, window, taken->up);
        }
    }

    // With no button taken this only makes the window current, and the code stays -1.
    report(window->id, taken, outcome.callback, code);
    return 0;
}

// Clears the group table and the current window only; the buttons themselves belong to their
// windows and are not freed.
void buttonReset() { g_button = ButtonState{}; }
