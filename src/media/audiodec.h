// The compressed-audio decoder: turns a compressed-audio stream into 16-bit
// PCM samples on demand. It pulls its input through a read callback, so it
// knows nothing of files.
//
// A stream is a 14-byte header (magic 0x032897, version 1, sample count,
// channels, rate, level, rows; bit fields taken lowest bit first, so
// multi-byte fields are little-endian) followed by blocks of rows x
// 2^level values. Each block carries a power and a scale (its amplitude
// table), one packing code per column and the packed values, and becomes
// samples through an integer inverse transform whose state runs from block
// to block. Input that ends early reads as zeros.
//
// Decoders may be interleaved block by block on one thread; they share one
// amplitude table, held while any decoder is open.
#pragma once

#include "host/types.h"

struct AudioStreamDecoder;

// The tag ("ZORD", big-endian) of the wrapper that lays a raw prefix over a
// stream's first decoded bytes (see audio.h).
constexpr u32 kAudioWrapperTag = 0x5A4F5244;

// Copies at most `count` bytes of input into the buffer; the number
// copied, 0 at the end.
using AudioDecoderReadFn = int (*)(void* argument, void* buffer, int count);

// A decoder over the input, or null for a bad stream (wrong magic or
// version, no rows, a block above 1,048,576 values, more than 2^31 - 1
// bytes of samples) with the three outputs set to 0. The outputs may be
// null.
AudioStreamDecoder* audioDecoderOpen(AudioDecoderReadFn read, void* argument, int* channels,
                                     int* rate, u32* sampleCount);
// Writes up to `bytes` bytes (whole 16-bit little-endian samples) and
// returns the count written: fewer at the end of the stream. An invalid
// packing code ends the stream (the bits after it are misaligned).
int audioDecoderRead(AudioStreamDecoder* decoder, void* destination, int bytes);
void audioDecoderClose(AudioStreamDecoder* decoder);

// Decoders open now (the shared table is held while this is above 0).
int audioDecoderOpenCount();
