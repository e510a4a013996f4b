/*
 * Opens the host's mouse and keyboard and hands their readings to the caller as plain structures.
 * One static state holds both device pointers and a batch of keyboard changes. dinput_init must
 * succeed first: until then the pointers are null and the calls that return a value answer 0. Key
 * changes are fetched from the device a batch at a time and handed out singly.
 */
#include "krx/input/dinput.h"

#include "host/input.h"

namespace {

struct DinputState {
    bool open = false;
    host::Keyboard* keyboard = nullptr;
    host::Mouse* mouse = nullptr;
    host::KeyChange buffer[kDinputKeyboardBuffer];
    // Entries from readIndex up to fill were taken from the device but not handed out yet; equal
    // values mean an empty batch.
    int readIndex = 0;
    int fill = 0;
};

DinputState g_dinput;

}  // namespace

int dinput_init() {
    // A second call without dinput_exit between answers 0 and leaves the open devices alone.
    if (g_dinput.open) return 0;
    g_dinput = DinputState{};
    host::Mouse* mouse = host::mouse();
    host::Keyboard* keyboard = host::keyboard();
    if (!mouse || !keyboard) return 0;
    keyboard->setBufferSize(kDinputKeyboardBuffer);
    g_dinput.mouse = mouse;
    g_dinput.keyboard = keyboard;
    g_dinput.open = true;
    return 1;
}

void dinput_exit() {
    if (g_dinput.mouse) g_dinput.mouse->unacquire();
    if (g_dinput.keyboard) g_dinput.keyboard->unacquire();
    g_dinput = DinputState{};
}

int dinput_acquire_mouse() { return g_dinput.mouse && g_dinput.mouse->acquire() ? 1 : 0; }

int dinput_acquire_keyboard() { return g_dinput.keyboard && g_dinput.keyboard->acquire() ? 1 : 0; }

int dinput_unacquire_mouse() {
    if (!g_dinput.mouse) return 0;
    g_dinput.mouse->unacquire();
    return 1;
}

int dinput_unacquire_keyboard() {
    if (!g_dinput.keyboard) return 0;
    g_dinput.keyboard->unacquire();
    return 1;
}

int dinput_get_mouse_state(DinputMouseState* state) {
    if (!g_dinput.mouse || !state) return 0;
    if (!g_dinput.mouse->acquire()) return 0;
    host::MouseReading r;
    if (!g_dinput.mouse->read(r)) return 0;
    state->x = r.dx;
    state->y = r.dy;
    state->left = r.left ? 1 : 0;
    state->right = r.right ? 1 : 0;
    return 1;
}

int dinput_flush_keyboard() {
    if (!g_dinput.keyboard) return 0;
    if (!g_dinput.keyboard->acquire() || !g_dinput.keyboard->flush()) return 0;
    // Changes already taken from the device are discarded with the rest.
    g_dinput.readIndex = g_dinput.fill = 0;
    return 1;
}

int dinput_read_keyboard(DinputKeyDatum* datum) {
    if (!g_dinput.keyboard || !datum) return 0;
    // The device is read again only when the batch is used up, which keeps the changes in order.
    // After a read of 3, the next two calls touch no device.
    if (g_dinput.readIndex >= g_dinput.fill) {
        if (!g_dinput.keyboard->acquire()) return 0;
        const int n = g_dinput.keyboard->read(g_dinput.buffer, kDinputKeyboardBuffer);
        if (n <= 0) return 0;
        g_dinput.readIndex = 0;
        g_dinput.fill = n;
    }
    const host::KeyChange& c = g_dinput.buffer[g_dinput.readIndex++];
    datum->code = c.code;
    datum->pressed = c.down ? 1 : 0;
    return 1;
}

void dinputReset() { g_dinput = DinputState{}; }
