/*
 * Scripts keys, mouse changes and window messages at given clock times, then moves the headless
 * clock and polls, checking which events come out and which handlers ran. The tests cover the
 * event ring, the list of background processes, the pause box, loss of focus, the keyboard hook,
 * waiting and the screen dump. Handlers are plain functions or lambdas without captures, so they
 * report through static or file-level variables; these outlive a test and have to be reset before
 * use. Tests of starting, of the hook and of time use the bare module fixture, where input_init
 * has not been called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/files.h"
#include "host/process.h"
#include "input_fixture.h"
#include "krx/core/bytes.h"
#include "krx/core/memory.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace {

using inputtest::InputFixture;
using inputtest::mouse;

using InputPoll = InputFixture;

// ---- the ring ----

TEST_F(InputPoll, RingDropsThe41stKeyAndKeepsEachKeysMousePosition) {
    // 41 keys, each arriving after its own mouse movement, with no event
    // taken until all have been polled.
    const u8 scans[41] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E,
                          0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E,
                          0x2F, 0x30, 0x31, 0x32, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                          0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1A, 0x1B, 0x27};
    // The characters in the order of the scan codes above. The last, ';' from 0x27, is the 41st
    // and the one the ring has no room for.
    const char* expect = "qwertyuiopasdfghjklzxcvbnm1234567890-=[];";
    for (int i = 0; i < 41; ++i) {
        const u32 t = 10 * static_cast<u32>(i + 1);
        // The movement is scripted before the key at the same time, so key i must carry the
        // position after i + 1 movements: the first has 321,242 and the fortieth 360,320.
        script().mouseMove(t, 1, 2);
        tap(t, scans[i]);
        dev->clock.set(t);
        // Pumping and polling by hand fills the ring without taking anything from it, which
        // input_get_event would do.
        input_pump_messages();
        input_poll();
    }
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(input_pop_event(), expect[i]) << i;
        int x, y;
        // The position belongs to the event just popped, not to the mouse as it stands now, which
        // has already moved 41 times.
        input_get_event_position(&x, &y);
        EXPECT_EQ(x, 320 + i + 1);
        EXPECT_EQ(y, 240 + 2 * (i + 1));
    }
    EXPECT_EQ(input_pop_event(), -1);
    // An emptied ring starts again from its first slot.
    input_push_key('z');
    EXPECT_EQ(input_get_event(), 'z');
}

TEST_F(InputPoll, FlushEmptiesTheRing) {
    input_push_key('a');
    input_push_key('b');
    input_flush_events();
    EXPECT_EQ(input_get_event(), -1);
}

TEST_F(InputPoll, ClickWithAnEmptyRingIsAMouseEventAtTheClick) {
    script().mouseMove(10, 30, -40);
    script().mouseButtons(10, true, false);
    script().mouseButtons(30, false, false);
    // The poll runs at steps of 10, so the mouse word goes from 0x01 (press) at 10 to 0x04 (hold)
    // at 20 and 0x10 (release) at 30. The start at 320,240 moved by 30,-40 gives 350,200.
    std::vector<inputtest::Seen> seen = run(50);
    ASSERT_EQ(seen.size(), 2u);  // press at 10, release at 30; held in between is no event
    EXPECT_EQ(seen[0], (inputtest::Seen{kInputMouseEvent, 10, 350, 200}));
    EXPECT_EQ(seen[1], (inputtest::Seen{kInputMouseEvent, 30, 350, 200}));
}

TEST_F(InputPoll, WindowLinkSuppliesButtonKeysAndFiltersEveryResult) {
    static std::vector<int> filtered;
    filtered.clear();
    InputWindowLink link;
    // Gives a button key on the first call alone: once the filter has recorded something, the
    // answer is -1.
    link.checkButtons = [] { return filtered.empty() ? 500 : -1; };
    link.filterKey = [](int key) {
        filtered.push_back(key);
        return key == 500 ? 501 : key;
    };
    inputSetWindowLink(link);
    EXPECT_EQ(input_get_event(), 501);
    EXPECT_EQ(input_get_event(), -1);
    // The filter is also handed the -1 that stands for no event, so a filter must let that value
    // through.
    EXPECT_EQ(filtered, (std::vector<int>{500, -1}));
}

// ---- background processes ----

std::vector<std::string> g_calls;

void procA() { g_calls.push_back("A"); }
void procB() { g_calls.push_back("B"); }
// Asks for its own removal while the walk is still inside its call, so its node cannot be freed at
// that moment.
void procSelfRemoving() {
    g_calls.push_back("S");
    input_remove_background(procSelfRemoving);
}
void procC() { g_calls.push_back("C"); }

class Background : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        g_calls.clear();
    }
    // Clears the record and polls once, so the result holds the calls of that single walk, nested
    // ones included.
    std::vector<std::string> walk() {
        g_calls.clear();
        input_poll();
        return g_calls;
    }
};

TEST_F(Background, LatestAddedRunsFirst) {
    input_add_background(procA);
    input_add_background(procB);
    EXPECT_EQ(walk(), (std::vector<std::string>{"B", "A"}));
    input_add_background(procA);  // already listed: nothing changes
    EXPECT_EQ(inputBackgroundCount(), 2);
    EXPECT_EQ(walk(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(Background, ProcessRemovedInItsOwnCallIsNotCalledAgainAndReAddingKeepsItsNode) {
    input_add_background(procA);
    input_add_background(procSelfRemoving);
    input_add_background(procB);
    EXPECT_EQ(walk(), (std::vector<std::string>{"B", "S", "A"}));
    EXPECT_EQ(inputBackgroundCount(), 3);  // freed by the next walk, not this one
    // The node is still linked and only marked as removed, so adding the process again takes the
    // mark off.
    input_add_background(procSelfRemoving);
    EXPECT_EQ(inputBackgroundCount(), 3);
    // Same place in the list: it was revived, not added again at the head.
    EXPECT_EQ(walk(), (std::vector<std::string>{"B", "S", "A"}));
    // S removed itself again during the walk before, so this one passes over it and frees its
    // node.
    EXPECT_EQ(walk(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(inputBackgroundCount(), 2);
    // By now the node is gone, so the process gets a new one at the head and runs before B.
    input_add_background(procSelfRemoving);
    EXPECT_EQ(walk(), (std::vector<std::string>{"S", "B", "A"}));
}

TEST_F(Background, RemovedByAnotherProcessIsSkippedAndFreed) {
    input_add_background(procB);
    input_add_background(procA);
    static bool removeB;
    removeB = true;
    // Added last, so it runs first and removes B before the walk gets there.
    input_add_background([] {
        g_calls.push_back("R");
        if (removeB) input_remove_background(procB);
    });
    EXPECT_EQ(walk(), (std::vector<std::string>{"R", "A"}));
    // B was still ahead of the walk when it was marked, so the same walk frees it. A process that
    // removes itself waits for the next walk instead.
    EXPECT_EQ(inputBackgroundCount(), 2);
}

// A process that polls: the inner walk meets a node removed during it and
// must leave it linked, because the outer walk holds it as its next node.
int g_pollerDepth = 0;
void procPoller() {
    g_calls.push_back("P");
    // The inner walk calls this process again; returning here stops the recursion after one level.
    if (g_pollerDepth > 0) return;
    ++g_pollerDepth;
    // C comes right after this process in the list, so the outer walk already holds it as the next
    // node.
    input_remove_background(procC);
    input_get_event();
    --g_pollerDepth;
}

TEST_F(Background, ProcessThatPollsCannotFreeANodeTheOuterWalkHolds) {
    input_add_background(procA);
    input_add_background(procC);
    input_add_background(procPoller);
    // The outer walk logs P, whose poll starts an inner walk that logs P, passes over C and logs
    // A. The outer walk then goes on past C and logs its own A.
    EXPECT_EQ(walk(), (std::vector<std::string>{"P", "P", "A", "A"}));
    EXPECT_EQ(inputBackgroundCount(), 2);  // the outer walk freed C
    EXPECT_EQ(walk(), (std::vector<std::string>{"P", "P", "A", "A"}));
}

TEST_F(Background, ProcessThatPollsAndRemovesItself) {
    static int depth;
    depth = 0;
    // Static, so that the lambda can name itself without a capture and still convert to a plain
    // function pointer.
    static InputProcess self = [] {
        g_calls.push_back("Q");
        input_remove_background(self);
        // The first call alone polls. Its inner walk finds Q already marked and calls just A, then
        // the outer walk calls A again, which gives Q, A, A.
        if (depth++ == 0) input_poll();
    };
    input_add_background(procA);
    input_add_background(self);
    EXPECT_EQ(walk(), (std::vector<std::string>{"Q", "A", "A"}));
    EXPECT_EQ(walk(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(inputBackgroundCount(), 1);
}

TEST_F(Background, ExitWhileWalkingDefersTheFree) {
    static InputProcess stopper = [] {
        g_calls.push_back("X");
        input_exit();
    };
    input_add_background(procA);
    input_add_background(stopper);
    // A is not reached: the exit inside X ends the walk as well as emptying the list.
    EXPECT_EQ(walk(), (std::vector<std::string>{"X"}));
    EXPECT_EQ(inputBackgroundCount(), 0);
    // Started again because TearDown calls input_exit and expects a running module.
    ASSERT_EQ(input_init(0), 0);
}

TEST_F(Background, DisableSuspendsTheListAndOneEnableUndoesAll) {
    input_add_background(procA);
    input_disable_background();
    input_disable_background();
    EXPECT_TRUE(walk().empty());
    // Disabling is a switch and not a count, so one call undoes both.
    input_enable_background();
    dev->clock.set(1234);
    EXPECT_EQ(walk(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(input_last_tick(), 1234u);
    // Runs the list without a poll. The record still holds the A of the last walk, which makes
    // two.
    input_run_background();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A", "A"}));
}

TEST_F(Background, FailedAllocationLeavesTheProcessUnregistered) {
    // Allocation fails while the other two hooks stay at their defaults. The add reports nothing
    // here, so the count has to show that no node was linked.
    mem_set_hooks([](size_t) -> void* { return nullptr; }, mem_default_realloc, mem_default_free);
    input_add_background(procA);
    memReset();
    EXPECT_EQ(inputBackgroundCount(), 0);
}

// ---- the pause box ----

int g_pauseWindow = 0;
// The window ids passed to deleteWindow. An entry here means that a pause has ended.
std::vector<int> g_deleted;

// Supplies a pause box with window id 7 and keeps procA in the background, so that g_calls tells
// how many walks took place.
class Pause : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        g_deleted.clear();
        g_calls.clear();
        InputWindowLink link;
        link.showPauseBox = [] { return g_pauseWindow = 7; };
        link.deleteWindow = [](int id) {
            g_deleted.push_back(id);
            return 0;
        };
        inputSetWindowLink(link);
        input_add_background(procA);
    }
};

TEST_F(Pause, AltPHoldsEverythingUntilEscape) {
    chord(10, 0x38, 0x19);  // Alt+P
    tap(20, 0x1E);          // consumed by the pause
    tap(500, 0x01);         // Escape
    tap(600, 0x30);
    // Makes Alt+P due while the later keys still lie in the future.
    dev->clock.set(10);
    // One poll takes Alt from the keyboard queue, the next meets Alt+P and
    // runs the pause inside it.
    int polls = 0;
    // The limit keeps a pause that never starts from looping for good.
    while (g_deleted.empty() && polls < 5) {
        EXPECT_EQ(input_get_event(), -1);
        ++polls;
    }
    EXPECT_EQ(polls, 2);
    // The test does not move the clock between polls, so the time up to Escape passed inside the
    // pause.
    EXPECT_GE(dev->clock.now(), 500u);
    EXPECT_EQ(g_deleted, (std::vector<int>{7}));
    // The background ran in those two polls only, not during the pause.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A", "A"}));
    // The 'a' scripted at 20 does not turn up later: the pause took it, and the first key after it
    // is 'b'.
    EXPECT_EQ(codes(700), (std::vector<int>{'b'}));
}

TEST_F(Pause, PauseKeyOffMakesAltPAnOrdinaryKey) {
    // No key has the code -1, so Alt+P reaches the caller with its own code and no box opens.
    input_set_pause_key(-1, nullptr);
    chord(10, 0x38, 0x19);
    EXPECT_EQ(codes(30), (std::vector<int>{kInputDefaultPauseKey}));
    EXPECT_TRUE(g_deleted.empty());
}

TEST_F(Pause, OwnHandlerAndPushedKey) {
    input_set_pause_key('p', [] { return 3; });
    // Scripted before the push, because input_push_key runs the pause itself and does not return
    // until Escape arrives.
    tap(50, 0x01);
    input_push_key('p');
    EXPECT_EQ(g_deleted, (std::vector<int>{3}));
    input_set_pause_key('p', nullptr);  // back to the default box
    tap(dev->clock.now() + 10, 0x01);
    input_push_key('p');
    // The id returned by the own handler is closed in the same way as the default box: first 3,
    // then 7.
    EXPECT_EQ(g_deleted, (std::vector<int>{3, 7}));
}

// ---- activation ----

std::vector<int> g_focus;

TEST_F(InputPoll, InactiveApplicationBlocksThePollAndTellsTheFocusHandler) {
    g_focus.clear();
    input_set_focus_handler([](int on) { g_focus.push_back(on); });
    EXPECT_NE(input_get_focus_handler(), nullptr);
    static int idles;
    idles = 0;
    input_set_idle_handler([] { ++idles; });
    script().activate(10, false);
    tap(20, 0x1E);  // lost: the keyboard is not acquired while inactive
    script().activate(100, true);
    tap(110, 0x30);
    // The poll at 10 meets the loss of focus and stays inside, calling the idle handler, until the
    // activation at 100. That is why the key at 20 is gone and 'b' is the one event.
    const auto seen = run(150);
    EXPECT_EQ(g_focus, (std::vector<int>{0, 1}));
    EXPECT_GT(idles, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, 'b');
    EXPECT_EQ(seen[0].time, 110u);
    EXPECT_TRUE(inputHooked());
}

TEST_F(InputPoll, ARequestToEndDoesNotWaitForTheFocus) {
    g_focus.clear();
    input_set_focus_handler([](int on) { g_focus.push_back(on); });
    static int ticks;
    ticks = 0;
    input_add_background([] { ++ticks; });
    // The request comes while the poll waits for a focus that never returns.
    input_set_idle_handler([] { host::requestEnd(); });
    script().activate(10, false);
    dev->clock.advance(20);
    input_get_event();
    const bool requested = host::endRequested();
    // Cleared before the checks, so the request cannot reach the teardown or a later test.
    host::clearEndRequest();
    EXPECT_TRUE(requested);
    EXPECT_EQ(g_focus, std::vector<int>{0});  // no focus gained
    EXPECT_GT(ticks, 0);                      // the poll went on to its processes
}

TEST_F(InputPoll, ClosingTheWindowEndsTheProgram) {
    script().close(10);
    // The exit happens in the death test's child process, so the test program itself goes on.
    EXPECT_EXIT(run(20), testing::ExitedWithCode(0), "");
}

TEST_F(InputPoll, WindowProcedureSeesEveryMessage) {
    static std::vector<host::WindowMessageKind> seen;
    seen.clear();
    // A procedure set here replaces the default handling, so the close message is recorded and
    // does not end the program.
    inputSetWindowProc([](const host::WindowMessage& m) { seen.push_back(m.kind); });
    host::WindowMessage paint;
    paint.kind = host::WindowMessageKind::Paint;
    script().message(10, paint);
    script().activate(10, false);
    script().close(20);
    run(30);
    EXPECT_EQ(seen, (std::vector<host::WindowMessageKind>{host::WindowMessageKind::Paint,
                                                          host::WindowMessageKind::Activate,
                                                          host::WindowMessageKind::Close}));
    EXPECT_EQ(inputAppActive(), 1);  // this procedure leaves the flag alone
    inputSetWindowProc(nullptr);
}

TEST_F(InputPoll, FailedKeyboardAcquisitionLeavesTheHookOff) {
    input_set_hook(0);
    EXPECT_FALSE(inputHooked());
    script().keyboard.failAcquire = true;
    input_set_hook(1);
    EXPECT_FALSE(inputHooked());
    tap(10, 0x1E);
    EXPECT_TRUE(codes(30).empty());
    script().keyboard.failAcquire = false;
    input_set_hook(1);
    EXPECT_TRUE(inputHooked());
    tap(dev->clock.now() + 10, 0x1E);
    // One 'a' and not two: the key tapped while the keyboard was not acquired is lost, unlike a
    // key that arrives while the keyboard is merely disabled.
    EXPECT_EQ(codes(dev->clock.now() + 30), (std::vector<int>{'a'}));
}

TEST_F(InputPoll, DisabledKeyboardIsNotRead) {
    kb_disable();
    tap(10, 0x1E);
    EXPECT_TRUE(codes(30).empty());
    kb_enable();
    EXPECT_EQ(codes(50), (std::vector<int>{'a'}));  // the change waited in the device
}

class InputStart : public testsupport::ModuleTest {};

TEST_F(InputStart, FailsWithoutDevicesOrMouse) {
    host::setInputDevices(nullptr, nullptr, nullptr);
    EXPECT_EQ(input_init(0), -1);
    // Puts the headless devices back and resets the modules, so the second failure comes from the
    // mouse alone.
    host::headless::install();
    inputtest::resetModules();
    InputMouseLink noMouse;
    noMouse.init = [] { return -1; };
    inputSetMouseLink(noMouse);
    EXPECT_EQ(input_init(0), -1);
    // Nothing was left started.
    EXPECT_EQ(kb_init(), 0);
    EXPECT_EQ(dinput_init(), 1);
}

class InputHook : public testsupport::ModuleTest {};

TEST_F(InputHook, SystemKeysPassLockKeysChainOthersAreSwallowed) {
    ASSERT_EQ(kb_init(), 0);
    // Bit 29 of the hook's flags is set by Windows while Alt is held.
    constexpr u32 kAlt = 1u << 29;
    // A Windows hook has to pass a negative code on without acting on it.
    EXPECT_EQ(input_keyboard_hook(-1, 'A', 0), InputHookVerdict::CallNextHook);
    EXPECT_EQ(input_keyboard_hook(0, kVirtualKeyTab, kAlt), InputHookVerdict::PassToSystem);
    EXPECT_EQ(input_keyboard_hook(0, kVirtualKeyTab, 0), InputHookVerdict::Swallow);
    EXPECT_EQ(input_keyboard_hook(0, kVirtualKeyCapsLock, 0), InputHookVerdict::CallNextHook);
    EXPECT_EQ(input_keyboard_hook(0, kVirtualKeyNumLock, 0), InputHookVerdict::CallNextHook);
    EXPECT_EQ(input_keyboard_hook(0, kVirtualKeyScrollLock, 0), InputHookVerdict::CallNextHook);
    EXPECT_EQ(input_keyboard_hook(0, kVirtualKeyEscape, 0), InputHookVerdict::Swallow);
    EXPECT_EQ(input_keyboard_hook(0, 'A', kAlt), InputHookVerdict::Swallow);
    // Ctrl is not in the hook's flags; it comes from the keyboard module's own table, which is why
    // kb_init had to run first.
    kb_key_event(0x1D);  // Ctrl down
    EXPECT_EQ(input_keyboard_hook(0, kVirtualKeyEscape, 0), InputHookVerdict::PassToSystem);
    EXPECT_EQ(input_keyboard_hook(0, kVirtualKeyDelete, 0), InputHookVerdict::Swallow);
    // Delete needs both keys: with Ctrl alone it was swallowed just above.
    EXPECT_EQ(input_keyboard_hook(0, kVirtualKeyDelete, kAlt), InputHookVerdict::PassToSystem);
}

class InputTime : public testsupport::ModuleTest {};

TEST_F(InputTime, ElapsedAndWaits) {
    dev->clock.set(100);
    EXPECT_EQ(input_elapsed(40), 60u);
    // A start later than the present time gives the largest positive value. Plain unsigned
    // subtraction of 101 from 100 would give 0xFFFFFFFF.
    EXPECT_EQ(input_elapsed(101), 0x7FFFFFFFu);
    EXPECT_EQ(input_elapsed_between(10, 4), 6u);
    EXPECT_EQ(input_elapsed_between(4, 10), 0x7FFFFFFFu);
    EXPECT_EQ(input_busy_wait(25), 25u);
    EXPECT_EQ(dev->clock.now(), 125u);
    static int runs;
    runs = 0;
    input_add_background([] { ++runs; });
    input_wait(20);
    EXPECT_GE(dev->clock.now(), 145u);
    // The wait keeps running the background while the clock goes from 125 to 145, at least once
    // per millisecond.
    EXPECT_GE(runs, 20);
    EXPECT_EQ(input_get_event(), -1);
}

// ---- the screen dump ----

constexpr int kDumpW = 8;
constexpr int kDumpH = 3;

// Three 6-bit values per entry, with a different formula for each colour so that swapped channels
// show up. Entry 5 is 5, 35, 58.
const u8* dumpPalette() {
    static u8 pal[768];
    for (int i = 0; i < 256; ++i) {
        pal[i * 3 + 0] = static_cast<u8>(i & 63);         // red
        pal[i * 3 + 1] = static_cast<u8>((i * 7) & 63);   // green
        pal[i * 3 + 2] = static_cast<u8>(63 - (i & 63));  // blue
    }
    return pal;
}

// Gives the dump a small made-up screen and a temporary current directory, since the dump writes
// its files under relative names.
class ScreenDump : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
        InputScreenLink link;
        link.getSize = [](int* w, int* h) {
            *w = kDumpW;
            *h = kDumpH;
            return 1;
        };
        link.capture = [](u8* pixels, int w, int h) {
            // The value tells the place: row 2, column 1 holds 33, so a wrong row order or stride
            // is visible.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) pixels[y * w + x] = static_cast<u8>(y * 16 + x);
        };
        link.palette = dumpPalette;
        inputSetScreenLink(link);
    }
    testsupport::TempDir tmp;
};

TEST_F(ScreenDump, AltCWritesANumberedBitmap) {
    chord(10, 0x38, 0x2E);  // Alt+C
    // The dump key is used up by the dump and does not come out as an event.
    EXPECT_TRUE(codes(30).empty());
    const std::vector<u8> bmp = testsupport::readFile(tmp.file("scr00000.bmp"));
    // 1078 bytes of headers and palette (14 + 40 + 256 * 4), then 24 pixels. A width of 8 needs no
    // padding.
    ASSERT_EQ(bmp.size(), 1078u + kDumpW * kDumpH);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(loadLe32(&bmp[2]), 1078u + kDumpW * kDumpH);
    EXPECT_EQ(loadLe32(&bmp[10]), 1078u);
    EXPECT_EQ(loadLe32(&bmp[14]), 40u);
    EXPECT_EQ(loadLe32(&bmp[18]), static_cast<u32>(kDumpW));
    EXPECT_EQ(loadLe32(&bmp[22]), static_cast<u32>(kDumpH));
    EXPECT_EQ(loadLe16(&bmp[26]), 1);
    EXPECT_EQ(loadLe16(&bmp[28]), 8);
    // Palette entry 5: blue, green, red, 0, each 6-bit value times 4.
    EXPECT_EQ(bmp[54 + 20], (63 - 5) << 2);
    EXPECT_EQ(bmp[54 + 21], 35 << 2);
    EXPECT_EQ(bmp[54 + 22], 5 << 2);
    EXPECT_EQ(bmp[54 + 23], 0);
    // Bottom row first.
    EXPECT_EQ(bmp[1078], 32);
    EXPECT_EQ(bmp[1078 + 2 * kDumpW + 7], 7);
    EXPECT_MATCHES_REFERENCE("krx/screen_dump_8x3.bmp", bmp);
}

TEST_F(ScreenDump, NamesCountUpPastExistingFiles) {
    tmp.write("SCR00001.BMP", "taken");
    // Pushing the key writes the file at once: the first push takes number 0, and the second goes
    // past the taken number 1 to 2, although that name is in capitals. The direct call below takes
    // 3.
    input_push_key(kInputDefaultDumpKey);
    input_push_key(kInputDefaultDumpKey);
    EXPECT_EQ(input_dump_screen(), 0);
    EXPECT_TRUE(host::fileExists("scr00000.bmp"));
    EXPECT_EQ(testsupport::readText(tmp.file("SCR00001.BMP")), "taken");
    EXPECT_TRUE(host::fileExists("scr00002.bmp"));
    EXPECT_TRUE(host::fileExists("scr00003.bmp"));
    EXPECT_FALSE(host::fileExists("scr00004.bmp"));
}

TEST_F(ScreenDump, OwnWriterAndKey) {
    static int calls;
    calls = 0;
    input_set_dump_key('d', [](int w, int h, const u8* pixels, const u8* palette) {
        ++calls;
        EXPECT_EQ(w, kDumpW);
        EXPECT_EQ(h, kDumpH);
        EXPECT_EQ(pixels[17], 33);  // row 2, column 1
        // The red value of entry 1, the first byte after the three of entry 0.
        EXPECT_EQ(palette[3], 1);
        return 0;
    });
    input_push_key('d');
    input_push_key(kInputDefaultDumpKey);  // now an ordinary key
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(input_get_event(), kInputDefaultDumpKey);
}

TEST_F(ScreenDump, RowsOfOddWidthArePadded) {
    const u8 pixels[3 * 2] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(input_write_bmp(3, 2, pixels, dumpPalette()), 0);
    const std::vector<u8> bmp = testsupport::readFile(tmp.file("scr00000.bmp"));
    // Rows are filled up to a multiple of four bytes, so two rows of 3 pixels take 8 bytes, with a
    // zero closing each.
    ASSERT_EQ(bmp.size(), 1078u + 8);
    EXPECT_EQ(loadLe32(&bmp[2]), 1078u + 8);
    EXPECT_EQ(std::vector<u8>(bmp.begin() + 1078, bmp.end()),
              (std::vector<u8>{4, 5, 6, 0, 1, 2, 3, 0}));
}

TEST_F(ScreenDump, NoScreenNoDump) {
    // An empty link has no functions to ask for a size, so the dump has to fail before it creates
    // a file.
    inputSetScreenLink(InputScreenLink{});
    EXPECT_EQ(input_dump_screen(), -1);
    EXPECT_FALSE(host::fileExists("scr00000.bmp"));
}

}  // namespace
