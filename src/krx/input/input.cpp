/*
 * Turns key changes, window messages and window buttons into queued events, and runs the
 * registered background processes along the way. input_get_event pumps messages, waits while the
 * application is inactive, polls once and takes the oldest event from the ring. Keyboard changes
 * pass from dinput through the scan table to the keyboard module, from which input_poll later
 * fetches keys. The state lives in g_input, and the mouse, windows and screen are reached through
 * links that may be empty. The pause box and background processes can enter the poll again from
 * inside it, so the list and the flags are built for nested calls.
 */
#include "krx/input/input.h"

#include <cstdio>

#include "host/clock.h"
#include "host/files.h"
#include "host/process.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/core/memory.h"
#include "krx/input/dinput.h"
#include "krx/input/keyboard.h"
#include "krx/input/recorder.h"

namespace {

constexpr u32 kRemoved = 0x1;
constexpr int kEscape = 27;

// x and y are the mouse position when the key was queued, not when it is taken.
struct RingEntry {
    i32 key;
    i32 x;
    i32 y;
};

struct BackgroundNode {
    u32 flags;
    InputProcess process;
    BackgroundNode* next;
};

// tick is the time of the last press or repeat; count is 0 until the first repeat, which selects
// the longer delay.
struct RepeatEntry {
    bool held;
    u32 tick;
    u16 count;
};

struct InputState {
    RingEntry ring[kInputRingSize] = {};
    // write is the next free slot and read the oldest entry. read is -1 while the ring is empty,
    // because write == read already means full.
    int write = 0;
    int read = -1;
    int eventX = 0;
    int eventY = 0;

    BackgroundNode* head = nullptr;
    // Above 1 when a background process polls and so starts a walk inside a walk.
    int walkDepth = 0;
    bool freeAllAfterWalk = false;
    bool backgroundDisabled = false;
    u32 lastBackgroundTick = 0;

    bool inPause = false;
    int pauseKey = kInputDefaultPauseKey;
    InputPauseHandler pauseHandler = input_pause_box;
    int dumpKey = kInputDefaultDumpKey;
    // Must not be null: input_dump_screen calls it directly, and input_set_dump_key replaces null
    // by the default.
    InputDumpWriter dumpWriter = input_write_bmp;

    RepeatEntry repeat[256] = {};
    u32 repeatDelay = kInputRepeatDelay;
    u32 repeatRate = kInputRepeatRate;
    u8 scanTable[256] = {};

    InputFocusHandler focusHandler = nullptr;
    InputIdleHandler idleHandler = nullptr;
    bool hooked = false;
    int appActive = 1;
    InputWindowProc windowProc = inputDefaultWindowProc;

    InputMouseLink mouse;
    InputWindowLink window;
    InputScreenLink screen;
};

InputState g_input;

// ---- background processes ----

void freeNode(BackgroundNode* node) { mem_free(node); }

void freeAllNodes() {
    BackgroundNode* node = g_input.head;
    g_input.head = nullptr;
    while (node) {
        BackgroundNode* next = node->next;
        freeNode(node);
        node = next;
    }
    g_input.freeAllAfterWalk = false;
}

// Drops every process; while a walk runs they are only marked, and freed
// when the outermost walk ends.
void clearBackground() {
    if (g_input.walkDepth == 0) {
        freeAllNodes();
        return;
    }
    for (BackgroundNode* n = g_input.head; n; n = n->next) n->flags |= kRemoved;
    g_input.freeAllAfterWalk = true;
}

// One walk of the list from the head. A process may poll (walking the list
// again), add or remove processes. Removed nodes are unlinked and freed only
// by the outermost walk: an inner walk must not free a node that an outer
// walk holds as its next one.
void walkBackground() {
    ++g_input.walkDepth;
    BackgroundNode* prev = nullptr;
    BackgroundNode* node = g_input.head;
    while (node) {
        // A process added during this walk lands at the head, behind it, and so first runs on the
        // next walk.
        BackgroundNode* next = node->next;
        if (node->flags & kRemoved) {
            if (g_input.walkDepth == 1 && !g_input.freeAllAfterWalk) {
                // Nothing but this walk unlinks nodes and new ones go in at
                // the head, so prev (or the head) still points here.
                if (prev)
                    prev->next = next;
                else
                    g_input.head = next;
                freeNode(node);
            } else {
                prev = node;
            }
        } else {
            // If the process polls, the nested walk starts at the head and calls this same process
            // again before it has returned. A process that polls must therefore stand re-entry or
            // disable the background first.
            node->process();
            prev = node;
        }
        node = next;
    }
    --g_input.walkDepth;
    if (g_input.walkDepth == 0 && g_input.freeAllAfterWalk) freeAllNodes();
}

void runBackgroundStep() {
    if (g_input.inPause || g_input.backgroundDisabled) return;
    // Taken before the walk, so input_last_tick gives the start of the latest step; a paused or
    // disabled step leaves it unchanged.
    g_input.lastBackgroundTick = host::ticks();
    walkBackground();
}

// ---- the ring ----

bool ringFull() { return g_input.write == g_input.read; }

void ringPush(int key) {
    // A full ring drops the new key and keeps the old ones. With read at 0, the fortieth push
    // brings write from 39 back to 0, equal to read, so the forty-first is dropped.
    if (ringFull()) return;
    int x = 0, y = 0;
    inputMousePosition(&x, &y);
    g_input.ring[g_input.write] = {key, x, y};
    if (g_input.read < 0) g_input.read = g_input.write;
    g_input.write = (g_input.write + 1) % kInputRingSize;
}

void ringClear() {
    g_input.write = 0;
    g_input.read = -1;
}

// ---- the pause box and the library keys ----

void runPauseBox() {
    if (g_input.inPause) return;
    // The flag holds back background processes while the box is up. It also keeps the pause key
    // from opening a second box, since the loop below polls through the same handleKey.
    g_input.inPause = true;
    const int window = g_input.pauseHandler ? g_input.pauseHandler() : -1;
    while (inputNextEvent() != kEscape) {
    }
    g_input.inPause = false;
    if (g_input.window.deleteWindow) g_input.window.deleteWindow(window);
}

// Polled and pushed keys both pass through here. The pause and dump keys are acted on at once and
// not queued, so readers of the ring do not see them.
void handleKey(int key) {
    if (key == -1) return;
    if (key == g_input.pauseKey) {
        runPauseBox();
        return;
    }
    if (key == g_input.dumpKey) {
        input_dump_screen();
        return;
    }
    ringPush(key);
}

// Device codes for keys that the set-1 scheme sends as two bytes: 224, then the code less 128.
bool isExtendedCode(int code) {
    switch (code) {
        case 156:
        case 157:
        case 181:
        case 184:
        case 199:
        case 200:
        case 201:
        case 203:
        case 205:
        case 207:
        case 208:
        case 209:
        case 210:
        case 211:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- start and stop ----

int input_init(int /*flags*/) {
    // Each failure closes what was opened before it, newest first, and gives -1.
    if (!dinput_init()) return -1;
    if (kb_init() != 0) {
        dinput_exit();
        return -1;
    }
    if (g_input.mouse.init && g_input.mouse.init() != 0) {
        kb_exit();
        dinput_exit();
        return -1;
    }
    // Cleared first so that input_reset acquires the keyboard instead of taking it as already
    // held.
    g_input.hooked = false;
    input_reset();
    ringClear();
    clearBackground();
    g_input.pauseKey = kInputDefaultPauseKey;
    g_input.pauseHandler = input_pause_box;
    g_input.dumpKey = kInputDefaultDumpKey;
    g_input.dumpWriter = input_write_bmp;
    g_input.backgroundDisabled = false;
    g_input.inPause = false;
    return 0;
}

void input_exit() {
    // The keyboard is given up while dinput still has its device pointer; after dinput_exit there
    // would be none to release.
    input_unhook();
    if (g_input.mouse.exit) g_input.mouse.exit();
    kb_exit();
    dinput_exit();
    clearBackground();
}

// ---- the poll ----

int input_get_event() {
    input_pump_messages();
    input_wait_for_focus();
    input_poll();
    const int key = input_pop_event();
    // A queued key goes before a mouse event. The mouse event has no ring entry with a stored
    // position, so the current position is recorded instead.
    if (key == -1 && (inputMouseButtons() & 0x33)) {
        inputMousePosition(&g_input.eventX, &g_input.eventY);
        return kInputMouseEvent;
    }
    // The filter is also called with -1, on passes that found no key.
    return g_input.window.filterKey ? g_input.window.filterKey(key) : key;
}

int inputNextEvent() {
    const int event = input_get_event();
    if (event == -1) host::clock().sleep(1);
    return event;
}

bool inputNextIsEscape() { return inputNextEvent() == keycode::kEscape; }

void inputWaitForFrame(u32 since, u32 period) {
    // Unsigned subtraction stays right when the tick counter wraps: since 0xFFFFFFF0 and now 0x10
    // give 0x20, or 32 ms.
    const u32 elapsed = host::ticks() - since;
    if (elapsed < period) host::clock().waitForInput(period - elapsed);
}

void input_poll() {
    if (g_input.screen.flush) g_input.screen.flush();
    runBackgroundStep();
    if (rec_update() != 3) inputMouseUpdate();
    // A window button goes before the keyboard, and kb_get_key is then not called. One pass hands
    // at most one key to handleKey.
    int key = g_input.window.checkButtons ? g_input.window.checkButtons() : -1;
    if (key == -1) key = kb_get_key();
    handleKey(key);
}

void input_push_key(int key) { handleKey(key); }

int input_pop_event() {
    if (g_input.read < 0) return -1;
    const RingEntry e = g_input.ring[g_input.read];
    g_input.read = (g_input.read + 1) % kInputRingSize;
    // Taking the last entry makes read meet write, which would count as full, so the ring is set
    // back to empty.
    if (g_input.read == g_input.write) ringClear();
    g_input.eventX = e.x;
    g_input.eventY = e.y;
    return e.key;
}

void input_flush_events() { ringClear(); }

void input_get_event_position(int* x, int* y) {
    if (x) *x = g_input.eventX;
    if (y) *y = g_input.eventY;
}

// ---- background processes ----

void input_run_background() { runBackgroundStep(); }

void input_add_background(InputProcess process) {
    if (!process) return;
    // A process is listed once. Adding one that is marked removed but not yet freed clears the
    // mark, and it keeps its old place.
    for (BackgroundNode* n = g_input.head; n; n = n->next) {
        if (n->process == process) {
            n->flags &= ~kRemoved;
            return;
        }
    }
    auto* node = static_cast<BackgroundNode*>(mem_malloc(sizeof(BackgroundNode)));
    if (!node) {
        debug_printf("input: no memory for a background process\n");
        return;
    }
    node->flags = 0;
    node->process = process;
    node->next = g_input.head;
    g_input.head = node;
}

// Only marks the node, so a process may remove itself or another during a walk. A node marked
// before the walk reaches it is skipped in that same walk.
void input_remove_background(InputProcess process) {
    for (BackgroundNode* n = g_input.head; n; n = n->next)
        if (n->process == process) n->flags |= kRemoved;
}

void input_enable_background() { g_input.backgroundDisabled = false; }
void input_disable_background() { g_input.backgroundDisabled = true; }

int inputBackgroundCount() {
    int count = 0;
    for (BackgroundNode* n = g_input.head; n; n = n->next) ++count;
    return count;
}

// ---- library keys ----

void input_set_pause_key(int key, InputPauseHandler handler) {
    g_input.pauseKey = key;
    g_input.pauseHandler = handler ? handler : input_pause_box;
}

void input_set_dump_key(int key, InputDumpWriter writer) {
    g_input.dumpKey = key;
    g_input.dumpWriter = writer ? writer : input_write_bmp;
}

int input_pause_box() { return g_input.window.showPauseBox ? g_input.window.showPauseBox() : -1; }

int input_dump_screen() {
    const InputScreenLink& s = g_input.screen;
    if (!s.getSize || !s.capture || !s.palette) return -1;
    int width = 0, height = 0;
    if (!s.getSize(&width, &height) || width <= 0 || height <= 0) return -1;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* pixels = static_cast<u8*>(mem_malloc(size));
    if (!pixels) return -1;
    s.capture(pixels, width, height);
    const u8* palette = s.palette();
    int result = -1;
    if (palette) result = g_input.dumpWriter(width, height, pixels, palette);
    mem_free(pixels);
    return result;
}

int input_write_bmp(int width, int height, const u8* pixels, const u8* palette) {
    if (width <= 0 || height <= 0 || !pixels || !palette) return -1;
    char name[24];
    int number = 0;
    // Looks for the first number whose file does not open: with scr00000.bmp and scr00001.bmp
    // present, the dump becomes scr00002.bmp. When all numbers up to 99999 are taken it gives up
    // with -1.
    for (; number < 100000; ++number) {
        std::snprintf(name, sizeof name, "scr%.5d.bmp", number);
        std::FILE* probe = host::openFile(name, "rb");
        if (!probe) break;
        std::fclose(probe);
    }
    if (number == 100000) return -1;
    std::FILE* f = host::openFile(name, "wb");
    if (!f) return -1;

    // Rows are padded to four bytes (screen widths already are).
    const u32 stride = (static_cast<u32>(width) + 3u) & ~3u;
    // For width 318 the stride is (318 + 3) & ~3 = 320, so each row gets two zero bytes.
    const u32 pixelBytes = stride * static_cast<u32>(height);
    // The file header, the info header and 256 palette entries of four bytes come before the
    // pixels: 1078 bytes.
    constexpr u32 kPixelOffset = 14 + 40 + 1024;
    ByteWriter out;
    out.text("BM");
    out.le32(pixelBytes + kPixelOffset);
    out.le16(0);
    out.le16(0);
    out.le32(kPixelOffset);
    out.le32(40);
    out.le32(static_cast<u32>(width));
    out.le32(static_cast<u32>(height));
    out.le16(1);
    out.le16(8);
    // Zero means no compression here, and lets the image size and colour count take their
    // defaults, 256 colours for 8 bits.
    for (int i = 0; i < 6; ++i) out.le32(0);
    for (int i = 0; i < 256; ++i) {
        // Bitmap palettes are stored as blue, green, red and a zero byte. The shift widens 6-bit
        // components to 8 bits: 63 becomes 252.
        out.u8v(static_cast<u8>(palette[i * 3 + 2] << 2));
        out.u8v(static_cast<u8>(palette[i * 3 + 1] << 2));
        out.u8v(static_cast<u8>(palette[i * 3 + 0] << 2));
        out.u8v(0);
    }
    // The positive height in the header means that the bottom row comes first.
    for (int row = height - 1; row >= 0; --row) {
        out.bytes(pixels + static_cast<size_t>(row) * static_cast<size_t>(width),
                  static_cast<size_t>(width));
        for (u32 pad = static_cast<u32>(width); pad < stride; ++pad) out.u8v(0);
    }
    // Flush and close run whatever the write gave, so the file is closed in each case and a late
    // disk error still counts as a failure.
    const bool written = std::fwrite(out.data().data(), 1, out.size(), f) == out.size();
    const bool flushed = std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    if (!written || !flushed || !closed) {
        debug_printf("input: could not write %s\n", name);
        return -1;
    }
    return 0;
}

// ---- waits and time ----

void input_wait(u32 milliseconds) {
    // Goes on polling, so background processes run and keys are queued during the wait.
    const u32 start = host::ticks();
    while (input_elapsed(start) < milliseconds) {
        input_pump_messages();
        input_poll();
        host::clock().sleep(1);
    }
}

u32 input_busy_wait(u32 milliseconds) {
    const u32 start = host::ticks();
    u32 waited = 0;
    // Sleeps without polling: no background process runs and no key is queued. The result is the
    // time really spent, which may exceed the request.
    while ((waited = input_elapsed(start)) < milliseconds)
        host::clock().sleep(milliseconds - waited);
    return waited;
}

u32 input_elapsed(u32 start) { return input_elapsed_between(host::ticks(), start); }

u32 input_elapsed_between(u32 later, u32 earlier) {
    // A start tick above the present one, as after a wrap of the counter, counts as a very long
    // time, so the wait loops end instead of hanging.
    if (earlier > later) return 0x7FFFFFFF;
    return later - earlier;
}

u32 input_last_tick() { return g_input.lastBackgroundTick; }
void input_set_repeat_rate(u32 milliseconds) { g_input.repeatRate = milliseconds; }
void input_set_repeat_delay(u32 milliseconds) { g_input.repeatDelay = milliseconds; }
void input_set_focus_handler(InputFocusHandler handler) { g_input.focusHandler = handler; }
InputFocusHandler input_get_focus_handler() { return g_input.focusHandler; }
void input_set_idle_handler(InputIdleHandler handler) { g_input.idleHandler = handler; }

// ---- devices, the keyboard hook and the pump ----

void input_reset() {
    // hooked is set only after a successful acquire, so a later call tries again after a failure.
    if (!g_input.hooked && dinput_acquire_keyboard()) {
        g_input.hooked = true;
        kb_clear();
    }
    dinput_acquire_mouse();
    input_build_scan_table(kb_get_layout());
    input_clear_repeat();
}

void input_set_hook(int on) {
    const bool want = on != 0;
    // The keyboard is touched only on a change of state, the mouse on each call.
    if (want != g_input.hooked) {
        if (want) {
            if (dinput_acquire_keyboard()) {
                g_input.hooked = true;
                kb_clear();
            }
        } else {
            dinput_unacquire_keyboard();
            g_input.hooked = false;
            kb_clear();
        }
    }
    if (want)
        dinput_acquire_mouse();
    else
        dinput_unacquire_mouse();
}

void input_unhook() {
    if (!g_input.hooked) return;
    dinput_unacquire_keyboard();
    g_input.hooked = false;
    kb_clear();
}

bool inputHooked() { return g_input.hooked; }

InputHookVerdict input_keyboard_hook(int code, int virtualKey, u32 keyData) {
    if (code < 0) return InputHookVerdict::CallNextHook;
    const u8* down = kbKeyDownTable();
    // 0x1D is the left Ctrl key and 0x9D the right one, its extended form with 0x80 added.
    const bool ctrl = down[0x1D] || down[0x9D];
    const bool alt = (keyData & (1u << 29)) != 0;
    // Ctrl+Alt+Delete, Ctrl+Escape and Alt+Tab stay with the system. Alt+Escape does not match and
    // is swallowed below.
    if ((virtualKey == kVirtualKeyDelete && alt && ctrl) ||
        (virtualKey == kVirtualKeyEscape && ctrl) || (virtualKey == kVirtualKeyTab && alt))
        return InputHookVerdict::PassToSystem;
    if (virtualKey == kVirtualKeyNumLock || virtualKey == kVirtualKeyCapsLock ||
        virtualKey == kVirtualKeyScrollLock)
        return InputHookVerdict::CallNextHook;
    return InputHookVerdict::Swallow;
}

void input_pump_messages() {
    if (g_input.appActive && !kb_is_disabled()) {
        DinputKeyDatum datum;
        while (dinput_read_keyboard(&datum)) input_key_event(datum);
    }
    for (int code = 0; code < 256; ++code) {
        RepeatEntry& r = g_input.repeat[code];
        if (!r.held) continue;
        // With the default times, a key pressed at tick 1000 repeats at 1501 at the earliest, and
        // after that whenever more than 80 ms have passed.
        const u32 limit = r.count == 0 ? g_input.repeatDelay : g_input.repeatRate;
        if (input_elapsed(r.tick) <= limit) continue;
        DinputKeyDatum datum;
        datum.code = static_cast<u8>(code);
        datum.pressed = 1;
        input_key_event(datum);
        // input_key_event takes the repeat for a new press and sets count back to 0, so count is
        // raised after the call. Raised before, it would be lost and each repeat would wait the
        // long delay.
        r.tick = host::ticks();
        ++r.count;
    }
    if (host::MessagePump* pump = host::messagePump()) {
        host::WindowMessage message;
        while (pump->next(message)) g_input.windowProc(message);
    }
}

void input_clear_repeat() {
    for (RepeatEntry& r : g_input.repeat) r = RepeatEntry{};
}

void input_key_event(const DinputKeyDatum& datum) {
    // During playback real keys are dropped. With kRecStopOnKey set, the key ends the playback but
    // is itself not passed on.
    if (recIsPlaying()) {
        if (recActiveOptions() & kRecStopOnKey) rec_stop();
        return;
    }
    const int scan = datum.code;
    int code = g_input.scanTable[scan];
    // The up arrow, device code 200, maps to itself, becomes 72 and goes out after the prefix 224.
    // Its release goes out as 224 and 72 | 0x80 = 200.
    if (isExtendedCode(scan)) {
        code -= 128;
        kb_key_event(224);
    }
    if (datum.pressed) {
        // Indexed by the device code, not the translated one, so a release finds its own press
        // even where two codes translate alike.
        g_input.repeat[scan] = {true, host::ticks(), 0};
    } else {
        code |= 0x80;
        g_input.repeat[scan].held = false;
    }
    kb_key_event(code);
}

void input_wait_for_focus() {
    if (g_input.appActive) return;
    if (g_input.focusHandler) g_input.focusHandler(0);
    // A request to end does not wait for the focus: the poll goes on to
    // the background processes, which take it.
    while (!g_input.appActive && !host::endRequested()) {
        // With the default window procedure, the activation message delivered here is what sets
        // appActive and ends the loop.
        input_pump_messages();
        if (g_input.idleHandler) g_input.idleHandler();
        if (!g_input.appActive) host::clock().sleep(5);
    }
    // The handler hears 1 only when the application is active again, not when a request to end
    // broke the wait.
    if (g_input.appActive && g_input.focusHandler) g_input.focusHandler(1);
}

// ---- the scan-code translation table ----

void input_build_scan_table(int layout) {
    u8* t = g_input.scanTable;
    for (int i = 0; i < 256; ++i) t[i] = 0;
    auto same = [t](int from, int to) {
        for (int i = from; i <= to; ++i) t[i] = static_cast<u8>(i);
    };
    same(1, 11);
    same(14, 15);
    same(18, 20);
    same(22, 25);
    same(28, 29);
    same(31, 38);
    same(42, 42);
    same(45, 49);
    same(54, 83);
    same(87, 88);
    same(156, 157);
    same(181, 181);
    same(184, 184);
    same(199, 201);
    same(203, 203);
    same(205, 205);
    same(207, 211);
    for (int code : {100, 101, 102, 112, 121, 123, 125, 141, 144, 145,
                     146, 147, 148, 149, 150, 151, 179, 219, 220, 221})
        t[code] = 255;
    t[183] = 84;
    // The rows that depend on the layout: English, French, German, Italian, Spanish.
    static constexpr u8 kRows[][6] = {
        {12, 12, 7, 53, 53, 53},  {13, 13, 13, 11, 11, 11}, {16, 16, 30, 16, 16, 16},
        {17, 17, 44, 17, 17, 17}, {21, 21, 21, 44, 21, 21}, {26, 26, 6, 9, 26, 26},
        {27, 27, 12, 10, 27, 27}, {30, 30, 16, 30, 30, 30}, {39, 39, 51, 51, 51, 51},
        {40, 40, 5, 13, 12, 12},  {41, 41, 3, 27, 0, 0},    {43, 43, 9, 12, 41, 41},
        {44, 44, 17, 21, 44, 44}, {50, 50, 39, 50, 50, 50}, {51, 51, 50, 51, 51, 51},
        {52, 52, 51, 52, 52, 52}, {53, 53, 52, 8, 8, 8},
    };
    if (layout < 0 || layout > 4) layout = 0;
    // row[0] is the device code and columns 1 to 5 are layouts 0 to 4. In layout 2, 21 becomes 44
    // and 44 becomes 21, which swaps Y and Z. An unknown layout uses column 1, which maps each of
    // these codes to itself.
    for (const auto& row : kRows) t[row[0]] = row[1 + layout];
}

const u8* inputScanTable() { return g_input.scanTable; }

// ---- activation and the window procedure ----

void inputSetAppActive(int active) { g_input.appActive = active ? 1 : 0; }
int inputAppActive() { return g_input.appActive; }

void inputSetWindowProc(InputWindowProc proc) {
    g_input.windowProc = proc ? proc : inputDefaultWindowProc;
}

void inputDefaultWindowProc(const host::WindowMessage& message) {
    switch (message.kind) {
        case host::WindowMessageKind::Activate:
            inputSetAppActive(message.active);
            input_set_hook(message.active);
            break;
        case host::WindowMessageKind::Close:
            // This case has no break; running on into Paint would do nothing.
            host::exitProcess(0);
        case host::WindowMessageKind::Paint:
            break;
    }
}

// ---- links ----

void inputSetMouseLink(const InputMouseLink& link) { g_input.mouse = link; }
void inputSetWindowLink(const InputWindowLink& link) { g_input.window = link; }
void inputSetScreenLink(const InputScreenLink& link) { g_input.screen = link; }

void inputMouseUpdate() {
    if (g_input.mouse.update) g_input.mouse.update();
}

// x and y must not be null: without a mouse link both are written as 0.
void inputMousePosition(int* x, int* y) {
    if (g_input.mouse.getPosition) {
        g_input.mouse.getPosition(x, y);
        return;
    }
    *x = 0;
    *y = 0;
}

int inputMouseButtons() { return g_input.mouse.getButtons ? g_input.mouse.getButtons() : 0; }

void inputMouseApply(int dx, int dy, int rawButtons) {
    if (g_input.mouse.apply) g_input.mouse.apply(dx, dy, rawButtons);
}

void inputMouseHide() {
    if (g_input.mouse.hide) g_input.mouse.hide();
}

void inputMouseShow() {
    if (g_input.mouse.show) g_input.mouse.show();
}

void inputMouseSetPosition(int x, int y) {
    if (g_input.mouse.setPosition) g_input.mouse.setPosition(x, y);
}

void inputReset() {
    // The nodes are reached only through head, so they are freed before the fresh state overwrites
    // it.
    if (g_input.walkDepth == 0) freeAllNodes();
    g_input = InputState{};
}
