/*
 * Exercises the guarded heap, which keeps marks before and after each block, and the hooks that
 * choose the heap behind mem_malloc, mem_realloc and mem_free. Damage is reported as debug text
 * when a block is freed or resized, so the tests capture that text and compare the whole log; an
 * empty log means no damage was reported.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/headless/headless.h"
#include "krx/core/debug.h"
#include "krx/core/memory.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"

namespace {

using testsupport::debugLog;

class GuardedHeapTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        testsupport::captureDebugOutput();
    }
};

TEST_F(GuardedHeapTest, FillsAndAligns) {
    auto* p = static_cast<u8*>(mem_guard_malloc(10));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0xCC);
    std::memset(p, 1, 10);
    mem_guard_free(p);
    EXPECT_EQ(debugLog(), "");
}

TEST_F(GuardedHeapTest, ZeroSizes) {
    EXPECT_EQ(mem_guard_malloc(0), nullptr);
    void* p = mem_guard_malloc(8);
    EXPECT_EQ(mem_guard_realloc(p, 0), nullptr);  // freed
    mem_guard_free(nullptr);
    EXPECT_EQ(debugLog(), "");
}

TEST_F(GuardedHeapTest, ReallocKeepsContentsAndMarks) {
    // A null pointer makes the resize a plain allocation. Each resize must place the end mark for
    // the new size, or the final free would report it.
    auto* p = static_cast<char*>(mem_guard_realloc(nullptr, 5));
    std::memcpy(p, "abcde", 5);
    p = static_cast<char*>(mem_guard_realloc(p, 4000));
    EXPECT_EQ(std::string(p, 5), "abcde");
    p = static_cast<char*>(mem_guard_realloc(p, 3));
    EXPECT_EQ(std::string(p, 3), "abc");
    mem_guard_free(p);
    EXPECT_EQ(debugLog(), "");
}

TEST_F(GuardedHeapTest, ReportsStompedMarks) {
    auto* p = static_cast<u8*>(mem_guard_malloc(7));
    // The end mark follows the data without padding, so p[7] of a 7-byte block is its first byte.
    p[7] = 0;  // one byte past the data
    mem_guard_free(p);
    EXPECT_EQ(debugLog(), "Memory footer stomped.\n");

    debugLog().clear();
    p = static_cast<u8*>(mem_guard_malloc(7));
    p[-1] = 0;  // the header mark
    p = static_cast<u8*>(mem_guard_realloc(p, 9));
    EXPECT_EQ(debugLog(), "Memory header stomped.\n");
    mem_guard_free(p);  // the resize rewrote the marks
    EXPECT_EQ(debugLog(), "Memory header stomped.\n");
}

TEST_F(GuardedHeapTest, StompedHeaderDoesNotTrustTheSize) {
    auto* p = static_cast<u8*>(mem_guard_malloc(16));
    // Wreck the whole header: the size would send the footer check (and the
    // fill) far outside the block.
    std::memset(p - kMemGuardHeader, 0x7F, kMemGuardHeader);
    // Only the header message may appear: the footer is found through the size in the header, so
    // it cannot be checked once that is damaged.
    mem_guard_free(p);
    EXPECT_EQ(debugLog(), "Memory header stomped.\n");
}

TEST_F(GuardedHeapTest, HooksAndStrdup) {
    EXPECT_EQ(mem_strdup(nullptr), nullptr);
    // An empty string still takes one byte for its terminator, so this is not a zero-size request,
    // which the guarded heap answers with null.
    char* s = mem_strdup("");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
    mem_free(s);
    s = mem_strdup("text");
    EXPECT_STREQ(s, "text");
    mem_free(s);

    // Each block made so far is already freed, since a block must go back to the heap it came
    // from. For the same reason q is freed before the hooks change again.
    mem_set_hooks(mem_default_malloc, mem_default_realloc, mem_default_free);
    void* p = mem_malloc(3);
    p = mem_realloc(p, 30);
    mem_free(p);  // plain heap: no marks to check

    // Once the window system runs, the hooks are fixed.
    memSetWindowSystemRunning(true);
    mem_set_hooks(mem_guard_malloc, mem_guard_realloc, mem_guard_free);
    void* q = mem_malloc(0);  // the guarded heap would give null
    EXPECT_NE(q, nullptr);
    mem_free(q);
    memSetWindowSystemRunning(false);
    mem_set_hooks(mem_guard_malloc, mem_guard_realloc, mem_guard_free);
    // Null shows that the guarded hooks were accepted once the flag was cleared.
    EXPECT_EQ(mem_malloc(0), nullptr);
    EXPECT_EQ(debugLog(), "");
}

}  // namespace
