/*
 * Presents a file image in memory as an open file of decoded PCM, through hooks the sound layer
 * can call. A read asks the decoder for samples, the decoder calls back with the stream's handle
 * for compressed bytes at the read offset, and any raw part is then copied over the result. The
 * decoder only runs forward, so a seek back starts again at the header and throws bytes away up to
 * the target. Images are borrowed from the data source, which must be set before an open, and have
 * to stay in place while their stream is open.
 */
#include "media/audiostream.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "media/audiodec.h"
#include "media/sound.h"

namespace {

constexpr int kForwardChunk = 1024;
constexpr int kRestartChunk = 4096;
constexpr int kReadBuffers = 2;
constexpr int kReadBufferSize = 16384;

// Two positions run side by side: readOffset counts compressed input taken from the image, often
// well ahead because the decoder buffers it, and position counts decoded bytes handed out.
struct AudioStream {
    bool used = false;
    AudioStreamDecoder* decoder = nullptr;
    const u8* image = nullptr;
    size_t imageSize = 0;
    const u8* raw = nullptr;  // the raw part laid over the first decoded bytes
    size_t rawSize = 0;
    size_t rawDelivered = 0;
    size_t readOffset = 0;  // the decoder's read offset into the image
    i64 position = 0;       // decoded bytes delivered
    int length = 0;         // bytes: twice the decoder's sample count
};

struct AudioStreamState {
    AudioStreamDataFn source = nullptr;
    // A handle is an index here. Adding an entry can move the others, so the decoder is given the
    // handle and not a pointer to its entry.
    std::vector<AudioStream> streams;
};

AudioStreamState g_streams;

AudioStream* streamAt(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= g_streams.streams.size()) return nullptr;
    AudioStream& s = g_streams.streams[static_cast<size_t>(handle)];
    return s.used ? &s : nullptr;
}

// Reads the optional "ZORD" header. The raw length comes from the file and
// must fit inside it; a header that claims more is refused.
bool readHeader(AudioStream& s) {
    // Also the rewind for a backward seek: offsets are reset before the tag is looked at, and an
    // image without the tag is a bare stream that starts at 0.
    s.raw = nullptr;
    s.rawSize = 0;
    s.rawDelivered = 0;
    s.readOffset = 0;
    if (s.imageSize < 4 || loadBe32(s.image) != kAudioWrapperTag) return true;
    ByteReader r(s.image, s.imageSize);
    r.skip(4);
    const u32 rawSize = r.be32();
    if (!r.ok() || rawSize > r.remaining()) return false;
    s.raw = s.image + 8;
    s.rawSize = rawSize;
    // With a raw length of 100, the raw bytes are 8 to 107 and the compressed data starts at 108.
    s.readOffset = 8 + static_cast<size_t>(rawSize);
    return true;
}

// The decoder's input: the stream's handle travels as the argument.
int readRawInput(void* argument, void* buffer, int count) {
    return audioStreamReadRaw(static_cast<int>(reinterpret_cast<intptr_t>(argument)), buffer,
                              count);
}

// Opens the decoder over the image from the read offset.
bool openDecoder(int handle, AudioStream& s) {
    u32 samples = 0;
    int channels = 0, rate = 0;
    void* argument = reinterpret_cast<void*>(static_cast<intptr_t>(handle));
    // The decoder reads its header during this call, through the handle, so the entry must already
    // be marked used, with its image and read offset set.
    s.decoder = audioDecoderOpen(readRawInput, argument, &channels, &rate, &samples);
    if (!s.decoder) return false;
    s.length = samples > INT_MAX / 2 ? INT_MAX : static_cast<int>(samples * 2);
    if (samples == 0) debug_printf("\n");
    s.position = 0;
    return true;
}

void closeDecoder(AudioStream& s) {
    if (s.decoder) audioDecoderClose(s.decoder);
    s.decoder = nullptr;
}

void freeStream(AudioStream& s) {
    closeDecoder(s);
    // Resetting the entry makes the slot free for the next open. The image is only forgotten,
    // since the source owns it.
    s = AudioStream{};
}

// Reads and throws away up to `count` decoded bytes in chunks.
void discard(int handle, i64 count, int chunk) {
    std::vector<u8> scratch(static_cast<size_t>(chunk));
    while (count > 0) {
        const int want = static_cast<int>(std::min<i64>(chunk, count));
        const int got = audioStreamRead(handle, scratch.data(), want);
        if (got <= 0) break;  // the end of the data
        count -= got;
    }
}

// The stream functions in the sound layer's hook forms.
int openHook(const char* name, int) { return audioStreamOpen(name); }
void closeHook(int stream) { audioStreamClose(stream); }

}  // namespace

void audioStreamSetDataSource(AudioStreamDataFn source) { g_streams.source = source; }

int openAudioStream(SoundRecord** sound, const char* name, u32 typeFlags, int argument,
                    int stereo) {
    if (sound) *sound = nullptr;
    if (!sound) return kAudioStreamFailed;
    // The streamed type replaces the whole-file type, whatever the caller passed.
    SoundRecord* s = soundAllocate((typeFlags & ~kSoundTypeWhole) | kSoundTypeStreamed,
                                   static_cast<u32>(argument));
    if (!s) return kAudioStreamFailed;
    soundSetFileIO(s, openHook, closeHook, audioStreamRead, nullptr, audioStreamSeek,
                   audioStreamTell, audioStreamLength);
    soundSetReadBuffers(s, kReadBuffers, kReadBufferSize);
    if (stereo) soundSetChannels(s, kSoundStereo);
    // *sound is set only after the load succeeds; on failure the record is deleted and the caller
    // keeps the null written at the top.
    if (soundLoad(s, name) != 0) {
        soundDelete(s);
        return kAudioStreamFailed;
    }
    *sound = s;
    return 0;
}

int audioStreamOpen(const char* name) {
    if (!name || !g_streams.source) return -1;
    u32 size = 0;
    const u8* image = g_streams.source(name, &size);
    if (!image) return -1;

    size_t slot = 0;
    while (slot < g_streams.streams.size() && g_streams.streams[slot].used) ++slot;
    // The lowest free slot is reused and the table grows only when all are taken, so a closed
    // handle's number can come back for another file.
    if (slot == g_streams.streams.size()) g_streams.streams.emplace_back();
    if (slot > INT_MAX) return -1;
    const int handle = static_cast<int>(slot);
    AudioStream& s = g_streams.streams[slot];
    s.used = true;
    s.image = image;
    s.imageSize = size;
    if (!readHeader(s)) {
        debug_printf("audioStreamOpen: damaged header in %s\n", name);
        freeStream(s);
        return -1;
    }
    if (!openDecoder(handle, g_streams.streams[slot])) {
        debug_printf("audioStreamOpen: couldn't decode %s\n", name);
        freeStream(g_streams.streams[slot]);
        return -1;
    }
    return handle;
}

int audioStreamRead(int stream, void* buffer, int count) {
    AudioStream* s = streamAt(stream);
    if (!s || !buffer || count <= 0) return 0;
    int got = 0;
    // The decoder must write first: the raw bytes replace what it produced, they don't come before
    // it. With 100 raw bytes and reads of 64, the first read is all raw and the second has 36 raw
    // bytes, then decoded ones. Only the decoder's count moves the position.
    if (s->decoder) got = std::clamp(audioDecoderRead(s->decoder, buffer, count), 0, count);
    if (s->rawDelivered < s->rawSize) {
        const size_t n = std::min(s->rawSize - s->rawDelivered, static_cast<size_t>(count));
        std::memcpy(buffer, s->raw + s->rawDelivered, n);
        s->rawDelivered += n;
    }
    s->position += got;
    return got;
}

int audioStreamSeek(int stream, int offset, int origin) {
    AudioStream* s = streamAt(stream);
    if (!s) return -1;
    // 64 bits, so that adding an offset to a position or length can't overflow.
    i64 target;
    switch (origin) {
        case 0:
            target = offset;
            break;
        case 1:
            target = s->position + offset;
            break;
        case 2:
            target = i64(s->length) + offset;
            break;
        default:
            return -1;
    }
    if (target > s->position) {
        discard(stream, target - s->position, kForwardChunk);
    } else {
        // Backwards (or in place): decode again from the beginning.
        closeDecoder(*s);
        // readHeader rewinds the input and the raw part, openDecoder sets the position to 0; both
        // are needed before bytes can be counted off from the start.
        if (!readHeader(*s) || !openDecoder(stream, *s)) {
            s->position = 0;
            return 0;
        }
        // A negative target discards nothing and leaves the stream at 0, just as a forward target
        // past the end stops where the data ends.
        discard(stream, target, kRestartChunk);
    }
    return static_cast<int>(std::min<i64>(s->position, INT_MAX));
}

int audioStreamTell(int stream) {
    AudioStream* s = streamAt(stream);
    return s ? static_cast<int>(std::min<i64>(s->position, INT_MAX)) : -1;
}

int audioStreamLength(int stream) {
    AudioStream* s = streamAt(stream);
    return s ? s->length : -1;
}

int audioStreamClose(int stream) {
    AudioStream* s = streamAt(stream);
    if (!s) return -1;
    freeStream(*s);
    return 0;
}

u32 audioStreamReadU32(int stream) {
    AudioStream* s = streamAt(stream);
    if (!s || s->readOffset > s->imageSize || s->imageSize - s->readOffset < 4) return 0;
    // Shares the read offset with the decoder, so these four bytes are ones the decoder won't get.
    // With fewer than four left it returns 0 and takes nothing.
    const u32 v = loadBe32(s->image + s->readOffset);
    s->readOffset += 4;
    return v;
}

int audioStreamReadRaw(int stream, void* buffer, int count) {
    AudioStream* s = streamAt(stream);
    // Returning 0 at the end of the image is what tells the decoder to go on with zero bytes.
    if (!s || !buffer || count <= 0 || s->readOffset >= s->imageSize) return 0;
    const size_t n = std::min(s->imageSize - s->readOffset, static_cast<size_t>(count));
    std::memcpy(buffer, s->image + s->readOffset, n);
    s->readOffset += n;
    return static_cast<int>(n);
}

void audioStreamReset() {
    // The entries have no destructor that closes a decoder, so each used one is freed before the
    // table is dropped.
    for (AudioStream& s : g_streams.streams)
        if (s.used) freeStream(s);
    g_streams = AudioStreamState{};
}
