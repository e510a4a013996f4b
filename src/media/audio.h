// The audio file module: the sound layer's default file hooks. Files open
// through the game's file database; a packed file (the name hook decides)
// is decoded by the compressed-audio decoder underneath, so the sound
// layer sees plain 16-bit PCM with a length, a position and seeks.
//
// A packed file is a bare compressed stream, or "ZORD", a big-endian
// prefix length L and L bytes laid over the first decoded bytes, then the
// stream. Handles are the table index + 1 (0 is never one; -1 is
// failure); a closed entry is reused by the next open.
#pragma once

#include "host/types.h"

struct AudioStreamDecoder;
struct DbFile;

// Rewrites a name (a 64-byte buffer) in place; non-zero when the file is
// packed.
using AudioNameHook = int (*)(char* name);

constexpr u32 kAudioInUse = 0x1;
constexpr u32 kAudioPacked = 0x2;
constexpr int kAudioNameSize = 64;

struct AudioEntry {
    u32 flags = 0;
    DbFile* file = nullptr;
    AudioStreamDecoder* decoder = nullptr;
    u32 prefixPosition = 0;
    u32 prefixLength = 0;
    u8* prefix = nullptr;
    u32 length = 0;  // bytes
    int rate = 0;    // reported by the decoder, not passed on
    int channels = 0;
    u32 position = 0;  // bytes delivered since the start
};

// Clears the table, keeps the hook (null: audioRawName) and installs the
// hooks below as the sound layer's defaults.
void audioInit(AudioNameHook hook);
void audioExit();  // closes every entry and frees the table

int AudioOpen(const char* name, int flags);  // handle, or -1
void AudioClose(int handle);
int AudioRead(int handle, void* destination, int count);
int AudioWrite(int handle, const void* source, int count);  // 0: never used
int AudioSeek(int handle, int offset, int origin);
int AudioTell(int handle);
int AudioFileLength(int handle);

// The default name hook: the extension becomes "raw"; 0 (plain).
int audioRawName(char* name);
// The decoder's read callback over a database file.
int audioDecoderFileRead(void* file, void* buffer, int count);

// The entry of a handle, or null (tests).
const AudioEntry* audioEntry(int handle);
// audioExit and the default name hook back (tests).
void audioReset();
