#include "krx/files/lzss.h"

#include <cstring>

namespace {

constexpr size_t kInputBuffer = 1024;
constexpr size_t kMaxGroupIn = 17;                   // flag byte + 8 references
constexpr size_t kMaxGroupOut = 8 * kLzssMaxMatch;  // 144
constexpr unsigned kMask = kLzssWindow - 1;

// Input in memory: the whole packed stream is available at once.
struct MemoryInput {
    const u8* p;
    const u8* end;
    void refill() {}
};

// Input from a stream, read ahead through a 1,024-byte buffer.
struct StreamInput {
    StreamInput(std::FILE* s, u64 packed) : stream(s), due(packed) {}
    StreamInput(const StreamInput&) = delete;
    std::FILE* stream;
    u64 due;  // packed bytes not yet read from the stream
    u8 buffer[kInputBuffer];
    const u8* p = buffer;
    const u8* end = buffer;
    void refill() {
        size_t left = static_cast<size_t>(end - p);
        if (left >= kMaxGroupIn || due == 0) return;
        std::memmove(buffer, p, left);
        size_t want = kInputBuffer - left;
        if (want > due) want = static_cast<size_t>(due);
        size_t got = std::fread(buffer + left, 1, want, stream);
        // A short read ends the input: nothing more is due.
        due = got < want ? 0 : due - got;
        p = buffer;
        end = buffer + left + got;
    }
};

// Decodes the stream behind `in`; `packed` counts the bytes of the stream
// not yet consumed (those in the input's buffer included).
template <class Input>
size_t decode(Input& in, u64 packed, u8* out, size_t outSize, LzssStatus* status) {
    u8 window[kLzssWindow];
    std::memset(window, ' ', kLzssStart);
    std::memset(window + kLzssStart, 0, kLzssMaxMatch);
    unsigned r = kLzssStart;
    size_t w = 0;
    LzssStatus result = LzssStatus::Ok;

    for (;;) {
        in.refill();
        if (packed == 0) break;
        size_t avail = static_cast<size_t>(in.end - in.p);
        if (avail == 0) {
            result = LzssStatus::Truncated;
            break;
        }
        if (avail >= kMaxGroupIn && packed >= kMaxGroupIn && outSize - w >= kMaxGroupOut) {
            // A whole group fits both the input and the output: no checks.
            const u8* p = in.p;
            unsigned flags = *p++;
            for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
                if (flags & 1) {
                    u8 c = *p++;
                    out[w++] = c;
                    window[r] = c;
                    r = (r + 1) & kMask;
                } else {
                    unsigned pos = p[0] | ((p[1] & 0xF0u) << 4);
                    unsigned len = (p[1] & 0x0Fu) + 3;
                    p += 2;
                    for (unsigned k = 0; k < len; ++k) {
                        u8 c = window[(pos + k) & kMask];
                        out[w++] = c;
                        window[r] = c;
                        r = (r + 1) & kMask;
                    }
                }
            }
            packed -= static_cast<u64>(p - in.p);
            in.p = p;
            continue;
        }
        // The tail: item by item, checking input and output.
        unsigned flags = *in.p++;
        --packed;
        for (int bit = 0; bit < 8 && packed > 0 && result == LzssStatus::Ok; ++bit, flags >>= 1) {
            avail = static_cast<size_t>(in.end - in.p);
            if (flags & 1) {
                if (avail < 1) {
                    result = LzssStatus::Truncated;
                    break;
                }
                if (w >= outSize) {
                    result = LzssStatus::Overflow;
                    break;
                }
                u8 c = *in.p++;
                --packed;
                out[w++] = c;
                window[r] = c;
                r = (r + 1) & kMask;
            } else {
                if (avail < 2 || packed < 2) {
                    result = LzssStatus::Truncated;
                    break;
                }
                unsigned pos = in.p[0] | ((in.p[1] & 0xF0u) << 4);
                unsigned len = (in.p[1] & 0x0Fu) + 3;
                in.p += 2;
                packed -= 2;
                for (unsigned k = 0; k < len; ++k) {
                    if (w >= outSize) {
                        result = LzssStatus::Overflow;
                        break;
                    }
                    u8 c = window[(pos + k) & kMask];
                    out[w++] = c;
                    window[r] = c;
                    r = (r + 1) & kMask;
                }
            }
        }
        if (result != LzssStatus::Ok) break;
    }
    if (status) *status = result;
    return w;
}

}  // namespace

size_t lzss_decode(std::FILE* stream, void* destination, size_t destinationSize, u32 packedLength,
                   LzssStatus* status) {
    if (!stream || (!destination && destinationSize != 0)) {
        if (status) *status = LzssStatus::Truncated;
        return 0;
    }
    long start = std::ftell(stream);
    StreamInput in(stream, packedLength);
    size_t written =
        decode(in, packedLength, static_cast<u8*>(destination), destinationSize, status);
    // Leave the stream after the packed data even when decoding stopped early.
    if (start >= 0) std::fseek(stream, start + static_cast<long>(packedLength), SEEK_SET);
    return written;
}

size_t lzssDecodeMemory(const u8* packed, size_t packedLength, void* destination,
                        size_t destinationSize, LzssStatus* status) {
    if ((!packed && packedLength != 0) || (!destination && destinationSize != 0)) {
        if (status) *status = LzssStatus::Truncated;
        return 0;
    }
    MemoryInput in{packed, packed + packedLength};
    return decode(in, packedLength, static_cast<u8*>(destination), destinationSize, status);
}

u64 lzssMaxOutput(u64 packedLength) {
    // Per full group: 17 bytes in, 144 out; a partial group does no better.
    return (packedLength / kMaxGroupIn + 1) * kMaxGroupOut;
}
