// The audio file hooks over the file database: plain and packed files, the
// "ZORD" prefix, seeks by decoding forward or restarting, handles, and
// damaged prefix lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_writer.h"
#include "krx/files/db.h"
#include "media/audio.h"
#include "media/sound.h"
#include "media_fixture.h"

namespace {

using mediatest::MediaTest;

// Packed when the name ends in ".ozx".
int packedByName(char* name) {
    const size_t n = std::strlen(name);
    // A name that is only ".ozx" counts as plain, and the length test comes first so that name + n
    // - 4 never points before the string.
    return n > 4 && std::strcmp(name + n - 4, ".ozx") == 0;
}

// A rising ramp with steps of 97: sample 0 is -3000 and sample 31 is 7, so both signs occur. From
// index 369 on the value passes 32767 and the cast wraps it: 32793 becomes -32743.
std::vector<i16> samples(int n, int seed = 0) {
    std::vector<i16> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) s[size_t(i)] = static_cast<i16>(i * 97 - 3000 + seed);
    return s;
}

// Low byte first, whatever the machine's own order: -3000 is 0xF448 and gives 48 F4. The masks cut
// off the sign bits that the int promotion and the shift bring in.
std::vector<u8> pcm(const std::vector<i16>& s) {
    std::vector<u8> out;
    for (i16 v : s) {
        out.push_back(static_cast<u8>(v & 0xFF));
        out.push_back(static_cast<u8>((v >> 8) & 0xFF));
    }
    return out;
}

// Blocks of 16 rows make most inputs here end in a partial block: 100 samples fill six blocks and
// leave 4 over.
std::vector<u8> stream(const std::vector<i16>& s) {
    audiowriter::EncodeOptions o;
    o.rows = 16;
    return audiowriter::encode(s, o, nullptr);
}

class AudioTest : public MediaTest {
protected:
    // The fixture's own setup must come first. If the database does not open, the fatal assertion
    // makes gtest skip the test body.
    void SetUp() override {
        MediaTest::SetUp();
        ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
        audioInit(packedByName);
    }
    // Gives only the bytes that arrived. A negative result becomes an empty vector, so a failed
    // read and the end of the file look the same to the caller.
    std::vector<u8> read(int h, int n) {
        std::vector<u8> out(static_cast<size_t>(n));
        const int got = AudioRead(h, out.data(), n);
        out.resize(static_cast<size_t>(std::max(got, 0)));
        return out;
    }
    // Stops at the first short read. A length that divides evenly costs one extra, empty read: 200
    // bytes in pieces of 4 take 50 full reads and one of 0. The piece must be above 0, or the loop
    // would never end.
    std::vector<u8> readAll(int h, int piece) {
        std::vector<u8> all;
        for (;;) {
            auto part = read(h, piece);
            all.insert(all.end(), part.begin(), part.end());
            if (static_cast<int>(part.size()) < piece) return all;
        }
    }
};

TEST_F(AudioTest, InstallsTheSoundLayersDefaultHooks) {
    const SoundFileIO& io = soundGetDefaultFileIO();
    EXPECT_EQ(io.open, AudioOpen);
    EXPECT_EQ(io.close, AudioClose);
    EXPECT_EQ(io.read, AudioRead);
    EXPECT_EQ(io.write, AudioWrite);
    EXPECT_EQ(io.seek, AudioSeek);
    EXPECT_EQ(io.tell, AudioTell);
    EXPECT_EQ(io.length, AudioFileLength);
    EXPECT_EQ(AudioWrite(1, "x", 1), 0);
    EXPECT_TRUE(logHas("AudioWrite should never be called\n"));
}

TEST_F(AudioTest, PlainFilesAndTheDefaultNameHook) {
    audioInit(nullptr);  // every name becomes ".raw", plain
    dir.write("beep.raw", std::string("\x01\x02\x03\x04\x05", 5));
    // The file on disk is beep.raw; asking for beep.ozx finds it only because the hook rewrites
    // the extension.
    const int h = AudioOpen("beep.ozx", 0x8000);
    ASSERT_EQ(h, 1);
    EXPECT_EQ(AudioFileLength(h), 5);
    EXPECT_EQ(read(h, 2), (std::vector<u8>{1, 2}));
    EXPECT_EQ(AudioTell(h), 2);
    // A plain file's seek gives the database's result.
    EXPECT_EQ(AudioSeek(h, 1, 1), 0);
    // The seek above returned 0, yet the position moved from 2 to 3. A packed file's seek returns
    // the new position instead.
    EXPECT_EQ(AudioTell(h), 3);
    EXPECT_EQ(read(h, 9), (std::vector<u8>{4, 5}));
    EXPECT_EQ(AudioSeek(h, -1, 2), 0);
    EXPECT_EQ(read(h, 9), (std::vector<u8>{5}));
    AudioClose(h);
    EXPECT_EQ(AudioTell(h), -1);
    EXPECT_EQ(AudioOpen("nothing.raw", 0x8000), -1);
    EXPECT_TRUE(logHas("AudioOpen: Couldn't open nothing.raw for read\n"));
    // The hook edits the name in place, so it needs a writable array. Only the part after the last
    // dot changes.
    char name[8] = "a.b.wav";
    EXPECT_EQ(audioRawName(name), 0);
    EXPECT_STREQ(name, "a.b.raw");
}

TEST_F(AudioTest, HandlesAreReusedAndLongNamesRefused) {
    dir.write("a.raw", "aa");
    dir.write("b.raw", "bb");
    const int a = AudioOpen("a.raw", 0x8000);
    const int b = AudioOpen("b.raw", 0x8000);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    AudioClose(a);
    // Handle 1 is free again while 2 is still open, so the new open gets 1.
    EXPECT_EQ(AudioOpen("b.raw", 0x8000), 1);
    // 64 characters are one too many. The refused open uses up no handle, as the 3 below shows.
    const std::string longName(64, 'x');
    EXPECT_EQ(AudioOpen(longName.c_str(), 0x8000), -1);
    dir.write(std::string(59, 'y') + ".raw", "y");
    EXPECT_EQ(AudioOpen((std::string(59, 'y') + ".raw").c_str(), 0x8000), 3);  // 63 characters
}

TEST_F(AudioTest, PackedFilesBareAndWrapped) {
    const auto s = samples(100);
    const auto bytes = pcm(s);
    struct Case {
        const char* what;
        std::vector<u8> file;
        std::vector<u8> expected;
    };
    // The prefix replaces the first decoded bytes and is not put before them, so the length stays
    // 200. Its 11 bytes end in the middle of a sample: byte 10 comes from the prefix and byte 11
    // from the stream.
    std::vector<u8> prefixed = bytes;
    const std::vector<u8> prefix = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11};
    std::copy(prefix.begin(), prefix.end(), prefixed.begin());
    const Case cases[] = {
        {"bare", stream(s), bytes},
        {"wrapped with no prefix: a bare stream from offset 8", audiowriter::wrap({}, stream(s)),
         bytes},
        {"a prefix laid over the first bytes", audiowriter::wrap(prefix, stream(s)), prefixed},
    };
    for (const Case& c : cases) {
        dir.write("v.ozx", c.file);
        // With pieces of 2, the sixth read holds bytes 10 and 11, one from each source. The piece
        // of 1000 asks for more than the whole file.
        for (int piece : {2, 4, 6, 64, 1000}) {  // reads split across the prefix's end
            const int h = AudioOpen("v.ozx", 0x8000);
            ASSERT_GT(h, 0) << c.what;
            EXPECT_EQ(AudioFileLength(h), 200) << c.what;
            EXPECT_EQ(readAll(h, piece), c.expected) << c.what << " in pieces of " << piece;
            AudioClose(h);
        }
    }
}

// A packed file made byte by byte from the layout, not by our writer:
// "ZORD", a big-endian prefix length of 4, the prefix, then a stream of
// three samples (2 channels, 22050 Hz, level 0, 3 rows) whose one block
// has power 1, scale 5 and code 18 with the rows 1 1, 1 0, 0: 5, -5, 0.
TEST_F(AudioTest, AHandMadePackedFileReadsAsTheLayoutSays) {
    // Fields fill each byte from its low bit. In the last four bytes, the low half of 0x51 is
    // power 1; its high half, 0x00 and the low half of 0x20 give scale 5. The high half of 0x20 is
    // 2 and the low bit of 0x0F adds 16, which makes code 18. The bits left are 1 1, 1 0 and 0.
    const std::vector<u8> streamBytes = {
        0x97, 0x28, 0x03, 0x01,  // magic 0x032897, version 1
        0x03, 0x00, 0x00, 0x00,  // sample count 3, low 16 bits first
        0x02, 0x00, 0x22, 0x56,  // 2 channels, 22050 Hz
        0x30, 0x00,              // level 0 (low 4 bits), 3 rows (12 bits)
        0x51, 0x00, 0x20, 0x0F,  // power 1, scale 5, code 18, the rows
    };
    std::vector<u8> file = {'Z', 'O', 'R', 'D', 0, 0, 0, 4, 0xAA, 0xBB, 0xCC, 0xDD};
    file.insert(file.end(), streamBytes.begin(), streamBytes.end());
    const std::pair<const char*, std::vector<u8>> cases[] = {
        {"bare", streamBytes},
        {"wrapped", file},
    };
    for (const auto& [what, bytes] : cases) {
        dir.write("h.ozx", bytes);
        const int h = AudioOpen("h.ozx", 0x8000);
        ASSERT_GT(h, 0) << what;
        // Three samples of 2 bytes. The count covers all channels together, so it is not
        // multiplied by 2.
        EXPECT_EQ(AudioFileLength(h), 6) << what;
        EXPECT_EQ(audioEntry(h)->channels, 2) << what;
        EXPECT_EQ(audioEntry(h)->rate, 22050) << what;
        // -5 is stored as FB FF. In the wrapped file the four prefix bytes cover the samples 5 and
        // -5, and only the third sample shows through. Comparing with a std::string compares the
        // text, not the pointers.
        const std::vector<u8> expected = what == std::string("bare")
                                             ? std::vector<u8>{0x05, 0x00, 0xFB, 0xFF, 0x00, 0x00}
                                             : std::vector<u8>{0xAA, 0xBB, 0xCC, 0xDD, 0x00, 0x00};
        EXPECT_EQ(readAll(h, 4), expected) << what;
        AudioClose(h);
    }
}

TEST_F(AudioTest, SeeksDecodeForwardOrRestart) {
    const auto s = samples(400);
    const std::vector<u8> prefix = {0xAA, 0xBB, 0xCC, 0xDD};
    dir.write("v.ozx", audiowriter::wrap(prefix, stream(s)));
    auto expected = pcm(s);
    std::copy(prefix.begin(), prefix.end(), expected.begin());
    const int h = AudioOpen("v.ozx", 0x8000);
    ASSERT_GT(h, 0);
    auto at = [&](size_t from, size_t n) {
        return std::vector<u8>(expected.begin() + long(from), expected.begin() + long(from + n));
    };
    EXPECT_EQ(read(h, 50), at(0, 50));
    struct Case {
        const char* what;
        int offset, origin, position;
    };
    // The cases share one handle and depend on their order: "to the current position" expects the
    // 300 that "forward" left. The stream has 800 bytes, so -100 from the end is 700 and 1000
    // stops at 800.
    const Case cases[] = {
        {"to 0", 0, 0, 0},
        {"forward", 300, 0, 300},
        {"to the current position", 0, 1, 300},
        {"backwards, into the prefix", 2, 0, 2},
        {"from the end", -100, 2, 700},
        {"past the end: as far as there is data", 1000, 0, 800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioSeek(h, c.offset, c.origin), c.position) << c.what;
        EXPECT_EQ(AudioTell(h), c.position) << c.what;
        // Near the end fewer than 20 bytes remain; at 800 the read must give none.
        const size_t n = std::min<size_t>(20, 800 - size_t(c.position));
        EXPECT_EQ(read(h, 20), at(size_t(c.position), n)) << c.what;
        // Undoes the read's move, so that the next case starts from c.position and not up to 20
        // bytes later.
        AudioSeek(h, c.position, 0);
    }
    AudioClose(h);
}

TEST_F(AudioTest, AStreamTheDecoderRefusesReadsAsNothing) {
    dir.write("v.ozx", std::string(40, 'z'));
    const int h = AudioOpen("v.ozx", 0x8000);
    // The open succeeds although the decoder refuses the data; the file then acts as an empty one.
    ASSERT_GT(h, 0);
    EXPECT_EQ(AudioFileLength(h), 0);
    EXPECT_EQ(read(h, 10).size(), 0u);
    // A seek goes only as far as there is data, which here is position 0.
    EXPECT_EQ(AudioSeek(h, 100, 0), 0);
    EXPECT_EQ(AudioSeek(h, 0, 0), 0);
}

TEST_F(AudioTest, APrefixLengthBeyondTheFileIsRefused) {
    const auto body = stream(samples(10));
    // The length field and the number of bytes that follow are set apart from each other, so the
    // two can disagree.
    auto wrapped = [&](u32 length, size_t extra) {
        std::vector<u8> f = {'Z',
                             'O',
                             'R',
                             'D',
                             static_cast<u8>(length >> 24),
                             static_cast<u8>(length >> 16),
                             static_cast<u8>(length >> 8),
                             static_cast<u8>(length)};
        f.insert(f.end(), extra, 0x55);
        return f;
    };
    struct Case {
        const char* what;
        std::vector<u8> file;
        bool opens;
    };
    // The limit is what follows the 8-byte head: with 16 bytes there, 16 passes and 17 does not.
    // As a signed 32-bit number the huge length would be -16, which a signed comparison would take
    // for small.
    const Case cases[] = {
        {"huge", wrapped(0xFFFFFFF0u, 16), false},
        {"one byte more than the file holds", wrapped(17, 16), false},
        {"exactly the rest of the file", wrapped(16, 16), true},
        {"a tag without its length", {'Z', 'O', 'R', 'D', 0}, false},
    };
    for (const Case& c : cases) {
        dir.write("d.ozx", c.file);
        const int h = AudioOpen("d.ozx", 0x8000);
        EXPECT_EQ(h > 0, c.opens) << c.what;
        if (h > 0) {
            EXPECT_EQ(AudioFileLength(h), 0) << c.what;  // nothing after the prefix
            AudioClose(h);
        }
    }
    // The open's one failure line, as for a file that is not there.
    EXPECT_TRUE(logHas("AudioOpen: Couldn't open d.ozx for read\n"));
}

TEST_F(AudioTest, TheSoundLayerStreamsAPackedFile) {
    ASSERT_EQ(soundInit(2, 64, 8000), 0);
    audioInit(packedByName);  // soundInit keeps the defaults
    const auto s = samples(200);
    dir.write("v.ozx", stream(s));
    SoundRecord* sound = soundAllocate(kSoundTypeStreamed, kSoundMode16Bit);
    ASSERT_EQ(soundLoad(sound, "v.ozx"), 0);
    ASSERT_EQ(soundPlay(sound), 0);
    // The clock moves in small steps with an update after each, so the sound is fed piece by piece
    // as it plays.
    for (int t = 0; t < 30; ++t) {
        dev->clock.advance(2);
        soundUpdate();
    }
    auto* b = dev->sound.lastBuffer();
    const auto expected = pcm(s);
    // The buffer may have captured more than the file's 400 bytes. The assertion guards the
    // begin() + 400 below.
    ASSERT_GE(b->captured().size(), expected.size());
    EXPECT_EQ(std::vector<u8>(b->captured().begin(), b->captured().begin() + 400), expected);
}

}  // namespace
