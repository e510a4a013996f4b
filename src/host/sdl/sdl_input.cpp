/*
 * Turns SDL's events into key codes, mouse motion and presses, and window messages for the three
 * devices an SdlInput holds. A refresh() of any of those devices runs pumpEvents(), which drains
 * SDL's queue and passes each event to handle() first and then to the observers, so reading one
 * device also fills the others. handle() also tracks the input focus, which the keyboard and the
 * mouse consult in canAcquire(). A tick kept by pumpEvents() and notePumped() stops calls close
 * together from reading the window system's queue again.
 */
#include "host/sdl/sdl_input.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "host/sdl/sdl_display.h"

namespace host::sdl {

namespace {

// A key sent after the prefix is stored as its plain code with the top bit set: right Ctrl is 0x1D
// after 0xE0, so 0x1D + 0x80 = 0x9D. Two SDL keys may share a code, as the two entries with 0x2B
// do, so the table cannot be run backwards.
struct CodePair {
    SDL_Scancode sdl;
    u8 code;
};

// SDL names keys by their USB usage, which is positional like set 1.
constexpr CodePair kCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    // Keys sent after an 0xE0 prefix.
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

std::vector<EventObserver>& observers() {
    static std::vector<EventObserver> list;
    return list;
}

}  // namespace

// The table is built from kCodes once, at the first call, with its slots zeroed first; a key
// without an entry therefore gives 0, which handle() drops.
u8 setOneCode(int sdlScancode) {
    static const std::array<u8, SDL_NUM_SCANCODES> table = [] {
        std::array<u8, SDL_NUM_SCANCODES> t{};
        for (const CodePair& p : kCodes) t[p.sdl] = p.code;
        return t;
    }();
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
    return table[static_cast<size_t>(sdlScancode)];
}

void addEventObserver(EventObserver observer) {
    // Each back-end install adds its observers again: keep one of each.
    for (EventObserver o : observers())
        if (o == observer) return;
    // The order of adding is the order of calling. An observer must not add a new one while it
    // runs, since growing the vector can move the elements dispatch() is walking through.
    observers().push_back(observer);
}

void SdlKeyboard::refresh() { owner_.pumpEvents(); }
bool SdlKeyboard::canAcquire() { return owner_.foreground(); }

// These bits say whether a lock is switched on, not whether its key is held. They are as recent as
// the last key event SDL took in, because nothing is pumped here.
u32 SdlKeyboard::lockState() {
    const SDL_Keymod mods = SDL_GetModState();
    u32 locks = 0;
    if (mods & KMOD_NUM) locks |= kLockNum;
    if (mods & KMOD_CAPS) locks |= kLockCaps;
    if (mods & KMOD_SCROLL) locks |= kLockScroll;
    return locks;
}

void SdlMouse::refresh() { owner_.pumpEvents(); }
bool SdlMouse::canAcquire() { return owner_.foreground(); }

// Relative mode hides the system pointer and keeps reporting movement at the
// window's edges; without a window there is nothing to grab.
void SdlMouse::onAcquire() {
    if (displayUsable()) SDL_SetRelativeMouseMode(SDL_TRUE);
}

void SdlMouse::onUnacquire() {
    if (displayUsable()) SDL_SetRelativeMouseMode(SDL_FALSE);
}

// Gives the buttons as of the last pump; the null pointers skip the position. A click that starts
// and ends between two reads does not show here, so handle() also reports presses through
// notePress().
void SdlMouse::readButtons(bool& left, bool& right) {
    const u32 buttons = SDL_GetMouseState(nullptr, nullptr);
    left = (buttons & SDL_BUTTON_LMASK) != 0;
    right = (buttons & SDL_BUTTON_RMASK) != 0;
}

void SdlPump::refresh() { owner_.pumpEvents(); }

// The variable is read at the first call only. With 1500 the close comes at the first pump at tick
// 1500 or later, with 0 at once; text without a leading number leaves end at text, a negative
// number fails the test, and both keep closeAfter_ at -1.
void SdlInput::scriptedClose() {
    if (!closeChecked_) {
        closeChecked_ = true;
        if (const char* text = std::getenv(kCloseAfterVariable)) {
            char* end = nullptr;
            const long ms = std::strtol(text, &end, 10);
            if (end != text && ms >= 0) closeAfter_ = ms;
        }
    }
    if (closeAfter_ < 0 || SDL_GetTicks() < static_cast<Uint32>(closeAfter_)) return;
    closeAfter_ = -1;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Queued with SDL rather than posted to the pump, so that the drain in pumpEvents() takes it
    // like a real quit and the observers see it too.
    SDL_PushEvent(&quit);
}

void SdlInput::pumpEvents() {
    if (displayLost()) return;  // the game is ending
    scriptedClose();
    const Uint32 now = SDL_GetTicks();
    SDL_Event e;
    // The signed difference keeps the test right when SDL's 32-bit tick wraps: freshUntil_ 0
    // against now 0xFFFFFFFF gives 1, still fresh, while 100 against 101 gives -1, stale. pumped_
    // is needed because freshUntil_ starts at 0 and would make a first pump at tick 0 look fresh.
    if (pumped_ && static_cast<i32>(freshUntil_ - now) >= 0) {
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) dispatch(e);
        return;
    }
    pumped_ = true;
    freshUntil_ = now;
    while (SDL_PollEvent(&e)) dispatch(e);
}

void SdlInput::notePumped() {
    pumped_ = true;
    freshUntil_ = SDL_GetTicks() + 1;
}

void SdlInput::dispatch(const SDL_Event& e) {
    handle(e);
    for (EventObserver o : observers()) o(e);
}

void SdlInput::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The library makes its own key repeat.
            if (e.key.repeat) return;
            // The scancode is the key's position, so the player's keyboard layout plays no part.
            // The time passed on is the event's own stamp, not the moment it was pumped.
            const u8 code = setOneCode(e.key.keysym.scancode);
            if (code != 0) keyboard.push({code, e.type == SDL_KEYDOWN, e.key.timestamp});
            return;
        }
        case SDL_MOUSEMOTION:
            mouse.addMotion(e.motion.xrel, e.motion.yrel);
            return;
        case SDL_MOUSEBUTTONDOWN:
            mouse.notePress(e.button.button == SDL_BUTTON_LEFT,
                            e.button.button == SDL_BUTTON_RIGHT);
            return;
        case SDL_QUIT: {
            WindowMessage m;
            m.kind = WindowMessageKind::Close;
            pump.post(m);
            return;
        }
        case SDL_WINDOWEVENT: {
            WindowMessage m;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Like foreground devices: lost with the focus. The game
                    // itself goes on in a window without the focus (another
                    // player's game may run beside it on this desktop).
                    foreground_ = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    // foreground_ is already false here, so canAcquire() answers no from now until
                    // the focus returns. Gaining the focus acquires nothing by itself.
                    if (!foreground_) {
                        keyboard.unacquire();
                        mouse.unacquire();
                    }
                    return;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_RESTORED:
                    // A minimized window is the application put aside.
                    m.kind = WindowMessageKind::Activate;
                    m.active = e.window.event == SDL_WINDOWEVENT_RESTORED ? 1 : 0;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    // The whole game screen.
                    m.kind = WindowMessageKind::Paint;
                    m.right = 640;
                    m.bottom = 480;
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    m.kind = WindowMessageKind::Close;
                    break;
                default:
                    return;
            }
            pump.post(m);
            return;
        }
        default:
            return;
    }
}

}  // namespace host::sdl
