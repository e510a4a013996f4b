// Rectangle lists for clipping: a rectangle split by another, lists of
// non-overlapping pieces, and the node pool they come from. Every edge is
// inclusive (width = right - left + 1); right < left or bottom < top is
// empty. Nodes are recycled through one free list that grows ten nodes at
// a time and is only given back to the heap by rect_free_pool.
#pragma once

#include "host/types.h"

struct Rect {
    i32 left;
    i32 top;
    i32 right;
    i32 bottom;
    bool operator==(const Rect&) const = default;
};

struct RectNode {
    Rect rect;
    RectNode* next;
};

// A node from the pool (fields not cleared), or null when no memory can be had.
RectNode* rect_alloc();
// Puts a node back at the head of the pool.
void rect_release(RectNode* node);
// Frees every pooled node through the library's free function.
void rect_free_pool();
// Removes r from every node of the list; overlapped nodes are replaced by
// the pieces outside r. Out of memory stops the operation at once.
void rect_clip_list(RectNode** list, const Rect& r);
// A new list of the parts of a outside b; null when b covers a or no node
// can be had.
RectNode* rect_subtract(const Rect& a, const Rect& b);
// 0 and the intersection in out; -1 when they do not overlap (out = a).
int rect_intersect(const Rect& a, const Rect& b, Rect* out);
// The smallest rectangle holding both.
void rect_union(const Rect& a, const Rect& b, Rect* out);

// Returns every node of a list to the pool.
void rectReleaseList(RectNode* list);
// Nodes currently in the pool (for tests).
int rectPoolCount();
// Frees the pool (same as rect_free_pool).
void rectReset();
