/*
 * Turns scan-code bytes into a table of the keys held down and a queue of key presses, and
 * translates a press into a key code only when it is read. kb_key_event is the writing side: it
 * decodes the 0xE0 prefix, updates the table, locks and modifiers, and queues the key. kb_get_key
 * is the reading side: it runs the current layout's translator, which applies a Caps Lock rule,
 * tries dead keys where the layout has them, and ends in commonLookup. Both sides share g_kb, and
 * kb_get_key yields nothing until kb_init has run.
 */
#include "krx/input/keyboard.h"

#include "host/clock.h"
#include "host/input.h"
#include "krx/input/dinput.h"
#include "krx/input/input.h"
#include "krx/input/keylayout.h"
#include "krx/input/recorder.h"

namespace {

using TranslateFn = int (*)();

struct KbState {
    bool started = false;
    bool disabled = false;
    bool numpadOff = false;
    bool ignoreNumLock = false;
    u8 down[256] = {};
    // Number of cells in down that are not kKeyUp; the two must change together.
    int downCount = 0;
    u8 locks = 0;
    // The low byte is the key index and the high half the modifiers at the press, so later
    // modifier changes do not affect a waiting key.
    u32 queue[kKbQueueSize] = {};
    int write = 0;
    int read = 0;
    int prefix = 0;
    KeyCodeTable table = {};
    int layout = kLayoutEnglish;
    TranslateFn translate = nullptr;
    u32 lastKeyTime = 0;
};

KbState g_kb;

constexpr int kIndexLeftShift = 0x2A;
constexpr int kIndexRightShift = 0x36;
constexpr int kIndexLeftAlt = 0x38;
constexpr int kIndexRightAlt = 0xB8;
constexpr int kIndexLeftCtrl = 0x1D;
constexpr int kIndexRightCtrl = 0x9D;
constexpr int kIndexCapsLock = 0x3A;
constexpr int kIndexNumLock = 0x45;
constexpr int kIndexScrollLock = 0x46;
constexpr int kIndexBreak = 0xC6;

constexpr u32 kShiftBits = kKbModLeftShift | kKbModRightShift;
constexpr u32 kAltBits = kKbModLeftAlt | kKbModRightAlt;
constexpr u32 kCtrlBits = kKbModLeftCtrl | kKbModRightCtrl;

bool queueEmpty() { return g_kb.read == g_kb.write; }
int queueNext(int i) { return (i + 1) % kKbQueueSize; }
void queueClear() { g_kb.read = g_kb.write = 0; }
int entryIndex(u32 entry) { return static_cast<int>(entry & 0xFF); }
u32 entryMods(u32 entry) { return entry >> 16; }

bool isShiftIndex(int index) { return index == kIndexLeftShift || index == kIndexRightShift; }

bool isKeypadDigit(int index) {
    return (index >= 0x47 && index <= 0x49) || (index >= 0x4B && index <= 0x4D) ||
           (index >= 0x4F && index <= 0x53);
}

bool isKeypadOperator(int index) {
    return index == 0x37 || index == 0x4A || index == 0x4E || index == 0x9C || index == 0xB5;
}

bool isLetter(int index) {
    return (index >= 0x10 && index <= 0x19) || (index >= 0x1E && index <= 0x26) ||
           (index >= 0x2C && index <= 0x32);
}

// No Shift becomes Left Shift; any Shift becomes none.
u32 invertShift(u32 mods) {
    return (mods & kShiftBits) ? (mods & ~kShiftBits) : (mods | kKbModLeftShift);
}

// Locks, prefix and layout stay. A key that is physically still down counts as newly pressed at
// its next make byte.
void clearState() {
    for (u8& d : g_kb.down) d = kKeyUp;
    g_kb.downCount = 0;
    queueClear();
}

// The lookup every layout ends in: keypad handling, the column chosen by
// the modifiers, and the oldest entry taken from the queue.
int commonLookup(u32 mods) {
    const int index = entryIndex(g_kb.queue[g_kb.read]);
    if (g_kb.numpadOff && (isKeypadOperator(index) || isKeypadDigit(index))) {
        g_kb.read = queueNext(g_kb.read);
        return -1;
    }
    // Num Lock swaps the two cells of a keypad digit: mods 0x2 becomes 0xA and picks kColShift,
    // while with Left Shift 0xA becomes 0x2 and picks kColPlain.
    if (isKeypadDigit(index) && (mods & kKbModNum) && !(mods & kAltBits)) mods = invertShift(mods);
    int column = kColPlain;
    // One column is chosen, so the order is the priority: Ctrl, Left Alt, Right Alt, Shift. Ctrl
    // with Shift reads the Ctrl cell.
    if (mods & kCtrlBits)
        column = kColCtrl;
    else if (mods & kKbModLeftAlt)
        column = kColLeftAlt;
    else if (mods & kKbModRightAlt)
        column = kColRightAlt;
    else if (mods & kShiftBits)
        column = kColShift;
    g_kb.read = queueNext(g_kb.read);
    return g_kb.table[index][column];
}

// Caps Lock inverts Shift on the letter keys only.
u32 capsOnLetters(u32 entry) {
    const u32 mods = entryMods(entry);
    if ((mods & kKbModCaps) && isLetter(entryIndex(entry))) return invertShift(mods);
    return mods;
}

// Caps Lock acts as Left Shift on every key.
u32 capsOnAllKeys(u32 entry) {
    const u32 mods = entryMods(entry);
    return (mods & kKbModCaps) ? (mods | kKbModLeftShift) : mods;
}

enum Accent { kNoAccent = -1, kGrave = 0, kAcute = 1, kCircumflex = 2, kDiaeresis = 3 };

// Capitals A, E, I, O, U with each accent; the small letter is 0x20 above.
constexpr int kAccented[4][5] = {
    {0xC0, 0xC8, 0xCC, 0xD2, 0xD9},
    {0xC1, 0xC9, 0xCD, 0xD3, 0xDA},
    {0xC2, 0xCA, 0xCE, 0xD4, 0xDB},
    {0xC4, 0xCB, 0xCF, 0xD6, 0xDC},
};

struct DeadKey {
    int layout;
    int index;
    bool shifted;
    Accent accent;
};

constexpr DeadKey kDeadKeys[] = {
    {kLayoutFrench, 0x1A, false, kCircumflex}, {kLayoutFrench, 0x1A, true, kDiaeresis},
    {kLayoutGerman, 0x0D, false, kAcute},      {kLayoutGerman, 0x0D, true, kGrave},
    {kLayoutGerman, 0x29, false, kCircumflex}, {kLayoutSpanish, 0x1A, false, kGrave},
    {kLayoutSpanish, 0x1A, true, kCircumflex}, {kLayoutSpanish, 0x28, false, kAcute},
    {kLayoutSpanish, 0x28, true, kDiaeresis},
};

Accent deadKeyAccent(int index, u32 mods) {
    // The modifiers come after the Caps rule, so on the French layout Caps Lock alone turns key
    // 0x1A from circumflex into diaeresis.
    const bool shifted = (mods & kShiftBits) != 0;
    for (const DeadKey& d : kDeadKeys)
        if (d.layout == g_kb.layout && d.index == index && d.shifted == shifted) return d.accent;
    return kNoAccent;
}

// Which vowel a key index is (0 A, 1 E, 2 I, 3 O, 4 U), or -1.
int vowelOf(int index) {
    const int a = g_kb.layout == kLayoutFrench ? 0x10 : 0x1E;
    if (index == a) return 0;
    switch (index) {
        case 0x12:
            return 1;
        case 0x17:
            return 2;
        case 0x18:
            return 3;
        case 0x16:
            return 4;
        default:
            return -1;
    }
}

// Dead-key composition for the oldest entry with its modifiers after the
// Caps rule. Returns true with the result when the entry was a dead key
// that waits or composed; false when the dead key stands alone (or the
// entry is no dead key) and the common lookup must translate it.
bool composeDeadKey(u32 mods, int* result) {
    const int index = entryIndex(g_kb.queue[g_kb.read]);
    const Accent accent = deadKeyAccent(index, mods);
    if (accent == kNoAccent) return false;
    int at = queueNext(g_kb.read);
    bool direct = true;
    // Shift presses are queued as entries of their own, so they are skipped to reach the key that
    // follows the dead key.
    while (at != g_kb.write && isShiftIndex(entryIndex(g_kb.queue[at]))) {
        at = queueNext(at);
        direct = false;
    }
    // The dead key stays in the queue, so each later kb_get_key starts over with it until another
    // key arrives.
    if (at == g_kb.write) {  // nothing but Shift after it yet: wait
        *result = -1;
        return true;
    }
    u32 nextMods = entryMods(g_kb.queue[at]);
    if (direct) nextMods &= ~kShiftBits;  // a capital needs Shift pressed after the dead key
    const int vowel = vowelOf(entryIndex(g_kb.queue[at]));
    // Nothing has been consumed yet: the common lookup takes the dead key alone, and the key after
    // it is left for a later call.
    if (vowel < 0) return false;
    g_kb.read = queueNext(at);
    // Acute with E gives 0xC9 for the capital and 0xC9 + 0x20 = 0xE9 for the small letter.
    const int capital = kAccented[accent][vowel];
    *result = (nextMods & kShiftBits) ? capital : capital + 0x20;
    return true;
}

int translateCapsLetters() { return commonLookup(capsOnLetters(g_kb.queue[g_kb.read])); }

int translateCapsLettersDead() {
    const u32 mods = capsOnLetters(g_kb.queue[g_kb.read]);
    int result;
    if (composeDeadKey(mods, &result)) return result;
    return commonLookup(mods);
}

int translateCapsAllDead() {
    const u32 mods = capsOnAllKeys(g_kb.queue[g_kb.read]);
    int result;
    if (composeDeadKey(mods, &result)) return result;
    return commonLookup(mods);
}

// By layout: English, French, German, Italian, Spanish.
constexpr TranslateFn kTranslators[kKeyLayoutCount] = {
    translateCapsLetters, translateCapsAllDead,     translateCapsAllDead,
    translateCapsLetters, translateCapsLettersDead,
};

// Waiting entries hold key indexes, not codes, so they come out in the new layout. The caller must
// have checked the number, as it indexes kTranslators.
void selectLayout(int layout) {
    g_kb.layout = layout;
    g_kb.translate = kTranslators[layout];
    keylayoutBuild(layout, g_kb.table);
}

}  // namespace

int kb_init() {
    if (g_kb.started) return -1;
    clearState();
    dinput_flush_keyboard();
    input_clear_repeat();
    // Later events only report presses of the lock keys, so their starting state must come from
    // the host; without a keyboard all start off.
    g_kb.locks = 0;
    if (host::Keyboard* k = host::keyboard()) {
        const u32 locks = k->lockState();
        if (locks & host::kLockNum) g_kb.locks |= kKbLockNum;
        if (locks & host::kLockCaps) g_kb.locks |= kKbLockCaps;
        if (locks & host::kLockScroll) g_kb.locks |= kKbLockScroll;
    }
    g_kb.prefix = 0;
    selectLayout(kLayoutEnglish);
    g_kb.lastKeyTime = host::ticks();
    g_kb.started = true;
    return 0;
}

void kb_exit() { g_kb.started = false; }

void kb_key_event(int byte) {
    byte &= 0xFF;
    recAddKeyEvent(byte);
    g_kb.lastKeyTime = host::ticks();
    if (byte == 0xE0) {
        g_kb.prefix = 0x80;
    } else {
        const bool make = (byte & 0x80) == 0;
        // E0 38 gives 0x38 + 0x80 = 0xB8, Right Alt; its release E0 B8 gives the same index, as
        // bit 7 only marks a break.
        const int index = (byte & 0x7F) + g_kb.prefix;
        const u8 state = !make ? kKeyUp : (g_kb.down[index] == kKeyUp ? kKeyPressed : kKeyHeld);
        bool queued;
        // Equal states mean either a repeat of a held key, which is queued, or a release of a key
        // already up, which is not.
        if (g_kb.down[index] == state) {
            queued = make;  // a further make of a held key
        } else {
            if (g_kb.down[index] == kKeyUp) ++g_kb.downCount;
            if (state == kKeyUp) --g_kb.downCount;
            g_kb.down[index] = state;
            queued = state != kKeyUp;
        }
        if (queued) {
            if (!g_kb.down[kIndexLeftCtrl] && !g_kb.down[kIndexRightCtrl]) {
                if (index == kIndexCapsLock) {
                    // Only the English layout switches Caps Lock off with its own key; in the
                    // others a Shift press does it below.
                    if (!(g_kb.locks & kKbLockCaps))
                        g_kb.locks |= kKbLockCaps;
                    else if (g_kb.layout == kLayoutEnglish)
                        g_kb.locks &= ~kKbLockCaps;
                }
                if (g_kb.layout != kLayoutEnglish && isShiftIndex(index))
                    g_kb.locks &= ~kKbLockCaps;
                if (index == kIndexNumLock) g_kb.locks ^= kKbLockNum;
                if (index == kIndexScrollLock) g_kb.locks ^= kKbLockScroll;
            }
            // Built after the table and locks are updated, so a Shift press already carries its
            // own bit. A press of 0x1E with only Left Shift held is queued as 0x8001E.
            u32 mods = 0;
            if (g_kb.locks & kKbLockCaps) mods |= kKbModCaps;
            if ((g_kb.locks & kKbLockNum) && !g_kb.ignoreNumLock) mods |= kKbModNum;
            if (g_kb.locks & kKbLockScroll) mods |= kKbModScroll;
            if (g_kb.down[kIndexLeftShift]) mods |= kKbModLeftShift;
            if (g_kb.down[kIndexRightShift]) mods |= kKbModRightShift;
            if (g_kb.down[kIndexLeftAlt]) mods |= kKbModLeftAlt;
            if (g_kb.down[kIndexRightAlt]) mods |= kKbModRightAlt;
            if (g_kb.down[kIndexLeftCtrl]) mods |= kKbModLeftCtrl;
            if (g_kb.down[kIndexRightCtrl]) mods |= kKbModRightCtrl;
            const int next = queueNext(g_kb.write);
            // One slot stays free, because equal positions mean empty. In a full queue the new key
            // is dropped, though the down table has it.
            if (next != g_kb.read) {
                g_kb.queue[g_kb.write] = static_cast<u32>(index) | (mods << 16);
                g_kb.write = next;
            }
        }
        g_kb.prefix = 0;
    }
    // Ctrl+Break (sent as its own extended key) clears everything.
    if (g_kb.down[kIndexBreak]) kb_clear();
}

int kb_get_key() {
    // A result of -1 does not prove the queue empty: a waiting dead key, a switched-off keypad key
    // or an empty cell gives it too.
    if (!g_kb.started || queueEmpty()) return -1;
    return g_kb.translate();
}

void kb_clear() {
    if (g_kb.started) clearState();
    dinput_flush_keyboard();
    input_clear_repeat();
}

void kb_wait_key() {
    // Marks held keys up, so a key already down ends the wait only if it repeats; the second clear
    // drops the key that ended it.
    kb_clear();
    while (g_kb.downCount == 0) {
        input_pump_messages();
        if (g_kb.downCount == 0) host::clock().sleep(1);
    }
    kb_clear();
}

void kb_disable() { g_kb.disabled = true; }
void kb_enable() { g_kb.disabled = false; }
int kb_is_disabled() { return g_kb.disabled ? 1 : 0; }
void kb_disable_numpad() { g_kb.numpadOff = true; }
void kb_ignore_num_lock() { g_kb.ignoreNumLock = true; }

void kb_set_layout(int layout) {
    if (layout < 0 || layout >= kKeyLayoutCount) return;
    selectLayout(layout);
}

int kb_get_layout() { return g_kb.layout; }

int kb_scan_code_of(int code) {
    if (code < 0) return -1;  // an empty cell is no key's code
    for (int row = 0; row < kKeyRows; ++row)
        for (int col = kColPlain; col <= kColCtrl; ++col)
            if (g_kb.table[row][col] == code) return row;
    return -1;
}

u32 kb_idle_time() {
    const u32 now = host::ticks();
    // If the tick counter reads less than the last key time, the subtraction would wrap, so a
    // fixed large value is returned.
    if (now < g_kb.lastKeyTime) return 0x7FFFFFFF;
    return now - g_kb.lastKeyTime;
}

const u8* kbKeyDownTable() { return g_kb.down; }
int kbKeysDown() { return g_kb.downCount; }
u8 kbLockState() { return g_kb.locks; }
const i16 (*kbKeyCodeTable())[6] { return g_kb.table; }

void kbReset() {
    g_kb = KbState{};
    // The fresh state has an all-zero table and no translator; building English makes
    // kb_scan_code_of usable before kb_init.
    selectLayout(kLayoutEnglish);
}
