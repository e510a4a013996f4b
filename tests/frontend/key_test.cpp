// The key-function table, the key lists and their stack, and the
// dispatcher on the fake clock: held keys act at once and then every
// 100 ms, a released rotation decays at every step, Shift picks the SHIFT
// list, joystick buttons, typed keys, the exit-mission callback and the
// script key call.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/hooks.h"
#include "frontend/joystick.h"
#include "frontend/key.h"
#include "frontend/keybind.h"
#include "frontend/submenu.h"
#include "frontend_fixture.h"
#include "krx/input/keyboard.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "station/scriptkey.h"
#include "toolkit/controls.h"

namespace fronttest {
namespace {

// Scan codes, the numbers by which press() and release() name a key and by which the DIRECT and
// SHIFT lists are indexed. The binding calls below reuse them, so a value changed here changes
// which entry a test overwrites.
constexpr int kKeypad8 = 72, kKeypad5 = 76, kLeftShift = 42, kRightShift = 54;
constexpr int kLeftCtrl = 29, kRightCtrl = 0x9D, kKeyA = 30, kKeyB = 48;

// Each test starts with the function table filled, the key lists reset, a player ship of the class
// written in SetUp(), recorded fire and the clock at 1000. No keys are bound until a test calls
// defaults(), so a test can also start from bare lists.
class KeyTest : public FrontendTest {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
        writeClass(shipClass("Keyboard",
                             "Resource: Zeltors:actZeltors:useZeltors:default:default:1000:100:on\n"
                             "Resource: Photons:actPhotons:usePhotons:default:default:1000:100:on\n"
                             "Primary: 100:Zeltors\n"
                             "Primary: 100:Photons\n"
                             "PrimaryName: Zeltors\n"
                             "SecondaryName: Photons\n"));
        keyInitFunctionTable();
        keyReset();
        ship = playerShip();
        ASSERT_NE(ship, nullptr);
        // Cleared last among the setup calls that might log, so that a test compares
        // submenuCalls() with the submenus it opened itself.
        submenuCalls().clear();
        recordFire();
        at(1000);
    }
    // The built-in bindings of the English layout (no binding file yet).
    void defaults() { keyLoadBindings(); }
    // Dispatch at a time with the typed key.
    void step(u32 time, int typed = -1) {
        // The clock moves first because keyDispatch() takes no time argument and judges by the
        // fake clock whether a held key is due. A typed value of -1 means that no key was typed in
        // this pass.
        at(time);
        keyDispatch(typed);
    }

    ShipRecord* ship = nullptr;
};

// An act is spotted from outside by the change it makes to axis 0. A step rarely falls exactly on
// the 100 ms mark, so the test bounds the gap instead of fixing it: with steps of 33 ms the first
// one at or past 100 comes at 132.
TEST_F(KeyTest, AHeldKeyActsAtOnceThenEvery100MsAtAnyStepRate) {
    for (int rate : {1, 10, 33, 250}) {
        defaults();  // keypad 8: turn axis 0 up by 1 (MaxAngularAcceleration)
        ship->angularVelocity[0] = 0.0f;
        // A start 1000 ms later lets the beat of the previous rate run out, so the first press of
        // this round is due at once.
        const u32 start = now() + 1000;
        at(start);
        press(kKeypad8);
        std::vector<u32> acts;
        // The velocity was set to 0 above, so the first turning step, from 0 to 1, already counts
        // as a change and gives the act at offset 0.
        float seen = 0.0f;
        for (u32 t = start; t < start + 1000; t += static_cast<u32>(rate)) {
            step(t);
            if (ship->angularVelocity[0] != seen) acts.push_back(t - start);
            seen = ship->angularVelocity[0];
        }
        // Without the release the key would still be down in the next round, and its first act
        // would not come from a new press.
        release(kKeypad8);
        ASSERT_FALSE(acts.empty()) << rate;
        EXPECT_EQ(acts[0], 0u) << "at once, step " << rate;
        for (size_t i = 1; i < acts.size(); ++i) {
            const u32 gap = acts[i] - acts[i - 1];
            EXPECT_GE(gap, 100u) << "step " << rate;
            // An act can be late by less than one step. For 250 ms steps the gap is 250, under the
            // limit of 350; for 1 ms steps the limits leave exactly 100.
            EXPECT_LT(gap, 100u + static_cast<u32>(rate)) << "step " << rate;
        }
        // With 1 ms steps the acts fall at 0, 100, 200 and so on up to 900, ten in the 1000 ms
        // window. Coarser steps give fewer, so the count is checked for this rate alone.
        if (rate == 1) {
            EXPECT_EQ(acts.size(), 10u);
        }
    }
}

// Decay shares the repeat time of the held keys. The act at 200 sets the next due time to 300, so
// the release at 210 changes nothing until then; afterwards no key is down and the steps at 301
// and 302 each take off 1.
TEST_F(KeyTest, AReleasedRotationDecaysAtEveryStep) {
    defaults();
    struct Step {
        u32 time;  // from the press
        int key;   // pressed (> 0) or released (< 0) before the step; 0 none
        float rate;
        const char* what;
    };
    const Step steps[] = {
        {0, kKeypad8, 1.0f, "pressed: one turning step at once"},
        {99, 0, 1.0f, "not due yet"},
        {100, 0, 2.0f, "the repeat"},
        {200, 0, 3.0f, "and again"},
        {210, -kKeypad8, 3.0f, "released, the repeat time not reached: no decay"},
        {300, 0, 2.0f, "due: one step of decay"},
        {301, 0, 1.0f, "no key down: every step is due"},
        {302, 0, 0.0f, "down to 0"},
        {303, 0, 0.0f, "0 stays"},
    };
    const u32 start = now() + 1000;
    for (const Step& s : steps) {
        // The clock is set before the key changes, so the press or release and the dispatch after
        // it happen at the same moment. That is why step() is not used here.
        at(start + s.time);
        if (s.key > 0) press(s.key);
        if (s.key < 0) release(-s.key);
        keyDispatch(-1);
        EXPECT_FLOAT_EQ(ship->angularVelocity[0], s.rate) << s.what;
    }
}

// Every axis loses its own step, and a value smaller than that step becomes 0 without changing
// sign. In the first row 5 - 1 = 4, -5 + 2 = -3 and 5 - 3 = 2; in the second, -1.5 is within the
// step of 2 and ends at 0.
TEST_F(KeyTest, DecayAsATable) {
    defaults();
    struct Case {
        int steering;    // joystick steering on
        float rates[3];  // before
        float after[3];  // MaxAngularAcceleration 1, 2, 3
        const char* what;
    } cases[] = {
        {0, {5, -5, 5}, {4, -3, 2}, "every axis toward 0 by its step"},
        {0, {0.5f, -1.5f, -2.9f}, {0, 0, 0}, "less than a step: 0 at once, from either sign"},
        {1, {5, 5, 5}, {5, 5, 2}, "steering sets axes 0 and 1 itself"},
    };
    // Static so that the hook below can read it without a capture: only a lambda that captures
    // nothing converts to a plain function pointer.
    static int steering = 0;
    // The table is handed over by address, so it has static storage and stays valid after the test
    // body returns. Only joystickEnabled varies; the other hooks give fixed answers or do nothing.
    static constexpr FrontendGameHooks kHooks = {.inSpace = [] { return 1; },
                                                 .enterSpace = [] {},
                                                 .leaveSpace = [] {},
                                                 .quit = [] {},
                                                 .joystickEnabled = [] { return steering; },
                                                 .pause = [](int) {},
                                                 .closeSpaceView = [] {},
                                                 .toggleJoystick = [](int) {},
                                                 .savedGameLoadable = [](int) { return 1; }};
    frontendSetGameHooks(&kHooks);
    for (const Case& c : cases) {
        steering = c.steering;
        std::memcpy(ship->angularVelocity, c.rates, sizeof c.rates);
        // One dispatch per row, 200 ms on and therefore past the 100 ms beat, takes exactly one
        // decay step from the rates copied in above.
        step(now() + 200);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(ship->angularVelocity[axis], c.after[axis])
                << c.what << ", axis " << axis;
    }
}

// While either Shift is down, the dispatcher looks in the SHIFT list alone. Keypad 5 shows it:
// DIRECT has the full stop there and SHIFT has nothing, so with Shift the velocity of 10 on axis 2
// survives.
TEST_F(KeyTest, ShiftPicksTheShiftListWithNoFallBack) {
    defaults();
    // Checked first so that a ship with its impulse off ends the test here, and not as velocity
    // mismatches in the table.
    ASSERT_TRUE(resourceIsOn(ship->impulse));
    struct Case {
        std::vector<int> held;
        float velocity[3];  // after, from (0, 0, 10)
        float turn;         // axis 0
        const char* what;
    } cases[] = {
        {{kKeypad8}, {0, 0, 10}, 1, "keypad 8: DIRECT, turn"},
        {{kLeftShift, kKeypad8}, {0, 4, 10}, 0, "Shift keypad 8: SHIFT, thrust on axis 1"},
        {{kRightShift, kKeypad8}, {0, 4, 10}, 0, "either Shift"},
        {{kLeftShift, kKeypad5}, {0, 0, 10}, 0, "Shift keypad 5: unbound in SHIFT, no stop"},
        {{kKeypad5}, {0, 0, 0}, 0, "keypad 5: full stop"},
    };
    for (const Case& c : cases) {
        for (float& v : ship->velocity) v = 0.0f;
        // The 10 on axis 2 makes a full stop visible. Starting from rest, a stop and no action at
        // all would look the same.
        ship->velocity[2] = 10.0f;
        ship->angularVelocity[0] = 0.0f;
        at(now() + 500);
        // All keys of the row go down before the single dispatch, so that one pass sees the
        // combination. They are released right after it, or a Shift from one row would change the
        // list used in the next.
        for (int key : c.held) press(key);
        keyDispatch(-1);
        for (int key : c.held) release(key);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(ship->velocity[axis], c.velocity[axis]) << c.what << ", axis " << axis;
        EXPECT_FLOAT_EQ(ship->angularVelocity[0], c.turn) << c.what;
    }
}

// The two Ctrl keys have different scan codes, 29 and 0x9D, but must produce the same shot. The
// mask is compared whole, so a change of weapon or of direction fails too.
TEST_F(KeyTest, RightCtrlFiresLikeLeftCtrl) {
    defaults();
    for (int key : {kLeftCtrl, kRightCtrl}) {
        fireCalls().clear();
        at(now() + 500);
        press(key);
        keyDispatch(-1);
        release(key);
        // An assertion that stops the test, because the next line reads element 0 and needs it to
        // exist.
        ASSERT_EQ(fireCalls().size(), 1u) << key;
        EXPECT_EQ(fireCalls()[0].mask, kFireSecondary | kFireForward) << key;
    }
}

// The typed code of a key is dropped when its held binding exists, even in a pass where that
// binding is not due. Otherwise the keyboard's own repeat would slip an action in between two
// beats.
TEST_F(KeyTest, AHeldBoundKeyIsNotAlsoTyped) {
    defaults();
    // 'a' is held and bound in DIRECT (full stop); typed it would open the
    // alert submenu. 'b' is bound only as a typed key.
    keyInstall(keyDirectList(), kKeyA, 15);
    // A velocity other than 0 makes the full stop of the held binding visible; it is set again
    // after the first pass so that the second can be judged separately.
    ship->velocity[2] = 10.0f;
    at(now() + 500);
    press(kKeyA);
    keyDispatch('a');
    EXPECT_FLOAT_EQ(ship->velocity[2], 0.0f) << "the held binding acted";
    ship->velocity[2] = 10.0f;
    step(now() + 50, 'a');  // the keyboard repeats the typed key
    EXPECT_FLOAT_EQ(ship->velocity[2], 10.0f) << "not due";
    // The B key is down as well but has no DIRECT binding, so its typed code goes through. It acts
    // 60 ms after the held key did, which shows that typed keys do not wait for the 100 ms beat.
    press(kKeyB);
    step(now() + 10, 'b');
    release(kKeyA);
    release(kKeyB);
    EXPECT_EQ(submenuCalls(), (std::vector<std::string>{"keyStationsSubmenu()"}))
        << "only 'b' acted as a typed key";
}

// Freeing the lists leaves the stack empty, and the dispatcher then does nothing with the ship or
// the typed key. Had it run the decay, axis 2 would have gone from 9 to 6.
TEST_F(KeyTest, WithAnEmptyStackNothingIsTypedAndNothingDecays) {
    defaults();
    keyFreeLists();
    ship->angularVelocity[2] = 9.0f;
    step(now() + 500, 'b');
    EXPECT_TRUE(submenuCalls().empty());
    EXPECT_FLOAT_EQ(ship->angularVelocity[2], 9.0f);
}

// The two calls take opposite arguments for the same state: suspend 1 and enable 0 both stop
// dispatching. The rows run in order on one shared flag, and the last leaves dispatching on while
// the keyboard is still disabled.
TEST_F(KeyTest, SuspendAndEnableShareOneFlag) {
    defaults();
    // High enough for the two rows that dispatch: 9 goes to 6 and then to 3. At 0 the decay would
    // no longer show.
    ship->angularVelocity[2] = 9.0f;
    struct Case {
        void (*call)(int);
        int argument;
        int dispatching;
    } cases[] = {
        {keySuspendDispatch, 1, 0},
        {keyEnableDispatch, 1, 1},
        {keyEnableDispatch, 0, 0},
        {keySuspendDispatch, 0, 1},
    };
    for (const Case& c : cases) {
        c.call(c.argument);
        const float before = ship->angularVelocity[2];
        step(now() + 500);
        EXPECT_EQ(keyDispatchEnabled(), c.dispatching);
        // The flag alone is not enough proof; the velocity must change exactly in the rows where
        // dispatching is on.
        EXPECT_EQ(ship->angularVelocity[2] != before, c.dispatching == 1);
    }
    // Only keyEnableDispatch switches the keyboard itself back on.
    EXPECT_EQ(kb_is_disabled(), 1);
}

// A button has two numbers: control 256 for its held state, looked up in DIRECT, and code 529 for
// its typed form, looked up in the ASCII list on the stack. The test follows both and checks that
// one press does not act twice.
TEST_F(KeyTest, JoystickButtonsAreHeldKeysOfTheDirectList) {
    defaults();  // button 1 (control 256): fire primary
    dev->joysticks.plug(0);
    joystickInit();
    // Bit 0 is button 1. The new state reaches isControlDown() through pollControls(), so each
    // change of buttons is followed by a poll.
    dev->joysticks.setButtons(dev->clock.now(), 0, 0x1);
    pollControls();
    ASSERT_EQ(isControlDown(256), 1);
    // Three passes at +500, +0 and +1 ms fire three times, since with no keyboard key down even a
    // pass at the same millisecond is due.
    step(now() + 500);
    step(now());
    step(now() + 1);
    EXPECT_EQ(fireCalls().size(), 3u) << "no keyboard key down: every step";
    fireCalls().clear();
    press(kKeyB);  // a keyboard key sets the beat
    // Now the button follows the beat: the pass at +500 fires, the one 10 ms later does not, and
    // the one after 90 more, 100 in all, fires again.
    step(now() + 500);
    step(now() + 10);
    step(now() + 90);
    release(kKeyB);
    EXPECT_EQ(fireCalls().size(), 2u) << "the keyboard's 100 ms beat";
    // The control code of a held button served the typed key: the ASCII
    // binding of 529 is not called.
    fireCalls().clear();
    keyInstall(keyStackTop(), 529, 45);
    step(now() + 500, 529);
    EXPECT_EQ(fireCalls().size(), 1u);
    EXPECT_TRUE(submenuCalls().empty());
    // With the button up its held binding no longer serves code 529, so the same typed code now
    // reaches the ASCII binding.
    dev->joysticks.setButtons(dev->clock.now(), 0, 0);
    pollControls();
    step(now() + 500, 529);
    EXPECT_EQ(submenuCalls(), (std::vector<std::string>{"keyStationsSubmenu()"}));
}

// With buttons 1 and 2 held, the pass on which button 1's own code
// arrives fires both weapons: every held button acts before the typed code
// counts as served.
TEST_F(KeyTest, TwoHeldButtonsBothFireWhenTheFirstOnesCodeArrives) {
    defaults();  // button 1: fire primary; button 2: fire secondary
    // Both typed codes get a submenu function, so a code that was not counted as served would
    // leave a trace in submenuCalls().
    keyInstall(keyStackTop(), 529, 45);
    keyInstall(keyStackTop(), 530, 45);
    dev->joysticks.plug(0);
    joystickInit();
    dev->joysticks.setButtons(dev->clock.now(), 0, 0x3);
    pollControls();
    ASSERT_EQ(isControlDown(256), 1);
    ASSERT_EQ(isControlDown(257), 1);
    // Either button's code and no code at all must give the same two shots, so the result does not
    // depend on which code arrives.
    for (const int typed : {529, 530, -1}) {
        fireCalls().clear();
        step(now() + 500, typed);
        ASSERT_EQ(fireCalls().size(), 2u) << typed;
        // The mask also carries the direction. Only its two low bits tell the weapons apart, 1 for
        // primary and 2 for secondary.
        EXPECT_EQ(fireCalls()[0].mask & 3, 1) << "primary first: " << typed;
        EXPECT_EQ(fireCalls()[1].mask & 3, 2) << "then secondary: " << typed;
        EXPECT_TRUE(submenuCalls().empty()) << "the typed code was served: " << typed;
    }
}

// A push fills in the new list's unbound joystick buttons from the list below it, so the buttons
// keep working when a menu puts its own list on top. Bindings that the new list already has win,
// and the hat code 533 is left out.
TEST_F(KeyTest, TheStackCarriesJoystickButtonsAndRefusesAnEleventhList) {
    keyReset();
    KeyList* bridge = keyStackTop();
    keyInstall(bridge, 529, 20);
    keyInstall(bridge, 530, 19);
    keyInstall(bridge, 533, 121);  // the hat
    // Full size, because the inherited codes lie at 529 and above and need entries of their own.
    KeyList* own = keyAllocList(kAsciiListSize);
    keyInstall(own, 529, 44);
    ASSERT_TRUE(keyStackPush(own));
    EXPECT_EQ(own->entries[529], 44) << "its own binding stays";
    EXPECT_EQ(own->entries[530], 19) << "button 2 inherited";
    EXPECT_EQ(own->entries[533], -1) << "the hat is not";
    // The two lists already pushed make depth 2, so the loop starts at 3 and fills the stack to
    // its limit. Lists of 10 entries have no place for the button codes, and pushing them must
    // still succeed.
    for (int depth = 3; depth <= kKeyStackMax; ++depth) ASSERT_TRUE(keyStackPush(keyAllocList(10)));
    KeyList* top = keyStackTop();
    KeyList* eleventh = keyAllocList(kAsciiListSize);
    debugLog().clear();
    EXPECT_FALSE(keyStackPush(eleventh));
    EXPECT_EQ(debugLog(), "KeyStack overflow!!!!!!!!!!!!!!!!!!!\n");
    EXPECT_EQ(keyStackTop(), top);
    EXPECT_EQ(keyStackDepth(), kKeyStackMax);
    // A refused push does not take ownership, so the caller frees the list. Lists that were pushed
    // are freed as they are popped.
    keyFreeList(eleventh);  // still the caller's
    while (keyStackDepth() > 0) keyFreeList(keyStackPop());
    debugLog().clear();
    EXPECT_EQ(keyStackPop(), nullptr);
    EXPECT_EQ(debugLog(), "KeyStack underflow!!!!!!!!!!!!!!!!!\n");
}

// The rows build on each other: the second finds key 65 bound by the first. The lists accept codes
// from 0 to one below their size, so 541 and 268 are the first values refused. Function -1 is
// valid and unbinds the key without a message.
TEST_F(KeyTest, InstallChecksEveryKeyCodeAndRecords) {
    keyReset();
    KeyList* ascii = keyStackTop();
    KeyList* scan = keyAllocList(kScanListSize);
    struct Case {
        KeyList* list;
        int code, function;
        const char* log;
    } cases[] = {
        {ascii, 65, 22, ""},
        {ascii, 65, 44, "Key already installed 65 (A), overwriting.\n"},
        {ascii, -1, 22, "Key code -1 outside its key list, not installed.\n"},
        {ascii, 541, 22, "Key code 541 outside its key list, not installed.\n"},
        {scan, 268, 22, "Key code 268 outside its key list, not installed.\n"},
        {nullptr, 1, 22, "Key code 1 outside its key list, not installed.\n"},
        {ascii, 66, 161, "Key function 161 does not exist, key 66 not installed.\n"},
        {ascii, 66, -2, "Key function -2 does not exist, key 66 not installed.\n"},
        {ascii, 66, -1, ""},
    };
    // Started before the first row, so the record covers the whole table. Refused installs leave
    // no entry, while the overwrite of 65 and the unbinding of 66 do.
    keyRecordInstalls();
    for (const Case& c : cases) {
        debugLog().clear();
        keyInstall(c.list, c.code, c.function);
        EXPECT_EQ(debugLog(), c.log) << c.code << " " << c.function;
    }
    EXPECT_EQ(ascii->entries[65], 44);
    EXPECT_EQ(ascii->entries[66], -1);
    EXPECT_EQ(keyInstallRecord(), (std::vector<int>{65, 65, 66})) << "what was bound";
    // Stopping keeps what was recorded and adds nothing more: key 67 is bound, and the size stays
    // at 3.
    keyStopRecording();
    keyInstall(ascii, 67, 22);
    EXPECT_EQ(keyInstallRecord().size(), 3u);
    keyFreeList(scan);
}

// The result tells three cases apart: -1 for the unbound value, 0 for an empty slot or a number
// outside the table, 1 for a function that ran.
TEST_F(KeyTest, CallFunctionAsATable) {
    struct Case {
        int function, result;
    } cases[] = {{-1, -1}, {23, 0}, {37, 0}, {52, 0}, {161, 0}, {-2, 0}, {1000, 0}, {45, 1}};
    for (const Case& c : cases) EXPECT_EQ(keyCallFunction(c.function), c.result) << c.function;
    // A file may bind a key to an empty slot: each use says so.
    defaults();
    keyInstall(keyDirectList(), kKeyB, 23);
    debugLog().clear();
    press(kKeyB);
    // Two passes 100 ms apart are both due, so the message appears twice. It names the key by its
    // scan code, 48, and not by the function number 23.
    step(now() + 500);
    step(now() + 100);
    release(kKeyB);
    EXPECT_EQ(debugLog(), "Call to unassigned function 48(0)\nCall to unassigned function 48(0)\n");
}

// The death callback reaches the key code for any ship, so it must compare the ship with the one
// whose resource the open submenu adjusts. Only a match closes the submenu and clears the script
// keys.
TEST_F(KeyTest, TheDeathOfTheSubmenusShipClosesIt) {
    keySubmenuStart("Hail");
    givePanel(ship);
    keyShieldsSubmenu();  // it adjusts the shields
    ASSERT_EQ(keySubmenuResource(), ship->shields);
    submenuCalls().clear();
    ShipRecord* other = shipAlloc();
    shipCallDiedCallbacks(other);
    EXPECT_TRUE(submenuCalls().empty()) << "another ship";
    EXPECT_STREQ(keyScriptTitle(), "Hail") << "the script keys stay";
    shipCallDiedCallbacks(ship);
    EXPECT_EQ(submenuCalls(), std::vector<std::string>{"keyResetSubmenu()"});
    EXPECT_EQ(keyScriptTitle(), nullptr) << "the script keys are cleared";
}

TEST_F(KeyTest, TheExitHookIsRegisteredOnce) {
    // Counts how often the hook stands in the list, since looking for a first match would not
    // notice a second registration.
    auto registered = [] {
        int n = 0;
        for (int i = 0; i < intlibExitHookCount(); ++i) n += intlibExitHook(i) == keyProgramExited;
        return n;
    };
    keyReset();
    defaults();
    keyReset();
    keyReset();
    EXPECT_EQ(registered(), 1);
    keyShutdown();
    EXPECT_EQ(registered(), 0);
}

// The callback names a procedure inside a program, so it must be forgotten when that program ends.
// intlibProgramExited() runs the exit hooks, after which no callback is reported and a second exit
// adds no trace.
TEST_F(KeyTest, ExitMissionRunsTheCallbackUntilItsProgramEnds) {
    ScriptProgram* program = script(R"(
.proc leave()
    push "leave"
    keytrace
.end
.main
.end
)");
    ASSERT_NE(program, nullptr);
    keySetExitMissionCallback(program, static_cast<u32>(interpretFindProc(program, "leave")));
    keyExitMission();
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:leave"}));
    intlibProgramExited(program);
    EXPECT_FALSE(keyExitMissionCallback(nullptr, nullptr));
    keyExitMission();  // the message box (no window system here: it returns)
    EXPECT_EQ(traces().size(), 1u);
}

// The tag decides how the argument is handed over: strings come from the text and ignore the
// value, floats and integers come from the value. An unknown tag, 0x1234 or 4660, is logged and
// passed as an integer.
TEST_F(KeyTest, AScriptKeyPassesOneArgumentOfItsTag) {
    ScriptProgram* program = script(R"(
.proc chosen(value)
    get value
    keytrace
.end
.main
.end
)");
    ASSERT_NE(program, nullptr);
    const u32 procedure = static_cast<u32>(interpretFindProc(program, "chosen"));
    float half = 0.5f;
    u32 halfBits = 0;
    // The value field is an unsigned integer, so the float travels as its bit pattern. A plain
    // conversion would turn 0.5 into 0.
    std::memcpy(&halfBits, &half, sizeof halfBits);
    struct Case {
        u16 tag;
        u32 value;
        const char* text;
        const char* traced;
        const char* log;
    } cases[] = {
        // Either string tag: the text reaches the procedure as a heap copy.
        {0x9001, 0, "word", "h:word", ""},
        {0x9801, 0, "heap", "h:heap", ""},
        {0xA001, halfBits, nullptr, "f:0.5", ""},
        {0xC001, 42, nullptr, "i:42", ""},
        {0x1234, 7, nullptr, "i:7", "Unknown arg type 4660 given to script key function\n"},
    };
    for (const Case& c : cases) {
        traces().clear();
        debugLog().clear();
        keyScriptCall(program, procedure, c.tag, c.value, c.text);
        EXPECT_EQ(traces(), std::vector<std::string>{c.traced}) << c.tag;
        EXPECT_EQ(debugLog(), c.log) << c.tag;
    }
}

}  // namespace
}  // namespace fronttest
