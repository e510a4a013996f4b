// Streamed sound files held in memory. The sound-effect cache keeps whole
// file images; this module lets the sound layer stream one of them through
// the compressed-audio decoder. A file image is optionally the tag "ZORD"
// and a big-endian u32 L followed by L raw bytes, then the compressed data;
// the raw bytes are laid over the first decoded bytes.
//
// Streams are addressed by small integer handles. The cache, the decoder and
// the sound layer are reached through AudioStreamServices.
#pragma once

#include "host/types.h"

struct AudioDecoder;  // owned by the compressed-audio decoder
struct Sound;         // owned by the sound layer

// The decoder's input function: copies at most `count` bytes of its input
// into the buffer and returns the number copied.
using AudioInputFn = int (*)(int stream, void* buffer, int count);

// The file functions a streamed sound is read through.
struct SoundFileFunctions {
    int (*open)(const char* name);
    int (*close)(int stream);
    int (*read)(int stream, void* buffer, int count);
    int (*write)(int stream, const void* buffer, int count);
    int (*seek)(int stream, int offset, int origin);
    int (*tell)(int stream);
    int (*length)(int stream);
};

struct AudioStreamServices {
    // The sound-effect cache: the whole image of a file (owned by the
    // cache) and its size, or null.
    const u8* (*soundData)(const char* name, u32* size) = nullptr;
    // The compressed-audio decoder: opens over the input function (null
    // when the data is not its format) and reports the sample count.
    AudioDecoder* (*decoderOpen)(AudioInputFn input, int stream, u32* sampleCount) = nullptr;
    int (*decoderRead)(AudioDecoder* decoder, void* buffer, int count) = nullptr;
    void (*decoderClose)(AudioDecoder* decoder) = nullptr;
    // The sound layer.
    Sound* (*soundAllocate)(u32 typeFlags, int argument) = nullptr;
    void (*soundSetFileIO)(Sound* sound, const SoundFileFunctions& functions) = nullptr;
    void (*soundSetReadBuffers)(Sound* sound, int count, int size) = nullptr;
    void (*soundSetChannels)(Sound* sound, int mode) = nullptr;
    int (*soundLoad)(Sound* sound, const char* name) = nullptr;
    void (*soundDelete)(Sound* sound) = nullptr;
};
void setAudioStreamServices(const AudioStreamServices& services);

constexpr int kAudioStreamFailed = 32;

// Creates a streamed sound of the named effect; 0, or 32 with *sound null.
int openAudioStream(Sound** sound, const char* name, u32 typeFlags, int argument, int stereo);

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
