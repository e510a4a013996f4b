/*
 * Checks how key bytes turn into key codes, first with bytes fed straight into the keyboard module
 * and then with scripted device keys that pass through the whole poll. The first group reads the
 * queue with kb_get_key and looks at the key table and lock state directly; the second takes
 * events from the poll, where repeats depend on the headless clock. Layout, locks, pending dead
 * keys and queue live in the module, so tests that run several cases have to clear the queue and
 * leave the locks as they found them. The last tests look at the table that translates device
 * codes before the layout is applied.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "input_fixture.h"
#include "krx/input/keylayout.h"
#include "support/reset_all.h"

namespace {

using inputtest::InputFixture;

// Key indexes are scan codes; keys sent with an 0xE0 prefix have bit 0x80 added.
constexpr u8 kLShift = 0x2A;
constexpr u8 kRShift = 0x36;
constexpr u8 kLCtrl = 0x1D;
constexpr u8 kLAlt = 0x38;
constexpr u8 kRAlt = 0xB8;  // sent after an 0xE0 prefix
constexpr u8 kCaps = 0x3A;
constexpr u8 kNum = 0x45;

// ---- the byte stream straight into the keyboard module ----

class KeyboardBytes : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_EQ(kb_init(), 0);
    }

    // Sends the bytes exactly as given, so prefixes and break bits are up to the caller.
    static void feed(std::initializer_list<int> bytes) {
        for (int b : bytes) kb_key_event(b);
    }
    // make then break of one key
    static void tap(int index) {
        // The prefix holds for one byte, so it is sent again before the break: index 0xC7 becomes
        // E0 47 E0 C7.
        if (index & 0x80) kb_key_event(0xE0);
        kb_key_event(index & 0x7F);
        if (index & 0x80) kb_key_event(0xE0);
        kb_key_event((index & 0x7F) | 0x80);
    }
    // Neither this nor up() sends a prefix, so they suit indexes below 0x80; right Alt has to go
    // through feed().
    static void down(int index) { kb_key_event(index); }
    static void up(int index) { kb_key_event(index | 0x80); }
    // Every code the queue gives, skipping -1 (modifier keys).
    static std::vector<int> keys() {
        std::vector<int> out;
        // -1 can mean a modifier as well as an empty queue, so the loop cannot stop at the first
        // one and instead reads a few more times than the queue has slots.
        for (int i = 0; i < kKbQueueSize + 4; ++i) {
            const int k = kb_get_key();
            if (k != -1) out.push_back(k);
        }
        return out;
    }
};

TEST_F(KeyboardBytes, HeldKeyQueuesEveryMakeButNotTheBreak) {
    down(0x1E);
    EXPECT_EQ(kbKeyDownTable()[0x1E], kKeyPressed);
    down(0x1E);
    EXPECT_EQ(kbKeyDownTable()[0x1E], kKeyHeld);
    down(0x1E);
    // Three makes without a break are still one key down, although each has queued a code.
    EXPECT_EQ(kbKeysDown(), 1);
    up(0x1E);
    EXPECT_EQ(kbKeyDownTable()[0x1E], kKeyUp);
    EXPECT_EQ(kbKeysDown(), 0);
    up(0x1E);  // a break of a key already up changes nothing
    EXPECT_EQ(kbKeysDown(), 0);
    EXPECT_EQ(keys(), (std::vector<int>{'a', 'a', 'a'}));
}

TEST_F(KeyboardBytes, ExtendedKeysUseTheirOwnIndex) {
    feed({0xE0, 0x48});  // grey Up
    EXPECT_EQ(kbKeyDownTable()[0xC8], kKeyPressed);
    EXPECT_EQ(kbKeyDownTable()[0x48], kKeyUp);
    feed({0x48});  // keypad 8: the prefix applied to one byte only
    EXPECT_EQ(kbKeyDownTable()[0x48], kKeyPressed);
    // With Num Lock off, both keys give the same code; just the table tells them apart.
    EXPECT_EQ(keys(), (std::vector<int>{0x148, 0x148}));
}

TEST_F(KeyboardBytes, EnglishCapsLockTogglesAndInvertsShiftOnLettersOnly) {
    tap(kCaps);
    // One toggle per stroke: the break in tap() must not switch the lock back.
    EXPECT_EQ(kbLockState() & kKbLockCaps, kKbLockCaps);
    tap(0x1E);
    down(kLShift);
    tap(0x1E);
    up(kLShift);
    // The 1 key keeps its plain character, since Caps Lock acts on letters alone in this layout.
    tap(0x02);
    EXPECT_EQ(keys(), (std::vector<int>{'A', 'a', '1'}));
    tap(kCaps);
    EXPECT_EQ(kbLockState() & kKbLockCaps, 0);
}

TEST_F(KeyboardBytes, OtherLayoutsKeepCapsUntilShiftAndShiftEveryKey) {
    kb_set_layout(kLayoutFrench);
    tap(kCaps);
    tap(kCaps);  // stays on
    EXPECT_EQ(kbLockState() & kKbLockCaps, kKbLockCaps);
    tap(0x02);  // the 1-key gives its Shift column
    tap(0x10);  // a
    EXPECT_EQ(keys(), (std::vector<int>{'1', 'A'}));
    down(kRShift);  // Shift turns Caps off
    up(kRShift);
    EXPECT_EQ(kbLockState() & kKbLockCaps, 0);
    tap(0x02);
    // The plain French 1 key gives '&', so the '1' above did come from the Shift column.
    EXPECT_EQ(keys(), (std::vector<int>{'&'}));
}

TEST_F(KeyboardBytes, LockKeysWithCtrlHeldDoNotToggle) {
    down(kLCtrl);
    tap(kCaps);
    tap(kNum);
    up(kLCtrl);
    EXPECT_EQ(kbLockState(), 0);
    // With Ctrl released the same key toggles again, and so does Scroll Lock at 0x46.
    tap(kNum);
    tap(0x46);
    EXPECT_EQ(kbLockState(), kKbLockNum | kKbLockScroll);
}

TEST_F(KeyboardBytes, NumLockAndTheKeypad) {
    tap(kNum);
    tap(0x47);
    // Shift turns Num Lock round for the keypad, so the same key goes from '7' to Home.
    down(kLShift);
    tap(0x47);
    up(kLShift);
    tap(0xC7);  // grey Home: never a digit
    EXPECT_EQ(keys(), (std::vector<int>{'7', 0x147, 0x147}));
    tap(kNum);
    tap(0x47);
    EXPECT_EQ(keys(), (std::vector<int>{0x147}));
    // The whole keypad goes quiet, including plus (0x4E) and the prefixed Enter (0x9C), while the
    // letter after them still comes through.
    kb_disable_numpad();
    tap(0x47);
    tap(0x4E);
    tap(0x9C);
    tap(0x1E);
    EXPECT_EQ(keys(), (std::vector<int>{'a'}));
    EXPECT_EQ(kbKeyDownTable()[0x47], kKeyUp);
}

TEST_F(KeyboardBytes, IgnoredNumLockLeavesTheKeypadOnItsNavigationCodes) {
    kb_ignore_num_lock();
    // The stroke would normally turn Num Lock on and make the next key an '8'; ignored, it leaves
    // the arrow code.
    tap(kNum);
    tap(0x48);
    EXPECT_EQ(keys(), (std::vector<int>{0x148}));
}

struct DeadCase {
    int layout;
    std::vector<std::vector<int>> strokes;  // each: modifier index or 0, then key index
    std::vector<int> expect;
};

TEST_F(KeyboardBytes, DeadKeysComposeAccentedVowels) {
    // A dead key followed by a letter it can accent gives one code. Otherwise the accent's own
    // code comes first and the key after it second, as with 0x88 and 'q'.
    const DeadCase cases[] = {
        {kLayoutFrench, {{0, 0x1A}, {0, 0x12}}, {0xEA}},        // ^ e
        {kLayoutFrench, {{0, 0x1A}, {kLShift, 0x12}}, {0xCA}},  // ^ Shift e
        {kLayoutFrench, {{kLShift, 0x1A}, {0, 0x10}}, {0xE4}},  // diaeresis a (A at 0x10)
        {kLayoutFrench, {{0, 0x1A}, {0, 0x1E}}, {0x88, 'q'}},   // 0x1E is q here
        {kLayoutFrench, {{0, 0x1A}, {0, 0x2D}}, {0x88, 'x'}},
        {kLayoutGerman, {{0, 0x0D}, {0, 0x12}}, {0xE9}},             // acute
        {kLayoutGerman, {{kLShift, 0x0D}, {0, 0x16}}, {0xF9}},       // grave
        {kLayoutGerman, {{0, 0x29}, {kRShift, 0x1E}}, {0xC2}},       // circumflex, capital
        {kLayoutGerman, {{kLShift, 0x29}, {0, 0x1E}}, {0xBA, 'a'}},  // not a dead key
        {kLayoutSpanish, {{0, 0x1A}, {0, 0x18}}, {0xF2}},
        {kLayoutSpanish, {{kLShift, 0x1A}, {0, 0x17}}, {0xEE}},
        {kLayoutSpanish, {{0, 0x28}, {0, 0x1E}}, {0xE1}},
        {kLayoutSpanish, {{kLShift, 0x28}, {0, 0x16}}, {0xFC}},
        {kLayoutSpanish, {{0, 0x28}, {0, 0x39}}, {0xA8, ' '}},
        {kLayoutItalian, {{0, 0x1A}, {0, 0x12}}, {0xE8, 'e'}},  // no dead keys
        {kLayoutEnglish, {{0, 0x1A}, {0, 0x12}}, {'[', 'e'}},
    };
    for (const DeadCase& c : cases) {
        // Drops whatever the case before left behind, since the cases share one module.
        kb_clear();
        kb_set_layout(c.layout);
        for (const auto& s : c.strokes) {
            // The modifier goes down before the key and up after it: Shift with 0x12 sends 2A 12
            // 92 AA.
            if (s[0]) down(s[0]);
            tap(s[1]);
            if (s[0]) up(s[0]);
        }
        EXPECT_EQ(keys(), c.expect) << "layout " << c.layout << " key " << c.strokes[0][1];
    }
}

TEST_F(KeyboardBytes, ADeadKeyWaitsForTheNextKey) {
    kb_set_layout(kLayoutFrench);
    tap(0x1A);
    // The dead key has been taken from the queue, but the reader gets nothing until the key after
    // it decides the code.
    EXPECT_EQ(kb_get_key(), -1);
    down(kLShift);  // only Shift after it: still waiting
    EXPECT_EQ(kb_get_key(), -1);
    EXPECT_EQ(kb_get_key(), -1);
    tap(0x12);
    up(kLShift);
    // Shift is already up when this is read, yet the letter is a capital: the modifier counts as
    // it was when the key was struck.
    EXPECT_EQ(kb_get_key(), 0xCA);
    EXPECT_EQ(kb_get_key(), -1);
}

TEST_F(KeyboardBytes, ADeadKeyLeavesTheShiftOfTheKeyAfterIt) {
    kb_set_layout(kLayoutFrench);
    down(kLShift);
    tap(0x1A);  // diaeresis
    tap(0x2D);  // Shift still held: X
    up(kLShift);
    // X takes no accent, so both codes come out, and the X still has the Shift that was held
    // across the two strokes.
    EXPECT_EQ(keys(), (std::vector<int>{0xA8, 'X'}));
}

TEST_F(KeyboardBytes, ControlAndAltColumns) {
    down(kLCtrl);
    tap(0x1E);
    up(kLCtrl);
    down(kLAlt);
    tap(0x10);
    tap(0x4C);
    tap(0x53);  // keypad Del with left Alt: nothing
    up(kLAlt);
    // Right Alt needs its prefix on both make and break. With it, keypad Del gives the code that
    // left Alt refused.
    feed({0xE0, kRAlt & 0x7F});
    tap(0x53);
    feed({0xE0, (kRAlt & 0x7F) | 0x80});
    EXPECT_EQ(keys(), (std::vector<int>{0x01, 0x110, kKeyAltKeypad5, 0x1A3}));
}

TEST_F(KeyboardBytes, FullQueueDropsTheNewKeyButKeepsTheTable) {
    // The queue holds one key less than its size, so this fills it exactly. Breaks take no place
    // in it.
    for (int i = 0; i < kKbQueueSize - 1; ++i) tap(0x1E);
    tap(0x30);
    EXPECT_EQ(kbKeyDownTable()[0x30], kKeyUp);
    // A key without room in the queue must still be marked as down, or the table would no longer
    // match the keyboard.
    down(0x30);
    EXPECT_EQ(kbKeyDownTable()[0x30], kKeyPressed);
    const auto got = keys();
    ASSERT_EQ(got.size(), static_cast<size_t>(kKbQueueSize - 1));
    EXPECT_EQ(got.back(), 'a');
}

TEST_F(KeyboardBytes, CtrlBreakClearsEverything) {
    down(kLCtrl);
    down(0x1E);
    // Ctrl and the letter have not been released, so it is the Break key that empties the table
    // and drops the queued 'a'.
    feed({0xE0, 0x46});  // Break
    EXPECT_EQ(kbKeysDown(), 0);
    EXPECT_EQ(kbKeyDownTable()[0x1E], kKeyUp);
    EXPECT_TRUE(keys().empty());
}

TEST_F(KeyboardBytes, StoppedModuleGivesNothing) {
    tap(0x1E);
    kb_exit();
    // The code queued before the stop is not handed out.
    EXPECT_EQ(kb_get_key(), -1);
    EXPECT_EQ(kb_init(), 0);
    EXPECT_EQ(kb_init(), -1);  // already started
}

TEST_F(KeyboardBytes, LayoutSelectionAndScanCodeLookup) {
    kb_set_layout(kLayoutGerman);
    EXPECT_EQ(kb_get_layout(), kLayoutGerman);
    // Layout numbers run from 0 to 4; others are ignored and the present layout stays.
    kb_set_layout(5);
    kb_set_layout(-1);
    EXPECT_EQ(kb_get_layout(), kLayoutGerman);
    // The lookup searches the present layout, so 'z' moves from 0x15 in German to 0x2C in English.
    EXPECT_EQ(kb_scan_code_of('z'), 0x15);
    kb_set_layout(kLayoutEnglish);
    EXPECT_EQ(kb_scan_code_of('z'), 0x2C);
    EXPECT_EQ(kb_scan_code_of(0x147), 0x47);  // keypad row before grey Home
    EXPECT_EQ(kb_scan_code_of(0x1A3), 0x53);
    EXPECT_EQ(kb_scan_code_of(0x7777), -1);
    EXPECT_EQ(kb_scan_code_of(-1), -1);
}

TEST_F(KeyboardBytes, IdleTimeCountsFromTheLastByte) {
    auto& clock = host::headless::devices().clock;
    clock.set(1000);
    kb_key_event(0x1E);
    clock.set(1250);
    // 1250 less the 1000 at which the byte arrived.
    EXPECT_EQ(kb_idle_time(), 250u);
    clock.set(10);  // wrapped below the stored time
    EXPECT_EQ(kb_idle_time(), 0x7FFFFFFFu);
}

TEST_F(KeyboardBytes, StartTakesTheHostLockState) {
    kb_exit();
    kbReset();
    // Set before the start, because kb_init reads the host's locks. No lock key is struck here, so
    // 'A' and '1' show that the state was taken over.
    host::headless::devices().input.keyboard.setLockState(host::kLockCaps | host::kLockNum);
    ASSERT_EQ(kb_init(), 0);
    EXPECT_EQ(kbLockState(), kKbLockCaps | kKbLockNum);
    tap(0x1E);
    tap(0x4F);
    EXPECT_EQ(keys(), (std::vector<int>{'A', '1'}));
}

// ---- whole path: scripted device keys through the poll, per layout ----

struct Stroke {
    u8 modifier;  // 0 for none
    u8 key;
};

// One group of strokes with the codes it should give; the text names the group in a failure
// message.
struct LayoutCase {
    const char* what;
    std::vector<Stroke> strokes;
    std::vector<int> expect;
};

// The test parameter is the layout number, so each layout is a test run of its own.
class LayoutPoll : public InputFixture, public testing::WithParamInterface<int> {
protected:
    std::vector<int> typeAll(const std::vector<Stroke>& strokes) {
        // Counted from the present clock, because the cases before have moved it on. From 0, two
        // strokes fall at 10 and 20, and the polling runs until 40.
        u32 t = dev->clock.now() + 10;
        for (const Stroke& s : strokes) {
            if (s.modifier)
                chord(t, s.modifier, s.key);
            else
                tap(t, s.key);
            t += 10;
        }
        return codes(t + 10);
    }
};

const std::vector<LayoutCase>& layoutCases(int layout) {
    // Indexed by layout number, so the groups must stay in the order English, French, German,
    // Italian, Spanish. A result can be shorter than its strokes: in the English keypad group,
    // left Alt with Del gives nothing, so six strokes expect five codes. Caps Lock is struck twice
    // where it appears, to leave it off.
    static const std::vector<LayoutCase> kCases[kKeyLayoutCount] = {
        {
            // English
            {"letters",
             {{0, 0x1E}, {kLShift, 0x1E}, {kLCtrl, 0x1E}, {kLAlt, 0x10}, {kRAlt, 0x10}},
             {'a', 'A', 0x01, 0x110, 0x110}},
            {"digits and signs",
             {{0, 0x02}, {kLShift, 0x03}, {0, 0x0C}, {kLShift, 0x29}, {0, 0x2B}},
             {'1', '@', '-', '~', '\\'}},
            {"control keys",
             {{0, 0x01}, {0, 0x0E}, {kLCtrl, 0x0E}, {0, 0x0F}, {0, 0x1C}, {kLCtrl, 0x1C}},
             {27, 8, 0x7F, 9, 13, 10}},
            {"function keys",
             {{0, 0x3B}, {kLShift, 0x3B}, {kLAlt, 0x44}, {kLCtrl, 0x44}, {0, 0x57}, {0, 0x58}},
             {0x13B, 0x154, 0x171, 0x167, 0x185, 0x186}},
            {"grey keys",
             {{0, 0xC8}, {kLShift, 0xC7}, {kLCtrl, 0xCB}, {0, 0xD3}, {0, 0x9C}, {0, 0xB5}},
             {0x148, 0x147, 0x173, 0x153, 13, '/'}},
            {"keypad",
             {{0, 0x47}, {kLShift, 0x47}, {kLAlt, 0x4C}, {kLAlt, 0x53}, {kRAlt, 0x53}, {0, 0x37}},
             {0x147, '7', kKeyAltKeypad5, 0x1A3, '*'}},
            {"modifiers alone give nothing",
             {{0, kLShift}, {0, kCaps}, {0, kCaps}, {0, 0x1E}},
             {'a'}},
        },
        {
            // French
            {"AZERTY letters",
             {{0, 0x10}, {0, 0x1E}, {0, 0x11}, {0, 0x2C}, {0, 0x27}, {kLAlt, 0x10}, {kLCtrl, 0x11}},
             {'a', 'q', 'z', 'w', 'm', 0x11E, 0x1A}},
            {"digit row",
             {{0, 0x02}, {kLShift, 0x02}, {0, 0x03}, {kRAlt, 0x03}, {kRAlt, 0x0B}, {kLShift, 0x0C}},
             {'&', '1', 0xE9, 0x98, '@', 0xB0}},
            {"signs",
             {{0, 0x32}, {0, 0x33}, {0, 0x35}, {kLShift, 0x35}, {0, 0x29}, {kLShift, 0x29}},
             {',', ';', '!', 0xA7, 0xB2}},
            // The device code 0x56 translates to 0, which has no code here.
            {"extra key", {{0, 0x56}, {0, 0x2B}}, {'*'}},
            {"dead key",
             {{0, 0x1A}, {0, 0x12}, {kLShift, 0x1A}, {0, 0x16}, {0, 0x1A}, {0, 0x39}},
             {0xEA, 0xFC, 0x88, ' '}},
        },
        {
            // German
            {"QWERTZ letters",
             {{0, 0x15}, {0, 0x2C}, {kLAlt, 0x15}, {kLCtrl, 0x2C}, {kRAlt, 0x10}, {kRAlt, 0x32}},
             {'z', 'y', 0x12C, 0x19, '@', 0xB5}},
            {"umlauts and signs",
             {{0, 0x1A}, {kLShift, 0x27}, {0, 0x28}, {0, 0x0C}, {0, 0x37}, {0, 0xB5}},
             {0xFC, 0xD6, 0xE4, 0xDF, 215, 0xF7}},
            {"keypad comma", {{kLShift, 0x53}, {kRAlt, 0x53}}, {',', 0x1A3}},
            {"dead keys",
             {{0, 0x0D},
              {0, 0x12},
              {kLShift, 0x0D},
              {0, 0x18},
              {0, 0x29},
              {kLShift, 0x17},
              {0, 0x0D},
              {0, 0x2E}},
             {0xE9, 0xF2, 0xCE, 0xB4, 'c'}},
        },
        {
            // Italian
            {"accented keys",
             {{0, 0x1A},
              {kLShift, 0x1A},
              {0, 0x27},
              {kLShift, 0x27},
              {0, 0x28},
              {0, 0x2B},
              {0, 0x0D}},
             {0xE8, 0xE9, 0xF2, 0xE7, 0xE0, 0xF9, 0xEC}},
            {"signs",
             {{kRAlt, 0x27}, {kRAlt, 0x28}, {0, 0x29}, {kLShift, 0x29}, {kLShift, 0x04}, {0, 0x35}},
             {'@', '#', '\\', '|', 0xA3, '-'}},
            {"letters unchanged", {{0, 0x15}, {0, 0x2C}, {kLCtrl, 0x10}}, {'y', 'z', 0x11}},
        },
        {
            // Spanish
            {"letters and signs",
             {{0, 0x27},
              {kLShift, 0x27},
              {0, 0x0D},
              {kLShift, 0x0D},
              {kRAlt, 0x02},
              {kRAlt, 0x03},
              {0, 0x2B}},
             {0xF1, 0xD1, 0xA1, 0xBF, '|', '@', 0xE7}},
            {"dead keys",
             {{0, 0x28},
              {0, 0x1E},
              {kLShift, 0x28},
              {0, 0x16},
              {0, 0x1A},
              {0, 0x18},
              {kLShift, 0x1A},
              {0, 0x12}},
             {0xE1, 0xFC, 0xF2, 0xEA}},
            {"dead key alone", {{0, 0x28}, {0, 0x2D}, {kRAlt, 0x29}}, {0xA8, 'x', '\\'}},
        },
    };
    // There is no range check; the test parameter has to stay below kKeyLayoutCount.
    return kCases[layout];
}

TEST_P(LayoutPoll, ScriptedKeysGiveTheLayoutsCodes) {
    const int layout = GetParam();
    // Chosen after input_init, so the scan table keeps the English form it was built with, and the
    // keys above are plain positions: 0x10 gives 'a' in French.
    kb_set_layout(layout);
    for (const LayoutCase& c : layoutCases(layout)) {
        kb_clear();
        EXPECT_EQ(typeAll(c.strokes), c.expect) << "layout " << layout << ": " << c.what;
        // A lock left on would change the codes of the next group.
        EXPECT_EQ(kbLockState(), 0) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, LayoutPoll, testing::Range(0, kKeyLayoutCount));

using KeyPoll = InputFixture;

TEST_F(KeyPoll, HeldKeyRepeatsAfter500msThenEvery80ms) {
    script().press(0, 0x1E);
    script().release(700, 0x1E);
    std::vector<u32> times;
    // Steps of 1 ms, since a coarser step would round the repeat times.
    for (const auto& s : run(1000, 1)) {
        EXPECT_EQ(s.code, 'a');
        times.push_back(s.time);
    }
    // The first repeat once more than 500 ms have passed, then each time
    // more than 80 ms have passed since the last.
    EXPECT_EQ(times, (std::vector<u32>{0, 501, 582, 663}));
    EXPECT_EQ(kbKeyDownTable()[0x1E], kKeyUp);
}

TEST_F(KeyPoll, RepeatTimingsCanBeChangedAndExtendedKeysRepeatToo) {
    input_set_repeat_delay(100);
    input_set_repeat_rate(50);
    script().press(0, 0xC8);
    script().release(230, 0xC8);
    std::vector<u32> times;
    for (const auto& s : run(400, 1)) {
        EXPECT_EQ(s.code, 0x148);
        times.push_back(s.time);
    }
    // The same rule with 100 and 50: 101, then 51 more each time. The next, 254, falls after the
    // release at 230.
    EXPECT_EQ(times, (std::vector<u32>{0, 101, 152, 203}));
    EXPECT_EQ(kbKeyDownTable()[0xC8], kKeyUp);
}

// The wait drops what came before it, pumps the messages until a key is
// down and clears again, so the key that ended it is not handed out.
TEST_F(KeyPoll, WaitingForAKeyEndsWhenOneIsDownAndLeavesNothingBehind) {
    tap(0, 0x1E);  // before the wait: dropped
    script().press(50, 0x30);
    script().release(90, 0x30);
    // The wait itself moves the clock on to the press at 50; the test does not advance it.
    kb_wait_key();
    EXPECT_EQ(dev->clock.now(), 50u);
    EXPECT_EQ(kb_get_key(), -1);
    // The release at 90 has not come yet, so the key is up because the wait cleared the table.
    EXPECT_EQ(kbKeyDownTable()[0x30], kKeyUp);
    EXPECT_EQ(kbKeyDownTable()[0x1E], kKeyUp);
}

TEST_F(KeyPoll, CapsAndNumLockThroughThePoll) {
    tap(10, kCaps);
    tap(20, 0x1E);
    tap(30, kNum);
    tap(40, 0x4F);
    chord(50, kLShift, 0x4F);
    // Num Lock makes the keypad key a '1', and Shift turns it back to End.
    EXPECT_EQ(codes(100), (std::vector<int>{'A', '1', 0x14F}));
}

TEST_F(KeyPoll, ScanTableFollowsTheLayoutAtStartOrReset) {
    // Built at start for the layout then in force (English): positions map
    // to themselves, so a French layout chosen later reads AZERTY positions.
    kb_set_layout(kLayoutFrench);
    // Position 16 is key 0x10. Changing the layout does not rebuild the table.
    EXPECT_EQ(inputScanTable()[16], 16);
    tap(10, 0x10);
    EXPECT_EQ(codes(30), (std::vector<int>{'a'}));
    input_reset();
    // The rebuilt table sends 16 to 30, which is 0x1E, the key the French layout reads as 'q'. The
    // same device key gave 'a' before.
    EXPECT_EQ(inputScanTable()[16], 30);
    tap(dev->clock.now() + 10, 0x10);
    EXPECT_EQ(codes(dev->clock.now() + 30), (std::vector<int>{'q'}));
}

class ScanTable : public testsupport::ModuleTest {};

TEST_F(ScanTable, LayoutRowsAndFixedEntries) {
    struct Row {
        // The index into the table; the row beside it has one expected entry per layout, in layout
        // order.
        int code;
        int expect[kKeyLayoutCount];
    } rows[] = {
        {12, {12, 7, 53, 53, 53}},
        {13, {13, 13, 11, 11, 11}},
        {16, {16, 30, 16, 16, 16}},
        {21, {21, 21, 44, 21, 21}},
        {26, {26, 6, 9, 26, 26}},
        {40, {40, 5, 13, 12, 12}},
        {41, {41, 3, 27, 0, 0}},
        {43, {43, 9, 12, 41, 41}},
        {53, {53, 52, 8, 8, 8}},
        {1, {1, 1, 1, 1, 1}},
        {14, {14, 14, 14, 14, 14}},
        {83, {83, 83, 83, 83, 83}},
        {84, {0, 0, 0, 0, 0}},
        {86, {0, 0, 0, 0, 0}},
        {100, {255, 255, 255, 255, 255}},
        {151, {255, 255, 255, 255, 255}},
        {183, {84, 84, 84, 84, 84}},
        {197, {0, 0, 0, 0, 0}},
        {211, {211, 211, 211, 211, 211}},
        {221, {255, 255, 255, 255, 255}},
        {222, {0, 0, 0, 0, 0}},
    };
    for (int layout = 0; layout < kKeyLayoutCount; ++layout) {
        // Builds into the one shared table, so a layout has to be checked before the next is
        // built.
        input_build_scan_table(layout);
        for (const Row& r : rows)
            EXPECT_EQ(inputScanTable()[r.code], r.expect[layout]) << layout << ":" << r.code;
    }
}

}  // namespace
