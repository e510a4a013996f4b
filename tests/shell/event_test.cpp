// Timed events: deadlines and their order, events added from callbacks,
// pause and resume, removal before and after running, rescheduling, and the
// arguments freed with their events.
#include "shell/event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"

namespace {

std::vector<std::string> g_ran;
EventHandle g_self = kNoEvent;
int g_repeats = 0;

// The argument is a tracked copy of the event's name.
void record(void* argument) { g_ran.emplace_back(static_cast<const char*>(argument)); }

void* name(const char* text) { return TRACKED_STRDUP(text); }

void addFollower(void* argument) {
    record(argument);
    EVENT_ADD(record, name("follower"), 0);
}

void removeSelf(void* argument) {
    record(argument);
    EXPECT_EQ(eventRemove(g_self), 1);
}

void repeatSelf(void* argument) {
    record(argument);
    if (++g_repeats < 3) EVENT_RESCHEDULE(g_self, 10);
}

class EventTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        dev->clock.set(1000);
        g_ran.clear();
        g_self = kNoEvent;
        g_repeats = 0;
        testsupport::captureDebugOutput();
    }
    // Moves the clock to `at` and runs the due events.
    void updateAt(u32 at) {
        dev->clock.set(at);
        eventUpdate();
    }
    using Names = std::vector<std::string>;
};

TEST_F(EventTest, RunInDeadlineOrderAndEqualDeadlinesInInsertionOrder) {
    EVENT_ADD(record, name("c30"), 30);
    EVENT_ADD(record, name("a10"), 10);
    EVENT_ADD(record, name("b20-first"), 20);
    EVENT_ADD(record, name("b20-second"), 20);
    updateAt(1009);
    EXPECT_TRUE(g_ran.empty());
    updateAt(1010);
    EXPECT_EQ(g_ran, Names{"a10"});
    updateAt(1030);
    EXPECT_EQ(g_ran, (Names{"a10", "b20-first", "b20-second", "c30"}));
    EXPECT_EQ(eventCount(), 0);
    EXPECT_EQ(trackedGetTotal(), 0) << "every event and argument freed after running";
}

TEST_F(EventTest, AnEventAddedByACallbackWaitsForTheNextUpdate) {
    EVENT_ADD(addFollower, name("leader"), 0);
    updateAt(1000);
    EXPECT_EQ(g_ran, Names{"leader"});
    updateAt(1000);
    EXPECT_EQ(g_ran, (Names{"leader", "follower"}));
}

TEST_F(EventTest, PauseHoldsEveryDeadlineAsARemainingTime) {
    EventHandle due2s = EVENT_ADD(record, name("due-2s"), 2000);
    eventPause(1);
    EXPECT_EQ(eventDeadline(due2s), 2000u);
    EventHandle addedPaused = EVENT_ADD(record, name("added-paused"), 300);
    EXPECT_EQ(eventDeadline(addedPaused), 300u);
    updateAt(6000);  // five seconds of pause
    EXPECT_TRUE(g_ran.empty());
    eventPause(0);  // resumed at 6000
    updateAt(6299);
    EXPECT_TRUE(g_ran.empty());
    updateAt(6300);
    EXPECT_EQ(g_ran, Names{"added-paused"});
    updateAt(7999);
    EXPECT_EQ(g_ran.size(), 1u);
    updateAt(8000);
    EXPECT_EQ(g_ran, (Names{"added-paused", "due-2s"}));
}

TEST_F(EventTest, RepeatedPauseOrResumeDoesNotShiftDeadlinesTwice) {
    EventHandle e = EVENT_ADD(record, name("e"), 100);
    eventPause(1);
    eventPause(1);
    EXPECT_EQ(eventDeadline(e), 100u);
    dev->clock.set(5000);
    eventPause(0);
    eventPause(0);
    EXPECT_EQ(eventDeadline(e), 5100u);
}

// A pause with an overdue event in the list wraps its remaining time round,
// so the list is no longer in deadline order: a new event still goes behind
// only the events from the head on that are due at or before it.
TEST_F(EventTest, AnEventAddedBehindAWrappedDeadlineGoesWhereTheWalkFromTheHeadPutsIt) {
    EVENT_ADD(record, name("overdue"), 0);  // due at 1000
    EVENT_ADD(record, name("later"), 50);   // due at 1050
    dev->clock.set(1020);                   // no update ran: "overdue" waits
    eventPause(1);                          // remaining: "overdue" wraps, "later" 30
    EVENT_ADD(record, name("added"), 40);   // first: "overdue" is not due before it
    dev->clock.set(2000);
    eventPause(0);
    updateAt(3000);
    EXPECT_EQ(g_ran, (Names{"added", "overdue", "later"}));
    // Once the wrapped event has run the list is in order again.
    EVENT_ADD(record, name("second"), 20);
    EVENT_ADD(record, name("first"), 10);
    EVENT_ADD(record, name("third"), 20);
    updateAt(3040);
    EXPECT_EQ(g_ran, (Names{"added", "overdue", "later", "first", "second", "third"}));
}

TEST_F(EventTest, RemovingBeforeItRunsFreesTheEventAndItsArgument) {
    const i64 before = trackedGetTotal();
    EventHandle e = EVENT_ADD(record, TRACKED_MALLOC(5000), 10);
    EXPECT_GT(trackedGetTotal(), before + 5000);
    EXPECT_EQ(eventRemove(e), 1);
    EXPECT_EQ(trackedGetTotal(), before);
    EXPECT_FALSE(eventExists(e));
    updateAt(2000);
    EXPECT_TRUE(g_ran.empty());
}

TEST_F(EventTest, RemovingAfterItRanIsReportedAndFreesNothing) {
    EventHandle e = EVENT_ADD(record, name("once"), 10);
    updateAt(1010);
    ASSERT_EQ(g_ran, Names{"once"});
    const i64 after = trackedGetTotal();
    EventHandle later = EVENT_ADD(record, name("later"), 50);
    EXPECT_NE(later, e) << "handles are not reused";
    EXPECT_EQ(eventRemove(e), 0);
    EXPECT_TRUE(testsupport::debugLogHas("not found")) << testsupport::debugLog();
    EXPECT_TRUE(eventExists(later)) << "a stale handle names no other event";
    EXPECT_EQ(eventRemove(later), 1);
    EXPECT_EQ(trackedGetTotal(), after);
}

TEST_F(EventTest, AnEventRemovedByItsOwnCallbackIsFreedOnce) {
    g_self = EVENT_ADD(removeSelf, name("self"), 0);
    updateAt(1000);
    EXPECT_EQ(g_ran, Names{"self"});
    EXPECT_FALSE(eventExists(g_self));
    EXPECT_EQ(trackedGetTotal(), 0);
    EXPECT_EQ(eventRemove(g_self), 0);
}

TEST_F(EventTest, AnEventReschedulingItselfRunsAgain) {
    g_self = EVENT_ADD(repeatSelf, name("tick"), 10);
    for (u32 t = 1010; t <= 1050; t += 10) updateAt(t);
    EXPECT_EQ(g_ran, (Names{"tick", "tick", "tick"}));
    EXPECT_FALSE(eventExists(g_self));
    EXPECT_EQ(trackedGetTotal(), 0);
}

TEST_F(EventTest, ReschedulingMovesTheEventBehindTheNowEarlierOnes) {
    EventHandle first = EVENT_ADD(record, name("first"), 10);
    EVENT_ADD(record, name("second"), 20);
    EVENT_RESCHEDULE(first, 30);
    updateAt(1030);
    EXPECT_EQ(g_ran, (Names{"second", "first"}));
}

TEST_F(EventTest, ShutdownFreesEveryEventWithItsArgument) {
    for (u32 d = 10; d <= 50; d += 10) EVENT_ADD(record, TRACKED_MALLOC(100), d);
    EXPECT_EQ(eventCount(), 5);
    eventShutdown();
    EXPECT_EQ(eventCount(), 0);
    EXPECT_EQ(trackedGetTotal(), 0);
    updateAt(5000);
    EXPECT_TRUE(g_ran.empty());
}

}  // namespace
