// The ship model's blocks come from the tracked allocator, which refuses a
// null block: SHIP_FREE frees a pointer variable when it holds a block and
// clears it.
#pragma once

#include "krx/core/alloc.h"

#define SHIP_FREE(var)                        \
    do {                                      \
        if (var) TRACKED_FREE_AND_CLEAR(var); \
    } while (0)
