// Streamed sound files held in memory. The sound-effect cache keeps whole
// file images; this module lets the sound layer stream one of them through
// the compressed-audio decoder. A file image is optionally the tag "ZORD"
// and a big-endian u32 L followed by L raw bytes, then the compressed data;
// the raw bytes are laid over the first decoded bytes.
//
// Streams are addressed by small integer handles. The file images come
// from the space world's sound-effect cache, which the game's start-up
// installs as the data source; the decoder and the sound layer are called
// directly.
//

#pragma once

#include "host/types.h"

struct SoundRecord;  // owned by the sound layer

// The whole image of a file (owned by the source) and its size, or null.
using AudioStreamDataFn = const u8* (*)(const char* name, u32* size);
void audioStreamSetDataSource(AudioStreamDataFn source);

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

// Closes every stream and forgets the data source.
void audioStreamReset();
