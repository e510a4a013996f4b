#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "audio/audio_writer.h"
#include "krx/core/bytes.h"
#include "media/audiodec.h"
#include "media/audiostream.h"
#include "media/sound.h"
#include "shell/game_fixture.h"

namespace {

using gametest::GameDir;

// The file images the data source serves, by name.
std::map<std::string, std::vector<u8>> g_files;

const u8* imageOf(const char* name, u32* size) {
    auto it = g_files.find(name);
    if (it == g_files.end()) return nullptr;
    *size = static_cast<u32>(it->second.size());
    return it->second.data();
}

std::vector<u8> bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

// A compressed stream that decodes to exactly these bytes (16-bit
// little-endian samples; level 0 is lossless).
std::vector<u8> encoded(const std::string& pcm) {
    std::vector<i16> samples;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2)
        samples.push_back(static_cast<i16>(u8(pcm[i]) | (u8(pcm[i + 1]) << 8)));
    std::string error;
    std::vector<u8> stream = audiowriter::encode(samples, {}, &error);
    EXPECT_EQ(error, "");
    return stream;
}

std::vector<u8> tagged(const std::string& raw, const std::string& pcm) {
    return audiowriter::wrap(bytes(raw), encoded(pcm));
}

class AudioStreams : public GameDir {
protected:
    void SetUp() override {
        GameDir::SetUp();
        g_files.clear();
        audioStreamSetDataSource(imageOf);
        g_files["plain"] = encoded("abcdefgh");
        g_files["tagged"] = tagged("RAW", "abcdefgh");
    }
    void TearDown() override {
        audioStreamReset();
        EXPECT_EQ(audioDecoderOpenCount(), 0);
        GameDir::TearDown();
    }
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
    EXPECT_EQ(audioDecoderOpenCount(), 1);
    EXPECT_EQ(audioStreamLength(s), 8);
    EXPECT_EQ(read(s, 4), "abcd");
    EXPECT_EQ(read(s, 10), "efgh");
    EXPECT_EQ(read(s, 4), "");
    EXPECT_EQ(audioStreamTell(s), 8);
    EXPECT_EQ(audioStreamClose(s), 0);
    EXPECT_EQ(audioDecoderOpenCount(), 0);
    EXPECT_EQ(audioStreamRead(s, nullptr, 4), 0);
    EXPECT_EQ(audioStreamOpen("missing"), -1);

    // Without a data source nothing opens.
    audioStreamSetDataSource(nullptr);
    EXPECT_EQ(audioStreamOpen("plain"), -1);
}

TEST_F(AudioStreams, TheRawPartLiesOverTheFirstDecodedBytes) {
    const int s = audioStreamOpen("tagged");
    ASSERT_GE(s, 0);
    EXPECT_EQ(audioStreamLength(s), 8);
    EXPECT_EQ(read(s, 2), "RA");
    EXPECT_EQ(read(s, 2), "Wd");
    EXPECT_EQ(read(s, 4), "efgh");
    audioStreamClose(s);
}

TEST_F(AudioStreams, SeekingForwardDecodesOnAndBackwardRestarts) {
    const int s = audioStreamOpen("plain");
    ASSERT_GE(s, 0);
    // The decoder gives whole 16-bit samples: positions are even.
    EXPECT_EQ(audioStreamSeek(s, 4, 0), 4);
    EXPECT_EQ(read(s, 2), "ef");
    EXPECT_EQ(audioStreamSeek(s, -4, 1), 2);
    EXPECT_EQ(audioDecoderOpenCount(), 1);  // the old decoder went
    EXPECT_EQ(read(s, 2), "cd");
    EXPECT_EQ(audioStreamSeek(s, -2, 2), 6);
    EXPECT_EQ(read(s, 6), "gh");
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

TEST_F(AudioStreams, ADamagedHeaderIsRefused) {
    ByteWriter longer;
    longer.text("ZORD");
    longer.be32(1000);
    longer.text("short");
    g_files["longer"] = longer.data();
    g_files["cut"] = bytes(std::string("ZORD\0\0", 6));
    ByteWriter huge;
    huge.text("ZORD");
    huge.be32(0xFFFFFFFF);
    g_files["huge"] = huge.data();
    for (const char* name : {"longer", "cut", "huge"}) {
        EXPECT_EQ(audioStreamOpen(name), -1) << name;
    }
    EXPECT_TRUE(logHas("audioStreamOpen: damaged header in longer\n"));
    // Not the decoder's data: refused by the decoder.
    g_files["tiny"] = bytes("ZO");
    EXPECT_EQ(audioStreamOpen("tiny"), -1);
    EXPECT_TRUE(logHas("audioStreamOpen: couldn't decode tiny\n"));
    EXPECT_EQ(audioDecoderOpenCount(), 0);

    // A raw part followed by a stream of no samples is fine.
    g_files["exact"] = tagged("RA", "");
    const int s = audioStreamOpen("exact");
    EXPECT_GE(s, 0);
    EXPECT_EQ(audioStreamLength(s), 0);
    EXPECT_TRUE(logHas("\n"));
    audioStreamClose(s);
}

TEST_F(AudioStreams, RawReadsStopAtTheEndOfTheImage) {
    // A stream longer than the decoder takes at its start, and two words
    // after it.
    std::string pcm;
    for (int i = 0; i < 4000; ++i) pcm += static_cast<char>((i * 37) & 0xFF);
    std::vector<u8> image = encoded(pcm);
    for (u8 b : {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}) image.push_back(b);
    g_files["words"] = image;

    // Where the decoder stopped reading: what a raw read leaves.
    const int probe = audioStreamOpen("words");
    ASSERT_GE(probe, 0);
    std::vector<u8> rest(image.size());
    const int left = audioStreamReadRaw(probe, rest.data(), static_cast<int>(rest.size()));
    ASSERT_GE(left, 8);
    const size_t offset = image.size() - static_cast<size_t>(left);
    EXPECT_TRUE(std::equal(image.begin() + static_cast<long>(offset), image.end(), rest.begin()));
    EXPECT_EQ(audioStreamReadRaw(probe, rest.data(), 8), 0);
    EXPECT_EQ(audioStreamReadU32(probe), 0u);
    audioStreamClose(probe);

    const int s = audioStreamOpen("words");
    ASSERT_GE(s, 0);
    EXPECT_EQ(audioStreamReadU32(s), loadBe32(image.data() + offset));
    EXPECT_EQ(audioStreamReadRaw(s, rest.data(), left - 6), left - 6);
    EXPECT_EQ(audioStreamReadRaw(s, rest.data(), 8), 2);  // only two bytes were left
    EXPECT_EQ(audioStreamReadRaw(s, rest.data(), 8), 0);
    EXPECT_EQ(audioStreamReadU32(s), 0u);
    audioStreamClose(s);
}

TEST_F(AudioStreams, OpenAudioStreamMakesAStreamedSoundOfTheLayer) {
    ASSERT_EQ(soundInit(8, 16384, 22050), 0);
    SoundRecord* sound = nullptr;
    EXPECT_EQ(openAudioStream(&sound, "plain", 0x80B, kSoundModeVolume | kSoundModePan, 1), 0);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(soundFirst(), sound);
    // Streamed, not whole; two read buffers of 16384 bytes; stereo.
    EXPECT_EQ(soundTestType(sound, kSoundTypeStreamed | kSoundTypeWhole), kSoundTypeStreamed);
    EXPECT_EQ(sound->slotCount, 2);
    EXPECT_EQ(sound->slotSize, 16384);
    EXPECT_EQ(sound->desc.format.channels, 2);
    EXPECT_NE(soundTestMode(sound, kSoundModePan), 0u);
    // The sound reads the stream through the stream functions: the decoded
    // bytes are in its buffer, and its handle is the stream's.
    EXPECT_EQ(sound->io.read, audioStreamRead);
    EXPECT_EQ(sound->io.seek, audioStreamSeek);
    EXPECT_EQ(sound->io.length, audioStreamLength);
    EXPECT_EQ(sound->fileLength, 8u);
    ASSERT_NE(dev->sound.lastBuffer(), nullptr);
    const std::vector<u8>& data = dev->sound.lastBuffer()->data();
    ASSERT_GE(data.size(), 8u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 8), "abcdefgh");
    const int stream = sound->file;
    EXPECT_EQ(audioStreamTell(stream), 8);
    soundDelete(sound);
    EXPECT_EQ(audioStreamTell(stream), -1);  // closed with the sound

    // A name the source does not know: no sound is left.
    EXPECT_EQ(openAudioStream(&sound, "missing", 0x80A, 0, 0), kAudioStreamFailed);
    EXPECT_EQ(sound, nullptr);
    soundUpdate();
    EXPECT_EQ(soundFirst(), nullptr);

    // Before the sound layer starts, nothing is made.
    soundClose();
    EXPECT_EQ(openAudioStream(&sound, "plain", 0x80A, 0, 0), kAudioStreamFailed);
    EXPECT_EQ(sound, nullptr);
}

}  // namespace
