/*
 * Checks the rectangle code against a brute-force model in which a rectangle is simply the set of
 * its pixels, so the pieces left by clipping and subtracting can be compared however the area was
 * cut up. Random rounds with fixed seeds run through that model, while hand-written cases pin
 * piece order, edge contact, pool growth and allocation failure. Nodes come from a shared pool, so
 * the tests hand their lists back, and those that count nodes depend on the pool being empty when
 * they start.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "host/headless/headless.h"
#include "krx/core/memory.h"
#include "krx/gfx/rect.h"
#include "support/reset_all.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Both edges are inclusive, so {5, 5, 5, 5} is one pixel, and a rectangle whose right is less than
// its left gives the empty set.
Pixels pixelsOf(const Rect& r) {
    Pixels p;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) p.insert({x, y});
    return p;
}

std::vector<Rect> toVector(const RectNode* list) {
    std::vector<Rect> out;
    for (; list; list = list->next) out.push_back(list->rect);
    return out;
}

// The pieces are non-empty, never overlap, and cover exactly `expected`.
void expectExactCover(const RectNode* list, const Pixels& expected) {
    // insert().second is false for a pixel that an earlier piece already covered. A failed ASSERT
    // leaves only this helper, so a caller that must stop has to test HasFatalFailure() itself.
    Pixels covered;
    for (const Rect& r : toVector(list)) {
        ASSERT_LE(r.left, r.right);
        ASSERT_LE(r.top, r.bottom);
        for (const auto& p : pixelsOf(r)) ASSERT_TRUE(covered.insert(p).second) << "pieces overlap";
    }
    EXPECT_EQ(covered, expected);
}

Rect randomRect(std::mt19937& rng) {
    std::uniform_int_distribution<int> pos(-4, 16), size(1, 12);
    const int l = pos(rng), t = pos(rng);
    // The -1 fits the inclusive edges: l = 3 with a size of 1 gives right = 3. Sizes start at 1,
    // so the result is never empty.
    return {l, t, l + size(rng) - 1, t + size(rng) - 1};
}

int g_failAfter = -1;  // allocations left before the heap runs dry; -1 never
void* limitedMalloc(size_t n) {
    // Zero is sticky: once the countdown reaches it, further calls fail until a test sets a new
    // value.
    if (g_failAfter == 0) return nullptr;
    if (g_failAfter > 0) --g_failAfter;
    return mem_default_malloc(n);
}

class RectTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        g_failAfter = -1;
    }
};

TEST_F(RectTest, ClipListMatchesPixelModel) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round) {
        const Rect start = randomRect(rng);
        RectNode* list = rect_alloc();
        ASSERT_NE(list, nullptr);
        list->rect = start;
        list->next = nullptr;
        Pixels model = pixelsOf(start);
        const int cuts = 1 + round % 6;
        for (int c = 0; c < cuts; ++c) {
            const Rect cut = randomRect(rng);
            rect_clip_list(&list, cut);
            // The cut may reach outside the start rectangle; erasing a pixel the model doesn't
            // hold does nothing.
            for (const auto& p : pixelsOf(cut)) model.erase(p);
            expectExactCover(list, model);
            if (HasFatalFailure()) return;
        }
        rectReleaseList(list);
    }
}

TEST_F(RectTest, SubtractAndIntersectMatchPixelModel) {
    std::mt19937 rng(99);
    for (int round = 0; round < 500; ++round) {
        const Rect a = randomRect(rng), b = randomRect(rng);
        Pixels outside = pixelsOf(a), inside;
        for (const auto& p : pixelsOf(b)) {
            // erase returns 1 only for a pixel that a also has, so shared pixels move from outside
            // to inside.
            if (outside.erase(p)) inside.insert(p);
        }
        RectNode* pieces = rect_subtract(a, b);
        expectExactCover(pieces, outside);
        rectReleaseList(pieces);

        Rect out{};
        const int result = rect_intersect(a, b, &out);
        if (inside.empty()) {
            EXPECT_EQ(result, -1);
            // Without a common pixel, out is still written: it must hold the first rectangle.
            EXPECT_EQ(out, a);
        } else {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(pixelsOf(out), inside);
        }
        rect_union(a, b, &out);
        EXPECT_EQ(out, (Rect{std::min(a.left, b.left), std::min(a.top, b.top),
                             std::max(a.right, b.right), std::max(a.bottom, b.bottom)}));
    }
}

// The two functions cut the same four pieces but list them differently: clipping gives top,
// bottom, left, right, subtracting gives top, left, right, bottom. In both, the top and bottom
// strips take the full width and the side pieces only rows 40 to 59.
TEST_F(RectTest, PieceOrder) {
    RectNode* list = rect_alloc();
    list->rect = {0, 0, 99, 99};
    list->next = nullptr;
    rect_clip_list(&list, {40, 40, 59, 59});
    EXPECT_EQ(
        toVector(list),
        (std::vector<Rect>{{0, 0, 99, 39}, {0, 60, 99, 99}, {0, 40, 39, 59}, {60, 40, 99, 59}}));
    rectReleaseList(list);

    RectNode* pieces = rect_subtract({0, 0, 99, 99}, {40, 40, 59, 59});
    EXPECT_EQ(
        toVector(pieces),
        (std::vector<Rect>{{0, 0, 99, 39}, {0, 40, 39, 59}, {60, 40, 99, 59}, {0, 60, 99, 99}}));
    rectReleaseList(pieces);
}

TEST_F(RectTest, EdgesAndCorners) {
    // Touching from outside leaves the node alone; sharing one column splits it.
    RectNode* list = rect_alloc();
    list->rect = {0, 0, 9, 9};
    list->next = nullptr;
    rect_clip_list(&list, {10, 0, 20, 9});
    EXPECT_EQ(toVector(list), (std::vector<Rect>{{0, 0, 9, 9}}));
    rect_clip_list(&list, {9, 0, 20, 9});
    EXPECT_EQ(toVector(list), (std::vector<Rect>{{0, 0, 8, 9}}));
    rect_clip_list(&list, {-5, -5, 50, 50});  // covers it entirely
    EXPECT_EQ(list, nullptr);

    EXPECT_EQ(rect_subtract({0, 0, 9, 9}, {0, 0, 9, 9}), nullptr);
    // Rectangles that don't meet give a new node holding the first one, which the caller has to
    // release.
    RectNode* copy = rect_subtract({0, 0, 9, 9}, {20, 20, 30, 30});
    EXPECT_EQ(toVector(copy), (std::vector<Rect>{{0, 0, 9, 9}}));
    rectReleaseList(copy);

    Rect out{};
    EXPECT_EQ(rect_intersect({0, 0, 5, 5}, {5, 5, 9, 9}, &out), 0);
    EXPECT_EQ(out, (Rect{5, 5, 5, 5}));
}

TEST_F(RectTest, PoolGrowsByTenAndRecycles) {
    RectNode* a = rect_alloc();
    EXPECT_EQ(rectPoolCount(), 9);
    rect_release(a);
    EXPECT_EQ(rectPoolCount(), 10);
    EXPECT_EQ(rect_alloc(), a);  // the head of the pool
    rect_release(a);
    rect_free_pool();
    EXPECT_EQ(rectPoolCount(), 0);
}

TEST_F(RectTest, OutOfMemory) {
    mem_set_hooks(limitedMalloc, mem_default_realloc, mem_default_free);
    g_failAfter = 0;
    EXPECT_EQ(rect_alloc(), nullptr);
    EXPECT_EQ(rect_subtract({0, 0, 9, 9}, {20, 20, 30, 30}), nullptr);

    // Two nodes only: the clipped node's own node makes its first piece,
    // then the clip stops; the node behind it stays as it was.
    g_failAfter = 2;
    // Nodes are allocated one by one, so this call's attempt to grow the pool by ten keeps the two
    // it could get: one is returned, the other waits for the next call.
    RectNode* first = rect_alloc();
    RectNode* second = rect_alloc();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(rectPoolCount(), 0);
    first->rect = {0, 0, 99, 99};
    first->next = second;
    second->rect = {200, 0, 209, 9};
    second->next = nullptr;
    RectNode* list = first;
    rect_clip_list(&list, {40, 40, 59, 59});
    EXPECT_EQ(toVector(list), (std::vector<Rect>{{0, 0, 99, 39}, {200, 0, 209, 9}}));

    // A subtract that runs out half-way gives nothing and loses no node.
    g_failAfter = 0;
    rect_release(list->next);
    list->next = nullptr;
    // Four pieces are needed but the pool holds one node and the heap is dry. That node must be
    // back in the pool afterwards, hence the count of 1.
    EXPECT_EQ(rect_subtract({0, 0, 99, 99}, {40, 40, 59, 59}), nullptr);
    EXPECT_EQ(rectPoolCount(), 1);
    rectReleaseList(list);
}

}  // namespace
