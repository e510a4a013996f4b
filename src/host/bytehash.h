// A fast hash of runs of bytes, to tell whether pixels changed since they
// were last seen. Its values are compared only with its own values of the
// same run: none is stored or sent.
#pragma once

#include <cstring>

#include "host/types.h"

namespace host {

// Four lanes of multiply-xor over 8-byte words, and the bytes left over
// with each run's length: runs added in another split hash apart.
class ByteHash {
public:
    void add(const u8* bytes, size_t n) {
        size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            for (int k = 0; k < 4; ++k) {
                u64 word;
                std::memcpy(&word, bytes + i + 8 * k, 8);
                lanes_[k] = (lanes_[k] ^ word) * kMultiplier;
            }
        }
        tail_ = (tail_ ^ n) * kMultiplier;
        for (; i < n; ++i) tail_ = (tail_ ^ bytes[i]) * kMultiplier;
    }
    u64 value() const {
        u64 hash = tail_;
        for (const u64 lane : lanes_) hash = (hash ^ (lane >> 29) ^ lane) * kMultiplier;
        return hash;
    }

private:
    static constexpr u64 kMultiplier = 0x9E3779B97F4A7C15ull;
    u64 lanes_[4] = {1, 2, 3, 4};
    u64 tail_ = 0;
};

}  // namespace host
