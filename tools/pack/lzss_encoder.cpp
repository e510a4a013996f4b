/*
 * Compresses bytes into LZSS streams, whole or block by block. lzssEncode walks the input once and
 * greedily takes the longest match it finds among earlier positions with the same three-byte hash,
 * or else a literal. Two arrays, head and prev, chain those positions from newest to oldest.
 * encodeBlocks calls it afresh on each block, so no block refers back to another.
 */
#include "pack/lzss_encoder.h"

#include <algorithm>

#include "krx/core/bytes.h"
#include "krx/files/db.h"
#include "krx/files/lzss.h"

namespace pack {

namespace {

constexpr size_t kMinMatch = 3;
constexpr size_t kMaxDistance = kLzssWindow - 1;
constexpr int kMaxChain = 128;
constexpr size_t kHashSize = 1 << 14;

size_t hash3(const u8* p) { return ((p[0] << 8) ^ (p[1] << 4) ^ p[2]) & (kHashSize - 1); }

}  // namespace

std::vector<u8> lzssEncode(std::span<const u8> input) {
    // The encoder works on the window's initial spaces followed by the
    // input, so that window position = index mod 4,096.
    std::vector<u8> v(kLzssStart, ' ');
    v.insert(v.end(), input.begin(), input.end());
    const size_t total = v.size();

    std::vector<i64> head(kHashSize, -1);
    std::vector<i64> prev(kLzssWindow, -1);
    auto insert = [&](size_t k) {
        // The hash needs three bytes, so the last two positions are left out.
        if (k + 2 >= total) return;
        size_t h = hash3(&v[k]);
        prev[k & (kLzssWindow - 1)] = head[h];
        head[h] = static_cast<i64>(k);
    };
    for (size_t k = 0; k < kLzssStart; ++k) insert(k);

    std::vector<u8> out;
    out.reserve(input.size() / 2 + 16);
    size_t flagPos = 0;
    int bit = 8;
    size_t i = kLzssStart;
    while (i < total) {
        if (bit == 8) {
            flagPos = out.size();
            out.push_back(0);
            bit = 0;
        }
        size_t bestLen = 0, bestPos = 0;
        const size_t maxLen = std::min(kLzssMaxMatch, total - i);
        if (maxLen >= kMinMatch) {
            i64 j = head[hash3(&v[i])];
            for (int chain = 0; j >= 0 && chain < kMaxChain; ++chain) {
                size_t cand = static_cast<size_t>(j);
                // Older candidates lie farther back, so the first one out of reach ends the
                // search. Within reach, prev's slot is still the candidate's own, since reusing it
                // takes a position 4,096 later.
                if (cand >= i || i - cand > kMaxDistance) break;
                // A match may run past i into bytes it produces itself: eight equal bytes can be
                // one literal and a reference of length 7 at distance 1.
                size_t len = 0;
                while (len < maxLen && v[cand + len] == v[i + len]) ++len;
                if (len > bestLen) {
                    bestLen = len;
                    bestPos = cand;
                    if (len == maxLen) break;
                }
                i64 next = prev[cand & (kLzssWindow - 1)];
                if (next >= j) break;
                j = next;
            }
        }
        if (bestLen >= kMinMatch) {
            // Position 0x5A3 with length 10 gives the bytes A3 57: the low eight bits, then the
            // high four above the length minus 3.
            unsigned p = static_cast<unsigned>(bestPos & (kLzssWindow - 1));
            out.push_back(static_cast<u8>(p & 0xFF));
            out.push_back(static_cast<u8>(((p >> 4) & 0xF0) | (bestLen - kMinMatch)));
            // Positions inside the match are chained too, so later matches can start there.
            for (size_t k = 0; k < bestLen; ++k) insert(i + k);
            i += bestLen;
        } else {
            out[flagPos] = static_cast<u8>(out[flagPos] | (1u << bit));
            out.push_back(v[i]);
            insert(i);
            ++i;
        }
        ++bit;
    }
    return out;
}

std::vector<u8> encodeBlocks(std::span<const u8> input) {
    ByteWriter w;
    for (size_t at = 0; at < input.size(); at += kDbBlockSize) {
        auto block = input.subspan(at, std::min<size_t>(kDbBlockSize, input.size() - at));
        std::vector<u8> packed = lzssEncode(block);
        if (packed.size() < block.size() && packed.size() <= 0x7FFF) {
            w.be16(static_cast<u16>(packed.size()));
            w.bytes(packed.data(), packed.size());
        } else {
            // A full raw block of 16,384 bytes gets the header 0xC000.
            w.be16(static_cast<u16>(0x8000 | block.size()));
            w.bytes(block.data(), block.size());
        }
    }
    return std::move(w.data());
}

}  // namespace pack
