/*
 * Checks the tracked allocator by its running total of bytes in use, the contents of its blocks
 * and the messages it prints. The fixture routes messages into a string, and tests of normal use
 * expect that string to stay empty. Fatal cases run as death tests, where the hook writes to
 * stderr instead, since the child process's memory is lost when it exits.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/headless/headless.h"
#include "krx/core/alloc.h"
#include "support/reset_all.h"

namespace {

std::string g_printed;
int capture(const char* text) {
    g_printed += text;
    return 0;
}

class TrackedTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // The string is global and would otherwise carry text over from an earlier test.
        g_printed.clear();
        trackedSetPrintHook(capture);
    }
};

TEST_F(TrackedTest, TotalsFollowEveryOperation) {
    void* a = TRACKED_MALLOC(100);
    EXPECT_EQ(trackedGetTotal(), 100);
    auto* b = static_cast<u8*>(TRACKED_CALLOC(10, 7));
    EXPECT_EQ(trackedGetTotal(), 170);
    for (int i = 0; i < 70; ++i) EXPECT_EQ(b[i], 0);
    std::memset(a, 0x5A, 100);
    a = TRACKED_REALLOC(a, 300);
    // A realloc replaces the old size in the total: 170 - 100 + 300 = 370, then 370 - 300 + 10 =
    // 80. The string copy adds 6, its five letters and the ending zero.
    EXPECT_EQ(trackedGetTotal(), 370);
    EXPECT_EQ(static_cast<u8*>(a)[99], 0x5A);  // contents kept
    a = TRACKED_REALLOC(a, 10);
    EXPECT_EQ(trackedGetTotal(), 80);
    char* s = TRACKED_STRDUP("hello");
    EXPECT_STREQ(s, "hello");
    EXPECT_EQ(trackedGetTotal(), 86);
    void* z = TRACKED_MALLOC(0);
    // A block of no bytes is still a real block: it adds nothing to the total but has to be freed.
    EXPECT_NE(z, nullptr);
    EXPECT_EQ(trackedGetTotal(), 86);
    TRACKED_FREE(z);
    TRACKED_FREE(s);
    TRACKED_FREE_AND_CLEAR(b);
    EXPECT_EQ(b, nullptr);
    TRACKED_FREE(a);
    EXPECT_EQ(trackedGetTotal(), 0);
    EXPECT_EQ(g_printed, "");
}

TEST_F(TrackedTest, DataIsAlignedForAnyType) {
    // Odd sizes such as 1, 3 and 17 would show an alignment that depends on the size asked for;
    // the realloc checks the block again after it may have moved.
    for (size_t size : {1u, 3u, 17u, 100u}) {
        void* p = TRACKED_MALLOC(size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
        p = TRACKED_REALLOC(p, size * 3);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
        TRACKED_FREE(p);
    }
}

TEST_F(TrackedTest, ReallocOfNullAllocates) {
    void* p = TRACKED_REALLOC(nullptr, 32);
    EXPECT_EQ(trackedGetTotal(), 32);
    TRACKED_FREE(p);
}

TEST_F(TrackedTest, OperatorDeleteOfNullDoesNothing) {
    // C++ allows delete on null, so this path must return quietly, while trackedFree treats null
    // as a fatal error.
    trackedOperatorDelete(nullptr);
    void* p = trackedOperatorNew(24);
    EXPECT_EQ(trackedGetTotal(), 24);
    trackedOperatorDelete(p);
    EXPECT_EQ(trackedGetTotal(), 0);
}

// The allocation that may fail gives null for sizes no memory can hold and
// carries on; what it gives is counted and freed as any tracked block.
TEST_F(TrackedTest, ATryAllocationThatFailsGivesNull) {
    // Here the product of count and size does not fit in size_t. In the next call it fits, but
    // with just 8 bytes to spare for anything the allocator adds.
    EXPECT_EQ(trackedTryCalloc(SIZE_MAX / 2, 4, "a.cpp", 1), nullptr);
    EXPECT_EQ(trackedTryCalloc(1, SIZE_MAX - 8, "a.cpp", 2), nullptr);
    EXPECT_EQ(trackedGetTotal(), 0);
    auto* p = static_cast<u8*>(trackedTryCalloc(5, 3, "a.cpp", 3));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(trackedGetTotal(), 15);
    TRACKED_FREE(p);
    EXPECT_EQ(trackedGetTotal(), 0);
    EXPECT_EQ(g_printed, "");
}

using TrackedDeathTest = TrackedTest;

TEST_F(TrackedDeathTest, FreeOfNullNamesTheCaller) {
    trackedSetPrintHook([](const char* t) { return std::fputs(t, stderr); });
    EXPECT_EXIT(trackedFree(nullptr, "ship.cpp", 42), testing::ExitedWithCode(1),
                "free: free of a null ptr, ship\\.cpp 42\n");
    int* var = nullptr;
    EXPECT_EXIT(trackedFreeAndClear(var, "space.cpp", 9), testing::ExitedWithCode(1),
                "free: free of a null ptr, space\\.cpp 9");
}

TEST_F(TrackedDeathTest, AllocationFailureIsFatal) {
    trackedSetPrintHook([](const char* t) { return std::fputs(t, stderr); });
    // In its low 32 bits this size is fffffff7, which is -9 as a signed number; the message shows
    // both forms.
    const size_t huge = SIZE_MAX - 8;
    EXPECT_EXIT(trackedMalloc(huge, "a.cpp", 1), testing::ExitedWithCode(1),
                "malloc: Error allocating block of size -9 \\(fffffff7\\), a\\.cpp 1\n");
    EXPECT_EXIT(trackedCalloc(SIZE_MAX / 2, 4, "b.cpp", 2), testing::ExitedWithCode(1),
                "calloc: Error allocating block of size");
    EXPECT_EXIT(
        {
            void* p = trackedMalloc(4, "c.cpp", 3);
            trackedRealloc(p, huge, "c.cpp", 4);
        },
        testing::ExitedWithCode(1), "realloc: Error allocating block of size .*c\\.cpp 4\n");
}

TEST_F(TrackedDeathTest, FailureWithoutPrintHookStillExits) {
    // With no hook there is nowhere to print, so stderr must stay empty, but the exit code is
    // still 1.
    trackedSetPrintHook(nullptr);
    EXPECT_EXIT(trackedFree(nullptr, "x", 1), testing::ExitedWithCode(1), "^$");
}

}  // namespace
