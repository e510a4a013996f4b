/*
 * Keeps the mouse cursor's position, shape, animation and button state in g_mouse and draws the
 * cursor over the windows. mouse_update reads the device, scales the movement and passes it to
 * mouse_apply, which records changes, works out the button word, moves the cursor and redraws it.
 * A moving or animated cursor goes through drawComposed, which builds windows and image together
 * in a buffer before sending them, so that buffer must fit the current shape. mouse_init must
 * succeed first, and the cursor then stays hidden until mouse_show.
 */
#include "krx/input/mouse.h"

#include <algorithm>
#include <cstring>

#include "host/clock.h"
#include "krx/core/memory.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "krx/input/dinput.h"
#include "krx/input/input.h"
#include "krx/input/recorder.h"
#include "krx/ui/wm.h"

namespace {

// The built-in arrow: 'o' outline, 'w' fill, '.' transparent.
constexpr const char* kArrowRows[8] = {
    "ooooooo.", "owwwwwo.", "owwwwoo.", "owwwwoo.", "owwwwwoo", "owoowwwo", "oooooowo", "....oooo",
};
constexpr int kArrowSize = 8;
constexpr int kArrowHot = 1;

struct MouseState {
    bool present = false;
    bool hidden = true;
    bool frozen = false;
    int x = 0;  // the image's top-left pixel
    int y = 0;
    // Where the cursor was last drawn, which may differ from x and y until the next drawing; this
    // is the area to clean up.
    int previousX = 0;
    int previousY = 0;
    // Borrowed: the pixels belong to the caller or are the arrow below, and must live as long as
    // the shape is set.
    const u8* image = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    int hotX = 0;
    int hotY = 0;
    int transparent = 0;
    // Goes up with each successful shape change, so a reader of mouseShape can tell that the shape
    // is new.
    int shapeChanges = 0;
    u8* save = nullptr;  // width x height: the picture under and with the cursor
    int saveSize = 0;
    // Animation.
    const u8* frames = nullptr;
    int frameCount = 0;
    int frame = 0;
    u32 delay = 0;
    u32 lastFrame = 0;
    double speed = 1.0;
    int raw = 0;
    int word = 0;
    int previousWord = 0;
    u32 leftPress = 0;
    u32 rightPress = 0;
    bool idle = false;
    u32 idleStart = 0;
    int rawX = 0;  // mouse_read_raw's running position
    int rawY = 0;
    u8 arrow[kArrowSize * kArrowSize] = {};
};

MouseState g_mouse;

Rect cursorRect() {
    const MouseState& m = g_mouse;
    return {m.x, m.y, m.x + m.width - 1, m.y + m.height - 1};
}

// Where the cursor was last drawn.
Rect drawnRect() {
    // Uses the current width and height, so it fits the drawn cursor only while the shape is
    // unchanged; setShape therefore hides the cursor before it changes the size.
    const MouseState& m = g_mouse;
    return {m.previousX, m.previousY, m.previousX + m.width - 1, m.previousY + m.height - 1};
}

// Keeps the hot spot on the screen; the image may hang off the edge.
void keepHotSpotOnScreen() {
    MouseState& m = g_mouse;
    const Rect& s = screenRect();
    if (s.right < s.left || s.bottom < s.top) return;
    const int hx = m.x + m.hotX;
    const int hy = m.y + m.hotY;
    // With hot spot 1 and a left edge of 0, x can go down to -1.
    if (hx < s.left) m.x = s.left - m.hotX;
    if (hx > s.right) m.x = s.right - m.hotX;
    if (hy < s.top) m.y = s.top - m.hotY;
    if (hy > s.bottom) m.y = s.bottom - m.hotY;
}

// The part of the cursor rectangle on the screen; false when none.
bool visiblePart(Rect* out) { return rect_intersect(cursorRect(), screenRect(), out) == 0; }

// Composes the windows under the cursor with the image into the save
// buffer and sends the visible part to the screen.
void drawComposed() {
    MouseState& m = g_mouse;
    if (!m.save || !m.image) return;
    m.previousX = m.x;
    m.previousY = m.y;
    // Fills the buffer with the windows first; the image then overwrites all but the key colour.
    // In the other order the image would be lost.
    wm_refresh_under_cursor(m.save);
    const u8 key = static_cast<u8>(m.transparent);
    for (int row = 0; row < m.height; ++row) {
        const u8* s = m.image + static_cast<ptrdiff_t>(row) * m.pitch;
        u8* d = m.save + static_cast<ptrdiff_t>(row) * m.width;
        for (int col = 0; col < m.width; ++col)
            if (s[col] != key) d[col] = s[col];
    }
    Rect v;
    if (!visiblePart(&v) || !video_cursor_blit) return;
    // The source offset skips the part off the screen: x -1 and width 8 on a left edge of 0 give
    // offset 1 and width 7.
    video_cursor_blit(m.save, m.width, m.height, v.left - m.x, v.top - m.y, v.right - v.left + 1,
                      v.bottom - v.top + 1, v.left, v.top);
}

// Draws the image itself with its key colour (the screen already shows the
// windows under it).
void drawTransparent() {
    MouseState& m = g_mouse;
    m.previousX = m.x;
    m.previousY = m.y;
    Rect v;
    if (!m.image || !visiblePart(&v)) return;
    video_cursor_blit_trans(m.image, m.pitch, m.height, v.left - m.x, v.top - m.y,
                            v.right - v.left + 1, v.bottom - v.top + 1, v.left, v.top,
                            m.transparent);
}

void stopAnimation() {
    MouseState& m = g_mouse;
    if (m.frames) input_remove_background(mouse_anim_step);
    m.frames = nullptr;
    m.frameCount = 0;
    m.frame = 0;
}

// The shape change itself, also used before the mouse is present.
int setShape(const u8* image, int width, int height, int pitch, int hotX, int hotY,
             int transparent) {
    MouseState& m = g_mouse;
    if (!image) {
        image = m.arrow;
        width = height = pitch = kArrowSize;
        hotX = hotY = kArrowHot;
        transparent = color_inverse_map[0];
    }
    if (width <= 0 || height <= 0 || pitch < width) return -1;
    const bool wasVisible = mouseVisible();
    if (wasVisible) mouse_hide();
    const int size = width * height;
    // The old buffer is freed only once the new one exists, so a failed allocation leaves the old
    // shape working. Shapes of equal area, such as 8 x 8 and 16 x 4, reuse the buffer.
    if (size != m.saveSize || !m.save) {
        u8* save = static_cast<u8*>(mem_malloc(static_cast<size_t>(size)));
        if (!save) {
            if (wasVisible) mouse_show();
            return -1;
        }
        if (m.save) mem_free(m.save);
        m.save = save;
        m.saveSize = size;
    }
    stopAnimation();
    // The hot spot keeps its place on the screen while the image moves: x 100 with hot spot 1
    // means 101, and a new hot spot of 5 gives x 96.
    const int hx = m.x + m.hotX;
    const int hy = m.y + m.hotY;
    m.image = image;
    m.width = width;
    m.height = height;
    m.pitch = pitch;
    m.hotX = hotX;
    m.hotY = hotY;
    m.transparent = transparent & 0xFF;
    ++m.shapeChanges;
    m.x = hx - hotX;
    m.y = hy - hotY;
    keepHotSpotOnScreen();
    if (wasVisible) mouse_show();
    return 0;
}

void colourArrow() {
    MouseState& m = g_mouse;
    const u8 outline = color_inverse_map[0x2108];
    const u8 fill = color_inverse_map[0x7FFF];
    const u8 clear = color_inverse_map[0];
    for (int row = 0; row < kArrowSize; ++row)
        for (int col = 0; col < kArrowSize; ++col) {
            const char c = kArrowRows[row][col];
            m.arrow[row * kArrowSize + col] = c == 'o' ? outline : (c == 'w' ? fill : clear);
        }
}

// One button's part of the event word from the previous word.
int buttonBits(int previous, bool down, int press, int held, int release, u32* pressTime, u32 now) {
    // The previous word stands in for the button's state: press or held means it was down. A
    // button kept down a while gives press, then held, then release for one step, then 0.
    if (!(previous & (press | held))) {
        if (!down) return 0;
        *pressTime = now;
        return press;
    }
    if (!down) return release;
    int bits = held;
    // A button kept down reports press again beside held once more than kMouseRepeatMs has passed,
    // and the time restarts so that the next repeat waits as long again.
    if (now - *pressTime > kMouseRepeatMs) {
        bits |= press;
        *pressTime = now;
    }
    return bits;
}

void computeWord(int raw) {
    MouseState& m = g_mouse;
    const u32 now = host::ticks();
    m.previousWord = m.word;
    m.word = buttonBits(m.previousWord, raw & 1, kMouseLeftPress, kMouseLeftHeld, kMouseLeftRelease,
                        &m.leftPress, now) |
             buttonBits(m.previousWord, raw & 2, kMouseRightPress, kMouseRightHeld,
                        kMouseRightRelease, &m.rightPress, now);
    m.raw = raw;
}

// Truncates toward zero and carries no remainder: at speed 0.5 a delta of 3 gives 1 and a delta of
// 1 gives 0.
int scaled(int delta) { return static_cast<int>(delta * g_mouse.speed); }

}  // namespace

int mouse_init() {
    MouseState& m = g_mouse;
    m.hidden = true;
    m.present = false;
    colourArrow();
    if (setShape(nullptr, 0, 0, 0, 0, 0, 0) != 0) return -1;
    if (!dinput_acquire_mouse()) return -1;
    m.present = true;
    const Rect& s = screenRect();
    m.x = s.right / 2;
    m.y = s.bottom / 2;
    m.previousX = m.rawX = m.x;
    m.previousY = m.rawY = m.y;
    m.raw = m.word = m.previousWord = 0;
    m.idle = false;
    m.idleStart = host::ticks();
    return 0;
}

void mouse_exit() {
    MouseState& m = g_mouse;
    dinput_unacquire_mouse();
    stopAnimation();
    if (m.save) mem_free(m.save);
    m.save = nullptr;
    m.saveSize = 0;
    m.image = nullptr;
    m.present = false;
    m.hidden = true;
}

int mouse_set_shape(const u8* image, int width, int height, int pitch, int hotX, int hotY,
                    int transparent) {
    if (!g_mouse.present) return -1;
    return setShape(image, width, height, pitch, hotX, hotY, transparent);
}

int mouse_set_anim_shape(const u8* frames, int count, int start, int width, int height, int hotX,
                         int hotY, int transparent, u32 delay) {
    MouseState& m = g_mouse;
    if (!m.present || !frames || count <= 0 || start < 0 || start >= count || width <= 0 ||
        height <= 0)
        return -1;
    // Frames lie one after another without padding: frame 2 of 16 x 16 starts at byte 512.
    const u8* first = frames + static_cast<ptrdiff_t>(start) * width * height;
    // Comes first, since it stops a running animation and clears the frame fields that are filled
    // in below.
    if (setShape(first, width, height, width, hotX, hotY, transparent) != 0) return -1;
    m.frames = frames;
    m.frameCount = count;
    m.frame = start;
    m.delay = delay;
    m.lastFrame = host::ticks();
    input_add_background(mouse_anim_step);
    return 0;
}

int mouse_get_anim_shape(const u8** frames, int* count, int* width, int* height, int* hotX,
                         int* hotY, int* transparent, u32* delay) {
    const MouseState& m = g_mouse;
    if (!m.frames) return -1;
    if (frames) *frames = m.frames;
    if (count) *count = m.frameCount;
    if (width) *width = m.width;
    if (height) *height = m.height;
    if (hotX) *hotX = m.hotX;
    if (hotY) *hotY = m.hotY;
    if (transparent) *transparent = m.transparent;
    if (delay) *delay = m.delay;
    return 0;
}

void mouse_anim_step() {
    MouseState& m = g_mouse;
    if (!m.frames) return;
    const u32 now = host::ticks();
    if (now - m.lastFrame < m.delay) return;
    // Set to now, so a late call moves on one frame and does not catch up on missed ones.
    m.lastFrame = now;
    m.frame = m.frame + 1 >= m.frameCount ? 0 : m.frame + 1;
    m.image = m.frames + static_cast<ptrdiff_t>(m.frame) * m.width * m.height;
    if (mouseVisible()) drawComposed();
}

void mouse_show() {
    MouseState& m = g_mouse;
    if (!m.present) return;
    // While hidden, the screen holds the windows alone and the image can go straight onto it. If
    // the cursor is already shown, its old pixels are there, so the picture must be composed anew.
    if (m.hidden && video_cursor_blit_trans)
        drawTransparent();
    else
        drawComposed();
    m.hidden = false;
}

void mouse_hide() {
    MouseState& m = g_mouse;
    if (!m.present || m.hidden) return;
    // Set before the refresh, so that mouseVisible is already false while the windows are redrawn.
    m.hidden = true;
    wm_refresh_all(drawnRect());
}

int mouse_is_hidden() { return g_mouse.hidden ? 1 : 0; }

bool mouseVisible() { return g_mouse.present && !g_mouse.hidden; }

void mouse_update() {
    MouseState& m = g_mouse;
    if (!m.present || m.frozen) return;
    DinputMouseState s;
    // A failed read counts as no movement and no buttons, so a button held until then reads as let
    // go.
    if (!dinput_get_mouse_state(&s)) s = DinputMouseState{};
    const int raw = (s.left ? 1 : 0) | (s.right ? 2 : 0);
    if (m.hidden) {
        // The buttons are followed so that waits for a release end; the
        // word reports only the held bits (see mouse_get_buttons).
        if (!recIsPlaying()) computeWord(raw);
        return;
    }
    const int dx = scaled(s.x);
    const int dy = scaled(s.y);
    // During playback the device can only stop the recording, and only if its options ask for
    // that. Otherwise the last raw buttons are applied again without movement, so that held
    // buttons still repeat and releases end.
    if (recIsPlaying()) {
        const int options = recActiveOptions();
        if (((options & kRecStopOnButton) && raw) || ((options & kRecStopOnMove) && (dx || dy)))
            rec_stop();
        else
            mouse_apply(0, 0, m.raw);
        return;
    }
    mouse_apply(dx, dy, raw);
}

void mouse_apply(int dx, int dy, int rawButtons) {
    MouseState& m = g_mouse;
    if (!m.present || m.hidden) return;
    rawButtons &= 3;
    // Nothing has changed: without buttons the mouse becomes idle, but a button kept down goes on
    // to computeWord for its repeats.
    if (dx == 0 && dy == 0 && rawButtons == m.raw) {
        if (rawButtons == 0) {
            if (!m.idle) {
                m.idle = true;
                m.idleStart = host::ticks();
            }
            // Clears a release bit after it has been reported for one step.
            m.previousWord = m.word;
            m.word = 0;
            return;
        }
    } else {
        recAddMouseEvent(dx, dy, rawButtons);
    }
    m.idle = false;
    computeWord(rawButtons);
    if (dx == 0 && dy == 0) return;

    const Rect old = drawnRect();
    m.x += static_cast<i16>(dx);
    m.y += static_cast<i16>(dy);
    keepHotSpotOnScreen();
    if (m.x == m.previousX && m.y == m.previousY) return;
    // The old place is drawn again without the cursor (whose new rectangle
    // every refresh leaves out), then the cursor at its new place.
    wmRefreshArea(old, false);
    drawComposed();
}

void mouse_get_position(int* x, int* y) {
    if (x) *x = g_mouse.x + g_mouse.hotX;
    if (y) *y = g_mouse.y + g_mouse.hotY;
}

void mouse_set_position(int x, int y) {
    MouseState& m = g_mouse;
    // Nothing is drawn here. The previous position stays at the place last drawn, so that the next
    // move cleans the right area.
    m.x = x - m.hotX;
    m.y = y - m.hotY;
    keepHotSpotOnScreen();
}

void mouse_get_hotspot(int* x, int* y) {
    if (x) *x = g_mouse.hotX;
    if (y) *y = g_mouse.hotY;
}

void mouse_get_cursor_rect(Rect* out) {
    if (out) *out = cursorRect();
}

int mouse_get_buttons() {
    const MouseState& m = g_mouse;
    if (!m.present) return 0;
    return m.hidden ? (m.word & (kMouseLeftHeld | kMouseRightHeld)) : m.word;
}

int mouse_is_present() { return g_mouse.present ? 1 : 0; }

int mouse_hotspot_in_rect(int left, int top, int right, int bottom) {
    if (!g_mouse.present) return 0;
    const int hx = g_mouse.x + g_mouse.hotX;
    const int hy = g_mouse.y + g_mouse.hotY;
    return hx >= left && hx <= right && hy >= top && hy <= bottom ? 1 : 0;
}

int mouse_overlaps_cursor(int left, int top, int right, int bottom) {
    if (!g_mouse.present) return 0;
    const Rect c = cursorRect();
    // The rectangles are apart if one lies wholly beyond an edge of the other; edges are
    // inclusive, so sharing a single pixel counts as overlap.
    return left > c.right || top > c.bottom || right < c.left || bottom < c.top ? 0 : 1;
}

void mouse_set_speed(double factor) {
    if (factor > 0.0 && factor < 2.0) g_mouse.speed = factor;
}

double mouse_get_speed() { return g_mouse.speed; }

void mouse_freeze() { g_mouse.frozen = true; }

void mouse_clear_idle() { g_mouse.idle = false; }

u32 mouse_get_idle_time() {
    MouseState& m = g_mouse;
    if (m.idle && m.present && !m.hidden && !m.frozen) return host::ticks() - m.idleStart;
    // Drops a stale idle state, so that a hidden or frozen spell is not counted; the next idle
    // step of mouse_apply starts anew.
    m.idle = false;
    return 0;
}

void mouse_read_raw(int* x, int* y, int* buttons) {
    MouseState& m = g_mouse;
    DinputMouseState s;
    int b;
    if (dinput_get_mouse_state(&s)) {
        m.rawX += s.x;
        m.rawY += s.y;
        b = (s.left ? 1 : 0) | (s.right ? 2 : 0);
    } else {
        b = m.word & (kMouseLeftPress | kMouseRightPress);
    }
    if (x) *x = m.rawX;
    if (y) *y = m.rawY;
    if (buttons) *buttons = b;
}

const u8* mouseArrowImage() { return g_mouse.arrow; }

MouseShape mouseShape() {
    const MouseState& m = g_mouse;
    return {m.image, m.width, m.height, m.pitch, m.hotX, m.hotY, m.transparent, m.shapeChanges};
}

void mouseReset() {
    // Registration and buffer must go first; the assignment below would lose the only pointer to
    // the buffer.
    if (g_mouse.frames) input_remove_background(mouse_anim_step);
    if (g_mouse.save) mem_free(g_mouse.save);
    g_mouse = MouseState{};
}
