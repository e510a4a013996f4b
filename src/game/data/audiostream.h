// Streamed sound files held in memory. The sound-effect cache keeps whole
// file images; this module lets the sound layer stream one of them through
// the compressed-audio decoder. A file image is optionally the tag "ZORD"
// and a big-endian u32 L followed by L raw bytes, then the compressed data;
// the raw bytes are laid over the first decoded bytes.
//
// Streams are addressed by small integer handles. The cache, the decoder and
// the sound layer are reached through AudioStreamServices.
//

#pragma once

#include "host/types.h"

struct AudioStreamDecoder;  // owned by the compressed-audio decoder
struct SoundRecord;         // owned by the sound layer

// The decoder's input function: copies at most `count` bytes of its input
// into the buffer and returns the number copied.
using AudioInputFn = int (*)(void* argument, void* buffer, int count);

// The file hooks a streamed sound is read through, in the sound layer's
// forms (handles are stream numbers, -1 for none).
struct SoundFileFunctions {
    int (*open)(const char* name, int flags);
    void (*close)(int stream);
    int (*read)(int stream, void* buffer, int count);
    int (*write)(int stream, const void* buffer, int count);
    int (*seek)(int stream, int offset, int origin);
    int (*tell)(int stream);
    int (*length)(int stream);
};

// The modules above the shell that the streams use, installed by the
// game's start-up (the decoder and the sound layer) and by the space world
// (the cache). Each has the signature of the function it stands for.
struct AudioStreamServices {
    // The sound-effect cache: the whole image of a file (owned by the
    // cache) and its size, or null.
    const u8* (*soundData)(const char* name, u32* size) = nullptr;
    // The compressed-audio decoder: opens over the input function (null
    // when the data is not its format) and reports the sample count.
    AudioStreamDecoder* (*decoderOpen)(AudioInputFn input, void* argument, int* channels,
                                       int* rate, u32* sampleCount) = nullptr;
    int (*decoderRead)(AudioStreamDecoder* decoder, void* buffer, int count) = nullptr;
    void (*decoderClose)(AudioStreamDecoder* decoder) = nullptr;
    // The sound layer.
    SoundRecord* (*soundAllocate)(u32 typeFlags, u32 mode) = nullptr;
    int (*soundSetFileIO)(SoundRecord* sound, decltype(SoundFileFunctions::open) open,
                          decltype(SoundFileFunctions::close) close,
                          decltype(SoundFileFunctions::read) read,
                          decltype(SoundFileFunctions::write) write,
                          decltype(SoundFileFunctions::seek) seek,
                          decltype(SoundFileFunctions::tell) tell,
                          decltype(SoundFileFunctions::length) length) = nullptr;
    int (*soundSetReadBuffers)(SoundRecord* sound, int count, int size) = nullptr;
    int (*soundSetChannels)(SoundRecord* sound, int mode) = nullptr;
    int (*soundLoad)(SoundRecord* sound, const char* name) = nullptr;
    int (*soundDelete)(SoundRecord* sound) = nullptr;
};
void setAudioStreamServices(const AudioStreamServices& services);

constexpr int kAudioStreamFailed = 32;

// Creates a streamed sound of the named effect; 0, or 32 with *sound null.
int openAudioStream(SoundRecord** sound, const char* name, u32 typeFlags, int argument, int stereo);

int audioStreamOpen(const char* name);  // a stream handle, or -1
int audioStreamRead(int stream, void* buffer, int count);
int audioStreamSeek(int stream, int offset, int origin);  // -1 for a bad origin
int audioStreamTell(int stream);
int audioStreamLength(int stream);
int audioStreamClose(int stream);
u32 audioStreamReadU32(int stream);
int audioStreamReadRaw(int stream, void* buffer, int count);

// Closes every stream and forgets the services.
void audioStreamReset();
