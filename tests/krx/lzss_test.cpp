/*
 * Checks the LZSS decoder against the encoder, against hand-made streams and against a plain ring
 * decoder kept here as the reference. sampleData makes repeatable input, the encoder packs it, and
 * decodeAll unpacks it into a buffer of a given size, so that a test can compare both bytes and
 * status. The decoder is entered from memory and from a FILE, and both ways must give the same
 * output. The later tests cover a destination that is too small, packed data that ends early, the
 * file position after a decode, and the block form of data that does not shrink.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "krx/files/lzss.h"
#include "pack/lzss_encoder.h"

namespace {

std::vector<u8> sampleData(size_t n, u32 seed) {
    // Text-like data with repeats, some runs and some noise.
    std::vector<u8> out;
    // The generator wraps modulo 2^32, so a seed gives the same bytes on every run. Its low bits
    // repeat with short periods, so r is taken from bits 16 to 30.
    u32 x = seed;
    const char* words[] = {"ship ", "helm ", "torpedo ", "shield ", "warp ", "\r\n", "zeltor "};
    while (out.size() < n) {
        x = x * 1103515245u + 12345u;
        u32 r = (x >> 16) & 0x7FFF;
        // A multiple of 11 gives a run of r % 40 bytes, which can be empty: r = 55 adds 15 bytes
        // of value 55, r = 440 adds none.
        if (r % 11 == 0) {
            out.insert(out.end(), r % 40, static_cast<u8>(r));
        } else if (r % 5 == 0) {
            out.push_back(static_cast<u8>(r >> 3));
        } else {
            const char* w = words[r % 7];
            out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        }
    }
    // The last piece can run past n; the cut makes the length exact.
    out.resize(n);
    return out;
}

std::vector<u8> decodeAll(const std::vector<u8>& packed, size_t size, LzssStatus* status) {
    std::vector<u8> out(size);
    // The returned count trims the buffer, so a decode that stops early differs from the expected
    // data in length too.
    size_t n = lzssDecodeMemory(packed.data(), packed.size(), out.data(), out.size(), status);
    out.resize(n);
    return out;
}

TEST(Lzss, RoundTripsThroughTheEncoder) {
    // The sizes sit on both sides of the 4,096-byte window, and 70,000 wraps the ring many times.
    // Size 0 must give an empty result with status Ok.
    for (size_t n : {0u, 1u, 2u, 17u, 100u, 4095u, 4096u, 4097u, 16384u, 70000u}) {
        std::vector<u8> data = sampleData(n, static_cast<u32>(n) + 7);
        std::vector<u8> packed = pack::lzssEncode(data);
        LzssStatus status;
        EXPECT_EQ(decodeAll(packed, data.size(), &status), data) << n;
        EXPECT_EQ(status, LzssStatus::Ok) << n;
        if (n >= 4096) {
            EXPECT_LT(packed.size(), data.size()) << n;
        }
    }
}

TEST(Lzss, DecodesTheWindowsEdgeCases) {
    struct Case {
        const char* what;
        std::vector<u8> packed;
        std::string expected;
    };
    const Case cases[] = {
        // Reference to position 4,000 with length 18: the initial spaces.
        {"initial window", {0x00, 0xA0, 0xFF}, std::string(18, ' ')},
        // 'A' lands at 4,078; a reference there with length 18 repeats it.
        {"overlapping copy", {0x01, 'A', 0xEE, 0xFF}, std::string(19, 'A')},
        // A full group of eight literals, then a one-literal group.
        {"short last group",
         {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x01, 'i'},
         "abcdefghi"},
        {"flag byte only", {0x00}, ""},
        {"empty", {}, ""},
    };
    for (const Case& c : cases) {
        LzssStatus status;
        // The expected outputs are all shorter than 64 bytes, so the packed data ends the decode
        // and not the destination.
        std::vector<u8> out = decodeAll(c.packed, 64, &status);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.what;
        EXPECT_EQ(status, LzssStatus::Ok) << c.what;
    }
}

// The decoder copies references straight from its output once 4,096 bytes
// are out, and whole groups without checks; any stream must still decode
// exactly as the ring of the format's definition does. Random streams (any
// window position, any length, short and overlapping distances, the
// current slot) against a plain ring decoder.
std::vector<u8> ringDecode(const std::vector<u8>& packed, size_t limit) {
    u8 ring[kLzssWindow];
    std::memset(ring, ' ', kLzssStart);
    // The window's last 18 slots start as zeros, not spaces, so an early reference to one that is
    // still unwritten yields zero bytes.
    std::memset(ring + kLzssStart, 0, kLzssMaxMatch);
    unsigned r = kLzssStart;
    std::vector<u8> out;
    size_t i = 0;
    while (i < packed.size()) {
        unsigned flags = packed[i++];
        // A group can end early: once the input runs out, its remaining flag bits mean nothing.
        for (int bit = 0; bit < 8 && i < packed.size(); ++bit, flags >>= 1) {
            if (flags & 1) {
                if (out.size() >= limit) return out;
                out.push_back(ring[r] = packed[i++]);
                r = (r + 1) & (kLzssWindow - 1);
                continue;
            }
            if (i + 2 > packed.size()) return out;
            // The second byte's high four bits are bits 8 to 11 of the position, and its low four
            // are the length less 3: 0xA0, 0xFF gives position 0xFA0 = 4,000 and length 15 + 3 =
            // 18.
            const unsigned pos = packed[i] | ((packed[i + 1] & 0xF0u) << 4),
                           len = (packed[i + 1] & 0x0Fu) + 3;
            i += 2;
            for (unsigned k = 0; k < len; ++k) {
                if (out.size() >= limit) return out;
                // Each byte enters the ring before the next is read, so a reference may overlap
                // its own output: at distance 1 it repeats the last byte len times.
                out.push_back(ring[r] = ring[(pos + k) & (kLzssWindow - 1)]);
                r = (r + 1) & (kLzssWindow - 1);
            }
        }
    }
    return out;
}

TEST(Lzss, RandomStreamsDecodeAsTheRingDoes) {
    u32 x = 99;
    auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 16; };
    for (int stream = 0; stream < 40; ++stream) {
        std::vector<u8> packed;
        size_t out = 0;
        while (out < 20000) {
            const u8 flags = static_cast<u8>(next());
            packed.push_back(flags);
            for (int bit = 0; bit < 8; ++bit) {
                if (flags & (1 << bit)) {
                    packed.push_back(static_cast<u8>(next()));
                    ++out;
                    continue;
                }
                // Mostly short distances back from the write position,
                // sometimes any window position.
                const unsigned r = static_cast<unsigned>(kLzssStart + out) & (kLzssWindow - 1);
                // Distance 0 names the slot about to be written, which still holds the byte from
                // 4,096 back or the initial fill. Distances 1 and 2 are below the shortest length
                // of 3, so those copies must overlap.
                const unsigned back = next() % 4 == 0 ? next() % 4096 : 1 + next() % 40;
                // r - back can wrap below zero, and the mask brings it into the window: r = 5 and
                // back = 10 give 4,091. Here len is the stored value, 3 less than the real length.
                const unsigned pos = (r - back) & (kLzssWindow - 1), len = next() % 16;
                packed.push_back(static_cast<u8>(pos));
                packed.push_back(static_cast<u8>(((pos >> 4) & 0xF0) | len));
                out += len + 3;
            }
        }
        // out is the exact total the stream yields, so the limit cuts nothing off and the real
        // decoder gets a destination with no spare byte.
        const std::vector<u8> expected = ringDecode(packed, out);
        LzssStatus status;
        EXPECT_EQ(decodeAll(packed, expected.size(), &status), expected) << "stream " << stream;
        EXPECT_EQ(status, LzssStatus::Ok) << "stream " << stream;
        // From a stream, through the read-ahead buffer.
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(packed.data(), 1, packed.size(), f);
        // C requires a reposition between writing a stream and reading it.
        std::fseek(f, 0, SEEK_SET);
        std::vector<u8> viaStream(expected.size());
        EXPECT_EQ(
            lzss_decode(f, viaStream.data(), viaStream.size(), static_cast<u32>(packed.size())),
            expected.size());
        EXPECT_EQ(viaStream, expected) << "stream " << stream;
        std::fclose(f);
    }
}

TEST(Lzss, OutputIsBoundedByTheDestination) {
    std::vector<u8> data = sampleData(5000, 3);
    std::vector<u8> packed = pack::lzssEncode(data);
    // One group yields at most 8 * 18 = 144 bytes, so 143 and 144 straddle the room a whole group
    // can need. 4,999 is one byte short of the data.
    for (size_t room : {0u, 1u, 143u, 144u, 4999u}) {
        // An exactly sized heap block: any write past it is caught.
        std::vector<u8> out(room);
        LzssStatus status;
        size_t n = lzssDecodeMemory(packed.data(), packed.size(), out.data(), room, &status);
        EXPECT_EQ(status, LzssStatus::Overflow) << room;
        EXPECT_EQ(n, room);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << room;
    }
    // A reference cut off by the packed length is a truncated stream.
    std::vector<u8> cut = {0x00, 0xA0};
    LzssStatus status;
    decodeAll(cut, 64, &status);
    EXPECT_EQ(status, LzssStatus::Truncated);
}

TEST(Lzss, StreamDecoderLeavesTheStreamAfterThePackedData) {
    std::vector<u8> data = sampleData(9000, 11);
    std::vector<u8> packed = pack::lzssEncode(data);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite("HEAD", 1, 4, f);
    std::fwrite(packed.data(), 1, packed.size(), f);
    std::fwrite("TAIL", 1, 4, f);

    std::vector<u8> out(data.size());
    LzssStatus status;
    std::fseek(f, 4, SEEK_SET);
    EXPECT_EQ(lzss_decode(f, out.data(), out.size(), static_cast<u32>(packed.size()), &status),
              data.size());
    EXPECT_EQ(status, LzssStatus::Ok);
    EXPECT_EQ(out, data);
    // Read-ahead can take in bytes of TAIL, yet the position must end just past the packed data so
    // that a caller can read on from there.
    EXPECT_EQ(std::ftell(f), static_cast<long>(4 + packed.size()));

    // Stopped by the destination: still left after the packed data.
    std::fseek(f, 4, SEEK_SET);
    std::vector<u8> small(100);
    EXPECT_EQ(lzss_decode(f, small.data(), small.size(), static_cast<u32>(packed.size()), &status),
              100u);
    EXPECT_EQ(status, LzssStatus::Overflow);
    EXPECT_EQ(std::ftell(f), static_cast<long>(4 + packed.size()));

    // A packed length past the end of the file.
    std::fseek(f, 4, SEEK_SET);
    // The spare 4,096 bytes hold whatever the four bytes of TAIL decode to, so the input runs out
    // before the destination does.
    std::vector<u8> roomy(data.size() + 4096);
    lzss_decode(f, roomy.data(), roomy.size(), static_cast<u32>(packed.size() + 1000), &status);
    EXPECT_EQ(status, LzssStatus::Truncated);
    std::fclose(f);
}

TEST(Lzss, BlockEncodingStoresWhatDoesNotCompress) {
    std::vector<u8> noise(20000);
    u32 x = 99;
    for (u8& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<u8>(x >> 23);
    }
    std::vector<u8> blocks = pack::encodeBlocks(noise);
    ASSERT_GE(blocks.size(), 2u);
    // The size is stored high byte first, with the top bit marking a stored block: 16,384 is
    // 0x4000, so the header is 0xC0, 0x00.
    EXPECT_EQ(blocks[0], 0x80 | (16384 >> 8));  // stored, 16,384 bytes
    EXPECT_EQ(blocks[1], 0x00);
    // 20,000 bytes split into 16,384 and 3,616, each with a two-byte header.
    EXPECT_EQ(blocks.size(), 20000u + 4u);
}

}  // namespace
