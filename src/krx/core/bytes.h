// Byte-order helpers and a bounds-checked reader for parsing untrusted
// files and packets. A read past the end returns zeros and marks the reader
// failed; the parser checks ok() once it has read a record.
#pragma once

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "host/types.h"

inline u16 loadBe16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }
inline u32 loadBe32(const u8* p) {
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}
inline u16 loadLe16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
inline u32 loadLe32(const u8* p) {
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}
inline void storeBe16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}
inline void storeBe32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}
inline void storeLe16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
inline void storeLe32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}

class ByteReader {
public:
    ByteReader(const u8* data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(std::span<const u8> bytes) : ByteReader(bytes.data(), bytes.size()) {}

    size_t size() const { return size_; }
    size_t pos() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == size_; }

    // Moves to an absolute offset; false (and failed) when beyond the end.
    bool seek(size_t pos) {
        if (pos > size_) return fail();
        pos_ = pos;
        return true;
    }
    bool skip(size_t n) {
        if (n > remaining()) return fail();
        pos_ += n;
        return true;
    }
    // A view of the next n bytes, or nothing (and failed) when short.
    const u8* take(size_t n) {
        if (n > remaining()) {
            fail();
            return nullptr;
        }
        const u8* p = data_ + pos_;
        pos_ += n;
        return p;
    }

    u8 u8v() {
        const u8* p = take(1);
        return p ? p[0] : 0;
    }
    u16 be16() {
        const u8* p = take(2);
        return p ? loadBe16(p) : 0;
    }
    u32 be32() {
        const u8* p = take(4);
        return p ? loadBe32(p) : 0;
    }
    u16 le16() {
        const u8* p = take(2);
        return p ? loadLe16(p) : 0;
    }
    u32 le32() {
        const u8* p = take(4);
        return p ? loadLe32(p) : 0;
    }
    float beFloat() {
        u32 bits = be32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    bool bytes(void* out, size_t n) {
        const u8* p = take(n);
        if (!p) return false;
        std::memcpy(out, p, n);
        return true;
    }
    // n bytes as text, cut at the first zero byte.
    std::string text(size_t n) {
        const u8* p = take(n);
        if (!p) return {};
        size_t len = 0;
        while (len < n && p[len]) ++len;
        return std::string(reinterpret_cast<const char*>(p), len);
    }

private:
    bool fail() {
        ok_ = false;
        pos_ = size_;
        return false;
    }
    const u8* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Appends big- and little-endian values to a byte vector (for writers).
class ByteWriter {
public:
    std::vector<u8>& data() { return out_; }
    const std::vector<u8>& data() const { return out_; }
    size_t size() const { return out_.size(); }
    void u8v(u8 v) { out_.push_back(v); }
    void be16(u16 v) { put(v, 2, true); }
    void be32(u32 v) { put(v, 4, true); }
    void le16(u16 v) { put(v, 2, false); }
    void le32(u32 v) { put(v, 4, false); }
    void beFloat(float f) {
        u32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        be32(bits);
    }
    void bytes(const void* p, size_t n) {
        const u8* b = static_cast<const u8*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void text(std::string_view s) { bytes(s.data(), s.size()); }
    // Text in a fixed field: truncated, zero-padded, always terminated.
    void fixedText(std::string_view s, size_t field) {
        size_t n = s.size() < field ? s.size() : field - 1;
        bytes(s.data(), n);
        out_.insert(out_.end(), field - n, 0);
    }
    void patchBe32(size_t at, u32 v) { storeBe32(out_.data() + at, v); }

private:
    void put(u32 v, int n, bool big) {
        for (int i = 0; i < n; ++i) {
            int shift = big ? 8 * (n - 1 - i) : 8 * i;
            out_.push_back(static_cast<u8>(v >> shift));
        }
    }
    std::vector<u8> out_;
};
