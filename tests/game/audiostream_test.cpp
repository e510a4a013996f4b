/*
 * Runs the audio stream functions on images held in memory, with a fake decoder in place of a real
 * one. The services installed for each test find an image by name in g_fakes, and the decoder
 * pulls its bytes through the input callback it is given, so the code under test decides which
 * bytes it sees. Reads, seeks and reopenings then show up as plain letters and as counts in
 * g_fakes. That state is shared by all the fakes and replaced before each test, so images must be
 * added before the stream that uses them is opened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/data/audiostream.h"
#include "game_fixture.h"
#include "krx/core/bytes.h"

// The compressed-audio decoder's test double: its data is a big-endian
// sample count N followed by 2N bytes that "decode" to themselves.
struct AudioStreamDecoder {
    AudioInputFn input;
    void* argument;
    // Bytes still to be delivered, not samples: a count of 4 starts it at 8.
    u32 remaining;
};

namespace {

using gametest::GameDir;

struct Fakes {
    // fakeData hands out pointers into these vectors, so an image must stay unchanged while a
    // stream on it may still be read.
    std::map<std::string, std::vector<u8>> files;
    int decoderOpens = 0;
    // Opens minus closes; it has to be 0 again once the module is reset.
    int liveDecoders = 0;
    std::vector<std::string> soundCalls;
    SoundFileFunctions functions{};
    int loadedStream = -1;
};
Fakes g_fakes;

// Takes the sample count through the callback, so the stream must already stand behind any tag and
// raw part. With fewer than four bytes it fails before touching the counters, which keeps opens
// and closes balanced.
AudioStreamDecoder* fakeOpen(AudioInputFn input, void* argument, int*, int*, u32* samples) {
    u8 head[4];
    if (input(argument, head, 4) != 4) return nullptr;
    ++g_fakes.decoderOpens;
    ++g_fakes.liveDecoders;
    *samples = loadBe32(head);
    return new AudioStreamDecoder{input, argument, *samples * 2};
}

int fakeRead(AudioStreamDecoder* d, void* buffer, int count) {
    // The request is cut to what the sample count promised, so bytes lying behind the samples are
    // never delivered as sound.
    const int want = static_cast<int>(std::min<u32>(d->remaining, static_cast<u32>(count)));
    const int got = d->input(d->argument, buffer, want);
    d->remaining -= static_cast<u32>(got);
    return got;
}

void fakeClose(AudioStreamDecoder* d) {
    --g_fakes.liveDecoders;
    delete d;
}

const u8* fakeData(const char* name, u32* size) {
    // Looks the name up with find because operator[] would add an empty image for a missing name
    // and turn the failure into a success.
    auto it = g_fakes.files.find(name);
    if (it == g_fakes.files.end()) return nullptr;
    *size = static_cast<u32>(it->second.size());
    return it->second.data();
}

// The services over the fake files and decoder.
AudioStreamServices fakeServices() {
    // Only the data and decoder entries are filled here; the test of openAudioStream adds the
    // sound layer's entries itself.
    AudioStreamServices s;
    s.soundData = fakeData;
    s.decoderOpen = fakeOpen;
    s.decoderRead = fakeRead;
    s.decoderClose = fakeClose;
    return s;
}

std::vector<u8> bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

// The text needs an even length, as two characters make one sample: "abcdefgh" is written with a
// count of 4.
std::vector<u8> encoded(const std::string& pcm) {
    ByteWriter w;
    w.be32(static_cast<u32>(pcm.size() / 2));
    w.text(pcm);
    return w.data();
}

// The layout is tag, big-endian raw length, raw bytes, then an encoded body. "RAW" with "abcdefgh"
// makes 4 + 4 + 3 + 4 + 8 = 23 bytes.
std::vector<u8> tagged(const std::string& raw, const std::string& pcm) {
    ByteWriter w;
    w.text("ZORD");
    w.be32(static_cast<u32>(raw.size()));
    w.text(raw);
    auto body = encoded(pcm);
    w.bytes(body.data(), body.size());
    return w.data();
}

class AudioStreams : public GameDir {
protected:
    void SetUp() override {
        GameDir::SetUp();
        g_fakes = Fakes{};
        // Installed after GameDir::SetUp, because that resets the audio stream module.
        setAudioStreamServices(fakeServices());
        g_fakes.files["plain"] = encoded("abcdefgh");
        g_fakes.files["tagged"] = tagged("RAW", "abcdefgh");
    }
    void TearDown() override {
        // The reset comes before the count is checked, so it also has to close the decoders of
        // streams a failed test left open.
        audioStreamReset();
        EXPECT_EQ(g_fakes.liveDecoders, 0);
        GameDir::TearDown();
    }
    // Cuts the buffer to the bytes really read; a negative result becomes an empty string, so an
    // error looks the same as the end of the stream here.
    std::string read(int s, int n) {
        std::string out(static_cast<size_t>(n), '\0');
        const int got = audioStreamRead(s, out.data(), n);
        out.resize(static_cast<size_t>(std::max(got, 0)));
        return out;
    }
};

TEST_F(AudioStreams, AnUntaggedFileDecodesFromItsFirstByte) {
    const int s = audioStreamOpen("plain");
    ASSERT_GE(s, 0);
    EXPECT_EQ(audioStreamLength(s), 8);
    EXPECT_EQ(read(s, 3), "abc");
    EXPECT_EQ(read(s, 10), "defgh");
    EXPECT_EQ(read(s, 4), "");
    EXPECT_EQ(audioStreamTell(s), 8);
    EXPECT_EQ(audioStreamClose(s), 0);
    // A closed stream reads 0 bytes and leaves the null buffer alone.
    EXPECT_EQ(audioStreamRead(s, nullptr, 4), 0);
    EXPECT_EQ(audioStreamOpen("missing"), -1);
}

TEST_F(AudioStreams, TheRawPartLiesOverTheFirstDecodedBytes) {
    const int s = audioStreamOpen("tagged");
    ASSERT_GE(s, 0);
    // The raw part replaces decoded bytes instead of going before them, so the length is 8 and not
    // 11.
    EXPECT_EQ(audioStreamLength(s), 8);
    EXPECT_EQ(read(s, 2), "RA");
    // This read crosses the border at offset 3: 'W' is the last raw byte and 'd' the fourth
    // decoded one.
    EXPECT_EQ(read(s, 2), "Wd");
    EXPECT_EQ(read(s, 4), "efgh");
    audioStreamClose(s);
}

TEST_F(AudioStreams, SeekingForwardDecodesOnAndBackwardRestarts) {
    const int s = audioStreamOpen("plain");
    ASSERT_GE(s, 0);
    EXPECT_EQ(audioStreamSeek(s, 5, 0), 5);
    EXPECT_EQ(g_fakes.decoderOpens, 1);
    EXPECT_EQ(read(s, 1), "f");
    // Origin 1 counts from the current position, which is 6 after the read of "f": 6 - 4 = 2. That
    // lies behind the decoder, so it is opened a second time and decodes up to offset 2.
    EXPECT_EQ(audioStreamSeek(s, -4, 1), 2);
    EXPECT_EQ(g_fakes.decoderOpens, 2);
    EXPECT_EQ(read(s, 2), "cd");
    // Origin 2 counts from the end: 8 - 1 = 7, which leaves one byte to read.
    EXPECT_EQ(audioStreamSeek(s, -1, 2), 7);
    EXPECT_EQ(read(s, 5), "h");
    EXPECT_EQ(audioStreamSeek(s, 100, 0), 8);  // stops at the end
    EXPECT_EQ(audioStreamSeek(s, 0, 9), -1);   // no such origin
    EXPECT_EQ(audioStreamTell(s), 8);
    EXPECT_EQ(audioStreamSeek(s, 0, 0), 0);
    EXPECT_EQ(read(s, 8), "abcdefgh");
    audioStreamClose(s);

    // A tagged stream reads its header again: the raw part comes back.
    const int t = audioStreamOpen("tagged");
    EXPECT_EQ(read(t, 8), "RAWdefgh");
    EXPECT_EQ(audioStreamSeek(t, 0, 0), 0);
    EXPECT_EQ(read(t, 4), "RAWd");
    audioStreamClose(t);
}

// Four broken images: a raw length of 1000 with five bytes behind it, a length field cut after two
// bytes, a length that would wrap in 32 bits once the 8 header bytes are added, and a file shorter
// than the tag.
TEST_F(AudioStreams, ADamagedHeaderIsRefused) {
    ByteWriter longer;
    longer.text("ZORD");
    longer.be32(1000);
    longer.text("short");
    g_fakes.files["longer"] = longer.data();
    g_fakes.files["cut"] = bytes(std::string("ZORD\0\0", 6));
    ByteWriter huge;
    huge.text("ZORD");
    huge.be32(0xFFFFFFFF);
    g_fakes.files["huge"] = huge.data();
    g_fakes.files["tiny"] = bytes("ZO");
    for (const char* name : {"longer", "cut", "huge", "tiny"}) {
        EXPECT_EQ(audioStreamOpen(name), -1) << name;
    }
    EXPECT_TRUE(logHas("audioStreamOpen: damaged header in longer\n"));
    // A raw part that fills the file exactly is fine (no samples follow).
    g_fakes.files["exact"] = bytes(std::string("ZORD\0\0\0\2RA", 10) + std::string(4, '\0'));
    const int s = audioStreamOpen("exact");
    EXPECT_GE(s, 0);
    // The raw bytes "RA" do not count, since the length comes from the decoder's sample count of
    // 0.
    EXPECT_EQ(audioStreamLength(s), 0);
    EXPECT_TRUE(logHas("\n"));
    audioStreamClose(s);
}

TEST_F(AudioStreams, RawReadsStopAtTheEndOfTheImage) {
    g_fakes.files["words"] = bytes(std::string("\0\0\0\1\0\0\0\2\0\0\0\3\x12\x34", 14));
    const int s = audioStreamOpen("words");  // the decoder read the first word
    ASSERT_GE(s, 0);
    // Of the 14 bytes the decoder took 4 and this read takes 4, so the next raw read gets only 6
    // of the 8 it asks for. At the end a raw read gives 0 bytes and a word reads as 0.
    EXPECT_EQ(audioStreamReadU32(s), 2u);
    char buf[8];
    EXPECT_EQ(audioStreamReadRaw(s, buf, 8), 6);
    EXPECT_EQ(audioStreamReadRaw(s, buf, 8), 0);
    EXPECT_EQ(audioStreamReadU32(s), 0u);
    audioStreamClose(s);
}

TEST_F(AudioStreams, OpenAudioStreamHandsTheFunctionsToTheSoundLayer) {
    AudioStreamServices s = fakeServices();
    s.soundAllocate = [](u32 type, u32 mode) {
        g_fakes.soundCalls.push_back("alloc " + std::to_string(type) + " " + std::to_string(mode));
        // Any non-null pointer will do as the record, since none of these fakes looks inside it.
        return reinterpret_cast<SoundRecord*>(&g_fakes);
    };
    s.soundSetFileIO = [](SoundRecord*, auto open, auto close, auto read, auto write, auto seek,
                          auto tell, auto length) {
        g_fakes.functions = SoundFileFunctions{open, close, read, write, seek, tell, length};
        return 0;
    };
    s.soundSetReadBuffers = [](SoundRecord*, int count, int size) {
        g_fakes.soundCalls.push_back("buffers " + std::to_string(count) + " " + std::to_string(size));
        return 0;
    };
    s.soundSetChannels = [](SoundRecord*, int mode) {
        g_fakes.soundCalls.push_back("channels " + std::to_string(mode));
        return 0;
    };
    s.soundLoad = [](SoundRecord*, const char* name) {
        // Opens the stream through the functions handed over before, so the load fails if they
        // were not set first.
        g_fakes.loadedStream = g_fakes.functions.open(name, 0x8000);
        return g_fakes.loadedStream >= 0 ? 0 : 5;
    };
    s.soundDelete = [](SoundRecord*) {
        g_fakes.soundCalls.push_back("delete");
        return 0;
    };
    setAudioStreamServices(s);

    SoundRecord* sound = nullptr;
    EXPECT_EQ(openAudioStream(&sound, "plain", 0x80B, 7, 1), 0);
    EXPECT_NE(sound, nullptr);
    // The type 0x80B is 2059 but arrives as 2058: its lowest bit is taken off before the
    // allocation, while the mode 7 passes unchanged.
    EXPECT_EQ(g_fakes.soundCalls,
              (std::vector<std::string>{"alloc 2058 7", "buffers 2 16384", "channels 3"}));
    EXPECT_EQ(g_fakes.functions.write, nullptr);
    const int h = g_fakes.loadedStream;
    EXPECT_EQ(g_fakes.functions.length(h), 8);
    char buf[4];
    EXPECT_EQ(g_fakes.functions.read(h, buf, 4), 4);
    EXPECT_EQ(g_fakes.functions.tell(h), 4);
    EXPECT_EQ(g_fakes.functions.seek(h, 0, 0), 0);
    g_fakes.functions.close(h);
    EXPECT_EQ(g_fakes.functions.tell(h), -1);  // closed

    g_fakes.soundCalls.clear();
    EXPECT_EQ(openAudioStream(&sound, "missing", 0x80A, 0, 0), kAudioStreamFailed);
    // The pointer still held the first record, so a failed load must clear it as well as delete
    // the new record.
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(g_fakes.soundCalls, (std::vector<std::string>{"alloc 2058 0", "buffers 2 16384", "delete"}));
}

}  // namespace
