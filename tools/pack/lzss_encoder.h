// The LZSS encoder that matches the archive decoder: a 4,096-byte window
// that starts as 4,078 spaces, groups of a flag byte (bit set: literal)
// and up to eight items, references of 3 to 18 bytes.
#pragma once

#include <span>
#include <vector>

#include "host/types.h"

namespace pack {

// One LZSS stream for the whole input (a fresh window).
std::vector<u8> lzssEncode(std::span<const u8> input);

// The block encoding: the input cut into 16,384-byte blocks, each with a
// big-endian u16 header: an LZSS stream of h bytes, or (bit 15 set) h &
// 0x7FFF raw bytes when compression does not pay.
std::vector<u8> encodeBlocks(std::span<const u8> input);

}  // namespace pack
