/*
 * Polls the keypad and joystick 0, turns what is down into key codes and queues them in a ring
 * until a caller takes them out. One global record holds the timing of the controls, the ring and
 * the beep handles, and a sound callback reaches back into it when a beep ends. Repeats arise only
 * inside a poll, so a caller that stops polling gets no new codes. The drawing and list helpers
 * keep no state here: they work on the current script window or on devices handed to the caller.
 */
#include "toolkit/controls.h"

#include <algorithm>

#include "engine3d/bitmap.h"
#include "engine3d/view.h"
#include "host/clock.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/keyboard.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "media/sound.h"
#include "shell/settings.h"
#include "toolkit/hooks.h"
#include "toolkit/scroll.h"
#include "toolkit/scrolllist.h"
#include "toolkit/sysimage.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

// A control's source: one or two entries of the key-down table, or a bit
// of joystick 0's button word.
struct ControlSource {
    // -1 marks an unused source. With a joystick bit the keys are not looked at; without one, key
    // must be a valid index, since the poll uses it untested.
    int key = -1;
    int otherKey = -1;
    int joystickBit = -1;
    int code = 0;
};

// Joystick bit n queues this plus n, so bit 11 gives 0x21C.
constexpr int kJoystickBase = 0x211;

// In update order: slash, star, minus, plus, Enter, point, 0 to 9, Alt,
// Ctrl, joystick bits 0-3, 8-11, 4-7.
constexpr ControlSource kControls[kControlCount] = {
    {0xB5, -1, -1, 0x20E},
    {0x37, -1, -1, 0x20D},
    {0x4A, -1, -1, 0x20C},
    {0x4E, -1, -1, 0x20B},
    {0x9C, -1, -1, 0x20A},
    {0x53, -1, -1, 0x209},
    {0x52, -1, -1, 0x200},
    {0x4F, -1, -1, 0x201},
    {0x50, -1, -1, 0x202},
    {0x51, -1, -1, 0x203},
    {0x4B, -1, -1, 0x204},
    {0x4C, -1, -1, 0x14C},
    {0x4D, -1, -1, 0x205},
    {0x47, -1, -1, 0x206},
    {0x48, -1, -1, 0x207},
    {0x49, -1, -1, 0x208},
    {0x38, 0xB8, -1, 0x20F},
    {0x1D, 0x9D, -1, 0x210},
    {-1, -1, 0, kJoystickBase + 0},
    {-1, -1, 1, kJoystickBase + 1},
    {-1, -1, 2, kJoystickBase + 2},
    {-1, -1, 3, kJoystickBase + 3},
    {-1, -1, 8, kJoystickBase + 8},
    {-1, -1, 9, kJoystickBase + 9},
    {-1, -1, 10, kJoystickBase + 10},
    {-1, -1, 11, kJoystickBase + 11},
    {-1, -1, 4, kJoystickBase + 4},
    {-1, -1, 5, kJoystickBase + 5},
    {-1, -1, 6, kJoystickBase + 6},
    {-1, -1, 7, kJoystickBase + 7},
};

// Queries number the same buttons from 256: bit 4 is asked for as 260 but queued as 0x215.
constexpr int kJoystickCodeFirst = 256;
constexpr int kJoystickCodeLast = 267;

// A list may change length freely, as beep() is given std::size, but it needs at least one name
// because the draw is taken modulo that length.
constexpr const char* kBeepFiles[] = {"beepc1.efx", "beepc2.efx",  "beepc3.efx", "beepc3b.efx",
                                      "beepc4.efx", "beepc5.efx",  "beepc6.efx", "beepc7.efx",
                                      "beepc8.efx", "beepc8b.efx", "beepc9.efx", "beepc10.efx"};
constexpr const char* kBeeperFiles[] = {"beeper1.efx",  "beeper1b.efx", "beeper2.efx",
                                        "beeper2b.efx", "beeper3.efx",  "beeper4.efx",
                                        "beeper5.efx",  "beeper5b.efx"};
constexpr const char* kBeepreFiles[] = {
    "beepre1.efx",  "beepre2.efx",  "beepre3.efx",  "beepre4.efx",  "beepre5.efx",  "beepre6.efx",
    "beepre7.efx",  "beepre8.efx",  "beepre9.efx",  "beepre10.efx", "beepre11.efx", "beepre12.efx",
    "beepre13.efx", "beepre14.efx", "beepre15.efx", "beepre16.efx"};
constexpr u32 kBeepType = kSoundTypeWhole | kSoundTypeAutoDelete;
constexpr u32 kBeepMode = kSoundMode16Bit;

// The cells of "mainbtns.gfx": two columns of arrows (pressed above,
// released below) and the thumb under them.
constexpr int kArrowWidth = 14, kArrowHeight = 17, kThumbSide = 14;
constexpr int kButtonsWidth = 2 * kArrowWidth;
// 2 * 17 + 14 = 48 rows, the least picture height that holds the thumb cell.
constexpr int kButtonsHeight = 2 * kArrowHeight + kThumbSide;

struct ControlState {
    // Runs parallel to kControls. The 1 lasts only within a poll, which turns it into -1 once the
    // code is queued.
    int state[kControlCount] = {};  // 0 up, 1 newly down, -1 held
    u32 deadline[kControlCount] = {};
    int buttons = 0;  // joystick 0's word at the last poll
    int ring[kControlRingSize] = {};
    // Equal indexes mean an empty ring, so one slot stays free to tell a full ring apart.
    int write = 0, read = 0;
    SoundRecord* beepHandle = nullptr;    // beepc and beeper
    SoundRecord* beepreHandle = nullptr;  // beepre
};
ControlState g_controls;

// data is the address of a handle in g_controls. Without this reset the handle would stay set and
// block its later beeps.
void clearHandle(void* data, int reason) {
    if (reason == kSoundEndReason) *static_cast<SoundRecord**>(data) = nullptr;
}

// The handle is a reference because its address goes to the callback and must outlive this call. A
// busy handle returns before the random draw, so ignored beeps do not advance the generator.
void beep(SoundRecord*& handle, const char* const* files, int count) {
    if (!optionsTestFlag(kOptSoundEnable) || handle) return;
    handle = soundAllocate(kBeepType, kBeepMode);
    // Chosen before the handle is tested, so the message can name a file even when no record was
    // allocated.
    const char* file = files[crtRand() % count];
    if (handle && soundLoad(handle, file) == 0) {
        // Set before the sound starts, so that its end finds the callback in place.
        soundSetCallback(handle, clearHandle, &handle);
        soundVolume(handle, optionsGetEfxVolume());
        soundPlay(handle);
        return;
    }
    debug_printf("Couldn't load sound %s\n", file);
    // A sound that did not load never ends: it is released here, so the
    // list goes on beeping.
    if (handle) soundDelete(handle);
    handle = nullptr;
}

int colourOf(int r, int g, int b) { return windowRgbIndex(r, g, b); }

void fillBlack(int x, int y, int width, int height) {
    const int id = windowGetCurrentId();
    if (id >= 0) wm_fill(id, x, y, width, height, static_cast<u32>(colourOf(0, 0, 0)));
}

}  // namespace

// ---- controls ------------------------------------------------------------------------

void pollControls() {
    // One time serves the whole pass, so controls pressed together share a deadline.
    const u32 now = host::ticks();
    // Starts at 0, so a hook that leaves it alone counts as no buttons.
    int buttons = 0;
    toolkitFrontendHooks().joystickButtons(0, &buttons);
    g_controls.buttons = buttons;
    const u8* keys = kbKeyDownTable();
    for (int i = 0; i < kControlCount; ++i) {
        const ControlSource& c = kControls[i];
        // Without a key table the keys count as up, while the joystick buttons still work.
        bool down;
        if (c.joystickBit >= 0)
            down = (buttons >> c.joystickBit) & 1;
        else
            down = keys && (keys[c.key] || (c.otherKey >= 0 && keys[c.otherKey]));
        int& state = g_controls.state[i];
        // A control released and pressed again between two polls still reads as held.
        state = !down ? 0 : state == 0 ? 1 : -1;
        // A press at tick 1000 queues its code and sets the deadline to 1500. A poll at 1500 adds
        // nothing, as the difference is 0; one at 1501 queues the code again and moves the
        // deadline to 2001.
        if (state == 1) {
            pushControlEvent(c.code);
            state = -1;
            g_controls.deadline[i] = now + kControlRepeatMs;
        } else if (state == -1 && static_cast<i32>(now - g_controls.deadline[i]) > 0) {
            // The signed difference keeps the test right when the tick counter wraps. A late poll
            // queues one code, not one for each period missed, since the new deadline counts from
            // now.
            pushControlEvent(c.code);
            g_controls.deadline[i] = now + kControlRepeatMs;
        }
    }
}

// Polls even when a key is passed in, so held controls keep repeating; their codes wait for a
// later call with -1.
int getInputKey(int key) {
    pollControls();
    return key != -1 ? key : popControlEvent();
}

int isControlDown(int code) {
    if (code < kJoystickCodeFirst || code > kJoystickCodeLast) return 0;
    return (g_controls.buttons >> (code - kJoystickCodeFirst)) & 1;
}

void pushControlEvent(int code) {
    // With write at 31 and read at 0, next is 0 and the new code is dropped.
    const int next = (g_controls.write + 1) % kControlRingSize;
    if (next == g_controls.read) return;  // full: the unread codes stay
    g_controls.ring[g_controls.write] = code;
    g_controls.write = next;
}

int popControlEvent() {
    if (g_controls.read == g_controls.write) return -1;
    const int code = g_controls.ring[g_controls.read];
    g_controls.read = (g_controls.read + 1) % kControlRingSize;
    return code;
}

// ---- beeps ----------------------------------------------------------------------------

void playBeepSound() { beep(g_controls.beepHandle, kBeepFiles, std::size(kBeepFiles)); }
// Shares its handle with playBeepSound, so while one of them plays the other does nothing.
void playBeeperSound() { beep(g_controls.beepHandle, kBeeperFiles, std::size(kBeeperFiles)); }
// Has its own handle, so a beep of the other lists does not hold it back.
void playBeepreSound() { beep(g_controls.beepreHandle, kBeepreFiles, std::size(kBeepreFiles)); }

// ---- utilities ----------------------------------------------------------------------------

void drawWindowBorder() {
    const WindowSlot* slot = windowGetCurrentSlot();
    u8* buffer = windowGetBuffer();
    if (!slot || !buffer) return;
    const int w = slot->width, h = slot->height;
    const u8 frame = static_cast<u8>(colourOf(9, 9, 31));
    const u8 dark = static_cast<u8>(colourOf(4, 4, 15));
    const u8 middle = static_cast<u8>(colourOf(7, 7, 26));
    // The fill covers the whole window, so it has to come before the border pixels. No refresh is
    // issued here.
    fillBlack(0, 0, w, h);
    // Rows are w bytes apart. The bounds test matters in tiny windows, where w - 2 turns negative:
    // at a width of 1 it is -1.
    auto put = [&](int x, int y, u8 colour) {
        if (x >= 0 && y >= 0 && x < w && y < h) buffer[static_cast<size_t>(y) * w + x] = colour;
    };
    for (int x = 0; x < w; ++x) {
        put(x, 0, frame);
        put(x, h - 1, frame);
    }
    for (int y = 1; y < h - 1; ++y) {
        put(0, y, frame);
        put(w - 1, y, frame);
    }
    struct Corner {
        int x, y;
        u8 colour;
    } corners[] = {
        {0, 0, dark},         {1, 1, dark},         {1, 0, middle},         {0, 1, middle},
        {w - 1, 0, dark},     {w - 2, 1, dark},     {w - 2, 0, middle},     {w - 1, 1, middle},
        {1, h - 2, dark},     {0, h - 1, dark},     {0, h - 2, middle},     {1, h - 1, middle},
        {w - 1, h - 2, dark}, {w - 1, h - 1, dark}, {w - 2, h - 2, middle}, {w - 2, h - 1, middle},
    };
    // Runs after the edges, because these 2 by 2 corner blocks replace frame pixels set above.
    for (const Corner& c : corners) put(c.x, c.y, c.colour);
}

void textBoxSet(TextBox* box, int x, int y, int width, int height, int font) {
    if (box) *box = TextBox{x, y, width, height, font};
}

void textBoxPrint(const TextBox* box, const char* text, u32 colour) {
    if (!box) return;
    // Named so that it lives to the end of the function; an unnamed scope would end before the
    // text is printed.
    const FontScope font(box->font);
    fillBlack(box->x, box->y, box->width, box->height);
    windowPrintRect(windowGetCurrentId(), text, box->width, box->height, box->x, box->y, colour,
                    kJustifyLeft);
    // Takes edges, not a size: a box at x 20 and 100 wide passes 120.
    windowRefreshRect(box->x, box->y, box->x + box->width, box->y + box->height);
}

void textBoxClear(const TextBox* box) {
    if (!box) return;
    fillBlack(box->x, box->y, box->width, box->height);
    windowRefreshRect(box->x, box->y, box->x + box->width, box->y + box->height);
}

void createScrollList(ScrollDevice** scroll, ListDevice** list, int x, int y, int width, int height,
                      const char* const* items, int count, ScrollListPosition scrolled,
                      ScrollListRect draw, ScrollListIndex select, ScrollListIndex click, int font,
                      int wrapped) {
    ScrollDevice* s = scrollCreate();
    StationImage image;
    systemsLoadImage("mainbtns.gfx", &image);
    // A picture too small for the cells gives no images (as a missing one).
    const bool cells =
        image.pixels && image.width >= kButtonsWidth && image.height >= kButtonsHeight;
    // Gives null when the picture cannot be used, and the list and bar are still built.
    auto cell = [&](int cx, int cy) -> const u8* {
        return cells ? systemsImagePixel(&image, cx, cy) : nullptr;
    };
    // For a list at x 10, y 50, 200 wide and 120 high, the bar stands at x 213, its track runs
    // from y 70 to 150 and the arrows start at y 50 and 153. That leaves 3 pixels between arrow
    // and track at both ends.
    const int barX = x + width + 3;
    scrollSetRect(s, barX, y + 20, kArrowWidth, height - 40);
    // The released cell goes first and the pressed one second, though the picture has them the
    // other way up.
    scrollSetUpButton(s, cell(0, kArrowHeight), cell(0, 0), barX, y, kArrowWidth, kArrowHeight,
                      image.pitch);
    scrollSetDownButton(s, cell(kArrowWidth, kArrowHeight), cell(kArrowWidth, 0), barX,
                        y + height - kArrowHeight, kArrowWidth, kArrowHeight, image.pitch);
    scrollSetThumb(s, cell(0, 2 * kArrowHeight), kThumbSide, kThumbSide, image.pitch);
    scrollSetFlags(s, kScrollVertical);
    if (scrolled) scrollSetCallbacks(s, scrolled, nullptr, nullptr);

    ListDevice* l = scrollListCreate();
    scrollListSetRect(l, x, y, width, height);
    scrollListSetCallbacks(l, select, draw, nullptr);
    scrollListSetClickCallback(l, click);
    scrollListSetFlags(l, wrapped ? kListWrapped : 0);
    scrollListSetItems(l, items, count, font, 1, static_cast<u32>(colourOf(31, 31, 31)),
                       static_cast<u32>(colourOf(31, 0, 0)));

    scrollDrawButtons(s, 0, 0);
    scrollListSetTop(l, 0);
    // Layout follows the rectangle and the items, and its row count sizes the bar. count - rows is
    // the last top that still fills the list: 25 items in 10 rows give 15.
    const int rows = scrollListLayout(l);
    scrollSetRange(s, count - rows, rows);
    scrollSetPosition(s, 0);
    if (image.pixels) TRACKED_FREE(image.pixels);
    if (scroll) *scroll = s;
    if (list) *list = l;
}

void destroyScrollList(ScrollDevice** scroll, ListDevice** list) {
    // Either argument may be null to leave that device alone. The caller's variable is cleared so
    // that it does not keep the address of a destroyed device.
    if (scroll) {
        scrollDestroy(*scroll);
        *scroll = nullptr;
    }
    if (list) {
        scrollListDestroy(*list);
        *list = nullptr;
    }
}

void setScrollListItems(ScrollDevice* scroll, ListDevice* list, const char* const* items, int count,
                        int top, int font) {
    if (!list) return;
    // Spacing and colours are carried over from the list itself.
    scrollListSetItems(list, items, count, font, list->spacing, list->colour, list->selectedColour);
    scrollListSetTop(list, top);
    // Laid out anew because another font can alter the rows, and the range depends on rows and
    // count.
    const int rows = scrollListLayout(list);
    scrollSetRange(scroll, count - rows, rows);
}

void selectScrollListItem(ListDevice* list, int index) { scrollListSelect(list, index); }

void showCredits() {
    toolkitFrontendHooks().runCredits(3000, "gfx\\credits", "credits.txt", "credits.lst", 1);
}

// Both ring indexes return to 0, which empties it. The beep handles are forgotten, without a call
// to stop or delete their sounds.
void controlsReset() { g_controls = ControlState{}; }
