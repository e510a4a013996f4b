// LZSS decompression for archive members: a 4,096-byte window that starts
// filled with spaces (write position 4,078), groups of one flag byte and up
// to eight items (bit set: a literal byte; bit clear: a 2-byte reference to
// a window position with a length of 3 to 18 bytes).
//
// The output is bounded by the destination size: a stream that would
// decode past it stops there and reports the overflow.
#pragma once

#include <cstddef>
#include <cstdio>

#include "host/types.h"

constexpr size_t kLzssWindow = 4096;
constexpr size_t kLzssMaxMatch = 18;
constexpr size_t kLzssStart = kLzssWindow - kLzssMaxMatch;  // 4,078

enum class LzssStatus {
    Ok,         // the whole stream was decoded
    Overflow,   // it would have written past the destination
    Truncated,  // the stream ended before its packed length (or mid-item)
};

// Decodes the packed-length bytes that follow the stream's current offset
// into the destination; returns the bytes written. The stream is left
// right after the packed data whatever happened.
size_t lzss_decode(std::FILE* stream, void* destination, size_t destinationSize, u32 packedLength,
                   LzssStatus* status = nullptr);

// The same over bytes in memory.
size_t lzssDecodeMemory(const u8* packed, size_t packedLength, void* destination,
                        size_t destinationSize, LzssStatus* status = nullptr);

// The largest output a stream of packed-length bytes can decode to (every
// group one flag byte and eight 18-byte references).
u64 lzssMaxOutput(u64 packedLength);
