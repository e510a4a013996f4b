/*
 * Reads and writes single elements of a payload through its field descriptions, so that byte order
 * and offsets are settled in one place. Each access turns field and index into an address, then
 * goes through the little-endian helpers; floats and doubles pass as raw bits. Neither index nor
 * payload length is checked here: the caller keeps both within the layout.
 */
#include "net/netwire.h"

#include <cstring>

#include "krx/core/bytes.h"
#include "krx/core/textfield.h"

namespace {

// Element 2 of warp's system field (offset 16, four bytes each) lies at 16 + 4 * 2 = 24.
const u8* at(const u8* payload, const WireField& f, int index) {
    return payload + f.offset + f.elementBytes() * index;
}
u8* at(u8* payload, const WireField& f, int index) {
    return payload + f.offset + f.elementBytes() * index;
}

}  // namespace

int wireIntAt(const u8* p, WireType type) {
    switch (type) {
        case WireType::U8:
            return p[0];
        case WireType::I16:
            // The cast carries the sign: bytes FF FF give -1 here, 65535 as U16.
            return static_cast<i16>(loadLe16(p));
        case WireType::U16:
            return loadLe16(p);
        case WireType::U32:
            // Values from 2^31 up come out negative; wireU32 keeps them positive.
            return static_cast<i32>(loadLe32(p));
        default:
            return 0;
    }
}

int wireInt(const u8* payload, const WireField& f, int index) {
    return wireIntAt(at(payload, f, index), f.type);
}

u32 wireU32(const u8* payload, const WireField& f, int index) {
    return loadLe32(at(payload, f, index));
}

float wireF32(const u8* payload, const WireField& f, int index) {
    const u32 bits = loadLe32(at(payload, f, index));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double wireF64(const u8* payload, const WireField& f) {
    const u8* p = at(payload, f, 0);
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const u64 bits = u64(loadLe32(p)) | (u64(loadLe32(p + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const char* wireText(const u8* payload, const WireField& f) {
    // Points into the payload, so it lasts only as long as that buffer.
    return reinterpret_cast<const char*>(payload + f.offset);
}

void wirePut(u8* payload, const WireField& f, i64 value, int index) {
    u8* p = at(payload, f, index);
    switch (f.type) {
        case WireType::U8:
            p[0] = static_cast<u8>(value);
            return;
        case WireType::I16:
        case WireType::U16:
            // Both types share the store, as the low 16 bits are the same for either sign.
            storeLe16(p, static_cast<u16>(value));
            return;
        case WireType::U32:
            storeLe32(p, static_cast<u32>(value));
            return;
        // Float, double and text fields are left unwritten; they have their own writers.
        default:
            return;
    }
}

void wirePutF32(u8* payload, const WireField& f, float value, int index) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    storeLe32(at(payload, f, index), bits);
}

void wirePutF64(u8* payload, const WireField& f, double value) {
    u64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    u8* p = at(payload, f, 0);
    storeLe32(p, static_cast<u32>(bits));
    storeLe32(p + 4, static_cast<u32>(bits >> 32));
}

void wirePutText(u8* payload, const WireField& f, const char* text) {
    // For a text, count is its bytes, terminator included: a 32-byte name keeps at most 31
    // characters.
    copyTextField(reinterpret_cast<char*>(payload + f.offset), static_cast<size_t>(f.count), text);
}
