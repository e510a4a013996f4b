#include "krx/files/lzss.h"

#include <cstring>

namespace {

constexpr size_t kInputBuffer = 1024;
constexpr size_t kMaxGroupIn = 17;                  // flag byte + 8 references
constexpr size_t kReadAhead = 64;                   // input kept ahead for whole groups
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
        if (left >= kReadAhead || due == 0) return;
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

// The output is contiguous, so once 4,096 bytes are out the window is the
// last 4,096 output bytes: a reference is a copy from `distance` bytes back
// in the output, and the ring is no longer needed. Before that a reference
// may reach the window's initial spaces and zeros, so the first 4,096 bytes
// go through the ring as well.
inline unsigned distanceOf(size_t written, unsigned pos) {
    const unsigned d = (static_cast<unsigned>(kLzssStart + written) - pos) & kMask;
    return d == 0 ? static_cast<unsigned>(kLzssWindow) : d;  // the current slot is the oldest byte
}

// Bytes written fewer than this many bytes back may still be on their way
// to the cache: a wide load spanning several of those stores waits for them,
// while byte loads are served from the stores themselves.
constexpr unsigned kRecent = 32;

// Copies a reference of `len` bytes from `distance` back: older bytes 16 at
// a time, recent ones (which may overlap what the copy writes: a distance
// below the length repeats a pattern) byte by byte; a distance of 1 is a
// run of one byte. Up to 32 bytes past the reference may be written.
inline void copyBack(u8* at, unsigned distance, unsigned len) {
    const u8* from = at - distance;
    if (distance >= kRecent) {
        std::memcpy(at, from, 16);
        if (len > 16) std::memcpy(at + 16, from + 16, 16);
    } else if (distance == 1) {
        std::memset(at, *from, 32);
    } else {
        for (unsigned k = 0; k < len; ++k) at[k] = from[k];
    }
}

// The window before 4,096 bytes are out: spaces, then zeros, then what was
// written.
struct Ring {
    u8 bytes[kLzssWindow];
    unsigned at = kLzssStart;  // where the next byte goes
    Ring() {
        std::memset(bytes, ' ', kLzssStart);
        std::memset(bytes + kLzssStart, 0, kLzssMaxMatch);
    }
    u8 operator[](unsigned pos) const { return bytes[pos & kMask]; }
    void push(u8 c) {
        bytes[at] = c;
        at = (at + 1) & kMask;
    }
};

// A whole group once 4,096 bytes are out, with input to spare for 16-byte
// reads: a run of literals (the set bits at the bottom of the flags) is one
// 16-byte copy from the input; bytes copied past a run are overwritten by
// what follows. A reference to older bytes is one 16-byte copy too.
[[gnu::always_inline]] inline const u8* wideGroup(const u8* p, u8* out, size_t& w) {
    unsigned flags = *p++;
    unsigned left = 8;
    while (left) {
        const unsigned run = static_cast<unsigned>(__builtin_ctz(~flags | (1u << left)));
        std::memcpy(out + w, p, 16);
        w += run;
        p += run;
        flags >>= run;
        left -= run;
        if (!left) break;
        const unsigned pos = p[0] | ((p[1] & 0xF0u) << 4);
        const unsigned len = (p[1] & 0x0Fu) + 3;
        const unsigned distance = distanceOf(w, pos);
        if (len <= 16 && distance >= kRecent)
            std::memcpy(out + w, out + w - distance, 16);
        else
            copyBack(out + w, distance, len);
        w += len;
        p += 2;
        flags >>= 1;
        --left;
    }
    return p;
}

// A whole group once 4,096 bytes are out, item by item from the output.
[[gnu::always_inline]] inline const u8* outputGroup(const u8* p, u8* out, size_t& w) {
    unsigned flags = *p++;
    for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
        if (flags & 1) {
            out[w++] = *p++;
        } else {
            const unsigned pos = p[0] | ((p[1] & 0xF0u) << 4);
            const unsigned len = (p[1] & 0x0Fu) + 3;
            p += 2;
            copyBack(out + w, distanceOf(w, pos), len);
            w += len;
        }
    }
    return p;
}

// A whole group among the first 4,096 bytes, through the ring.
[[gnu::always_inline]] inline const u8* ringGroup(const u8* p, u8* out, size_t& w, Ring& ring) {
    unsigned flags = *p++;
    for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
        if (flags & 1) {
            u8 c = *p++;
            out[w++] = c;
            ring.push(c);
        } else {
            unsigned pos = p[0] | ((p[1] & 0xF0u) << 4);
            unsigned len = (p[1] & 0x0Fu) + 3;
            p += 2;
            for (unsigned k = 0; k < len; ++k) {
                u8 c = ring[pos + k];
                out[w++] = c;
                ring.push(c);
            }
        }
    }
    return p;
}

// One group of the tail, item by item, checking input and output.
template <class Input>
[[gnu::always_inline]] inline LzssStatus tailGroup(Input& in, u64& packed, u8* out, size_t outSize,
                                                   size_t& w, Ring& ring) {
    unsigned flags = *in.p++;
    --packed;
    for (int bit = 0; bit < 8 && packed > 0; ++bit, flags >>= 1) {
        const size_t avail = static_cast<size_t>(in.end - in.p);
        if (flags & 1) {
            if (avail < 1) return LzssStatus::Truncated;
            if (w >= outSize) return LzssStatus::Overflow;
            u8 c = *in.p++;
            --packed;
            out[w++] = c;
            ring.push(c);
        } else {
            if (avail < 2 || packed < 2) return LzssStatus::Truncated;
            unsigned pos = in.p[0] | ((in.p[1] & 0xF0u) << 4);
            unsigned len = (in.p[1] & 0x0Fu) + 3;
            in.p += 2;
            packed -= 2;
            for (unsigned k = 0; k < len; ++k) {
                if (w >= outSize) return LzssStatus::Overflow;
                u8 c = w >= kLzssWindow ? out[w - distanceOf(w, (pos + k) & kMask)] : ring[pos + k];
                out[w++] = c;
                ring.push(c);
            }
        }
    }
    return LzssStatus::Ok;
}

// Decodes the stream behind `in`; `packed` counts the bytes of the stream
// not yet consumed (those in the input's buffer included).
template <class Input>
size_t decode(Input& in, u64 packed, u8* out, size_t outSize, LzssStatus* status) {
    Ring ring;
    size_t w = 0;
    LzssStatus result = LzssStatus::Ok;
    // A group whose copies may write up to a 32-byte unit past an item.
    constexpr size_t kGroupRoom = kMaxGroupOut + 32;
    // Input for a group read in 16-byte units (a literal's copy reads 16).
    constexpr size_t kGroupReadIn = kMaxGroupIn + 16;

    for (;;) {
        in.refill();
        if (packed == 0) break;
        const size_t avail = static_cast<size_t>(in.end - in.p);
        if (avail == 0) {
            result = LzssStatus::Truncated;
            break;
        }
        if (avail >= kMaxGroupIn && packed >= kMaxGroupIn && outSize - w >= kGroupRoom) {
            // A whole group fits both the input and the output: no checks.
            const u8* p;
            if (w >= kLzssWindow && avail >= kGroupReadIn)
                p = wideGroup(in.p, out, w);
            else if (w >= kLzssWindow)
                p = outputGroup(in.p, out, w);
            else
                p = ringGroup(in.p, out, w, ring);
            packed -= static_cast<u64>(p - in.p);
            in.p = p;
            continue;
        }
        result = tailGroup(in, packed, out, outSize, w, ring);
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
