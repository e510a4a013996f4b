// The string pool: reference-counted texts shared by a small index. The
// ship model and the bridge stations keep indexes, never addresses, because
// a pooled text moves when the pool grows or is compacted.
#pragma once

#include <cstddef>

#include "host/types.h"

// Pools a copy of the text (or shares an equal one) and returns its index;
// -1 when the text cannot be pooled (no text, too long, or no index left).
i16 strmgrAddString(const char* text);
// Drops one reference; the last one removes the text and compacts the pool.
// A free or out-of-range index is ignored.
void strmgrFreeString(i16 index);
// The pooled text, valid until the next add or free; null for a free or
// out-of-range index, or when nothing was ever pooled.
const char* strmgrGetString(i16 index);

// Frees the pool and its index table (part of miscShutdown).
void strmgrReset();

// Inspection for tests and diagnostics.
int strmgrRefCount(i16 index);  // 0 for a free index
size_t strmgrBlockSize();       // bytes of records in use
size_t strmgrIndexCount();      // entries of the index table
