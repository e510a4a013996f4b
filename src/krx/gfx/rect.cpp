/*
 * Splits, clips and joins rectangles, and hands out the nodes that hold the pieces. rect_alloc and
 * rect_release work on one shared free list, from which rect_clip_list and rect_subtract take
 * their nodes. rect_clip_list changes a list in place, while rect_subtract builds a new list that
 * the caller then owns and gives back with rectReleaseList. The shared list has no lock, so calls
 * must come from one thread at a time.
 */
#include "krx/gfx/rect.h"

#include <algorithm>

#include "krx/core/memory.h"

namespace {

constexpr int kRefillCount = 10;

struct RectState {
    RectNode* pool = nullptr;
};

RectState g_rect;

// With inclusive edges a shared row or column is an overlap: spans 0-9 and 9-20 meet in column 9,
// while 0-9 and 10-20 do not meet.
bool overlaps(const Rect& n, const Rect& r) {
    return !(n.left > r.right || n.top > r.bottom || n.right < r.left || n.bottom < r.top);
}

bool isEmpty(const Rect& r) { return r.right < r.left || r.bottom < r.top; }

}  // namespace

RectNode* rect_alloc() {
    if (!g_rect.pool) {
        for (int i = 0; i < kRefillCount; ++i) {
            auto* node = static_cast<RectNode*>(mem_malloc(sizeof(RectNode)));
            // A refill cut short still serves the request as long as one node was obtained.
            if (!node) break;
            node->next = g_rect.pool;
            g_rect.pool = node;
        }
        if (!g_rect.pool) return nullptr;
    }
    RectNode* node = g_rect.pool;
    g_rect.pool = node->next;
    return node;
}

void rect_release(RectNode* node) {
    if (!node) return;
    node->next = g_rect.pool;
    g_rect.pool = node;
}

void rect_free_pool() {
    while (g_rect.pool) {
        RectNode* next = g_rect.pool->next;
        mem_free(g_rect.pool);
        g_rect.pool = next;
    }
}

void rect_clip_list(RectNode** list, const Rect& r) {
    // The cursor points at the link leading to the current node, so unlinking a node or putting a
    // piece in needs no special case for the head.
    RectNode** cursor = list;
    while (*cursor) {
        RectNode* node = *cursor;
        if (!overlaps(node->rect, r)) {
            cursor = &node->next;
            continue;
        }
        const Rect n = node->rect;
        Rect w = n;
        *cursor = node->next;
        // The node goes back before pieces are taken, so the first rect_alloc returns this same
        // node and its rectangle is overwritten; the copy in n is needed for that reason.
        rect_release(node);

        // Links a piece in at the cursor and moves past it; false when the
        // pool is exhausted (the rest of the list stays as it was).
        auto add = [&cursor](const Rect& piece) {
            RectNode* p = rect_alloc();
            if (!p) return false;
            p->rect = piece;
            p->next = *cursor;
            *cursor = p;
            cursor = &p->next;
            return true;
        };
        if (n.top < r.top) {
            if (!add({n.left, n.top, n.right, r.top - 1})) return;
            // The side strips below use the rows left in w, so the corners are not covered twice.
            w.top = r.top;
        }
        if (n.bottom > r.bottom) {
            if (!add({n.left, r.bottom + 1, n.right, n.bottom})) return;
            w.bottom = r.bottom;
        }
        if (n.left < r.left && !add({n.left, w.top, r.left - 1, w.bottom})) return;
        if (n.right > r.right && !add({r.right + 1, w.top, n.right, w.bottom})) return;
    }
}

RectNode* rect_subtract(const Rect& a, const Rect& b) {
    if (!overlaps(a, b)) {
        RectNode* node = rect_alloc();
        if (!node) return nullptr;
        node->rect = a;
        node->next = nullptr;
        return node;
    }
    const Rect i{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    // For a = {0,0,9,9} and b = {3,3,5,5}: full-width rows 0-2 and 6-9, then columns 0-2 and 6-9
    // of rows 3-5. Where b reaches an edge of a, that candidate is empty and skipped.
    const Rect candidates[4] = {
        {a.left, a.top, a.right, i.top - 1},
        {a.left, i.top, i.left - 1, i.bottom},
        {i.right + 1, i.top, a.right, i.bottom},
        {a.left, i.bottom + 1, a.right, a.bottom},
    };
    RectNode* head = nullptr;
    RectNode** tail = &head;
    for (const Rect& c : candidates) {
        if (isEmpty(c)) continue;
        RectNode* node = rect_alloc();
        if (!node) {
            rectReleaseList(head);
            return nullptr;
        }
        node->rect = c;
        node->next = nullptr;
        *tail = node;
        tail = &node->next;
    }
    return head;
}

int rect_intersect(const Rect& a, const Rect& b, Rect* out) {
    *out = a;
    if (b.right < a.left || b.left > a.right || a.top > b.bottom || a.bottom < b.top) return -1;
    out->left = std::max(a.left, b.left);
    out->right = std::min(a.right, b.right);
    out->top = std::max(a.top, b.top);
    out->bottom = std::min(a.bottom, b.bottom);
    return 0;
}

void rect_union(const Rect& a, const Rect& b, Rect* out) {
    *out = Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

void rectReleaseList(RectNode* list) {
    while (list) {
        RectNode* next = list->next;
        rect_release(list);
        list = next;
    }
}

int rectPoolCount() {
    int n = 0;
    for (RectNode* p = g_rect.pool; p; p = p->next) ++n;
    return n;
}

void rectReset() { rect_free_pool(); }
