// The sound layer.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
// The sound operations below carry the layer's own names and signatures;
// as a stand-in they keep a plain record per allocated sound and record
// every call (for tests).
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

void soundSetNameFunc(const char* (*hook)(const char* name));
void soundSetMemoryFuncs();
int soundInit(int device, int voices, int bufferSize, int streamSize, int rate);
void soundClose();
void soundUpdate();

// File hooks. Handles are 32-bit integers, -1 meaning none.
using SoundOpenFn = int (*)(const char* name, int flags);
using SoundCloseFn = void (*)(int handle);
using SoundReadFn = int (*)(int handle, void* buffer, int count);
using SoundWriteFn = int (*)(int handle, const void* buffer, int count);
using SoundSeekFn = int (*)(int handle, int offset, int origin);
using SoundTellFn = int (*)(int handle);
using SoundLengthFn = int (*)(int handle);

struct SoundFileIO {
    SoundOpenFn open = nullptr;
    SoundCloseFn close = nullptr;
    SoundReadFn read = nullptr;
    SoundWriteFn write = nullptr;
    SoundSeekFn seek = nullptr;
    SoundTellFn tell = nullptr;
    SoundLengthFn length = nullptr;
    int initialHandle = -1;
};

// End callback: reason 1 when the sound ends or is freed.
using SoundEndFn = void (*)(void* data, int reason);

// Type bits (given to soundAllocate).
constexpr u32 kSoundTypeAutoDelete = 0x4;
// Mode bits.
constexpr u32 kSoundModeVolume = 0x2;
constexpr u32 kSoundMode3D = 0x800;
// soundSetChannels: the code that makes a sound stereo.
constexpr int kSoundStereo = 3;
constexpr int kSoundGroupShip = 4;
constexpr int kSoundErrFileNotFound = 25;

struct SoundRecord {
    u32 mode = 0;
    u32 state = 0;
    u32 type = 0;
    int group = 0;
    float position[3] = {0, 0, 0};
    void* endData = nullptr;
    SoundEndFn endCallback = nullptr;
};

SoundRecord* soundAllocate(u32 type, u32 mode);
int soundSetReadBuffers(SoundRecord* sound, int slotCount, int slotSize);
int soundSetChannels(SoundRecord* sound, int code);
int soundSetFileIO(SoundRecord* sound, SoundOpenFn open, SoundCloseFn close, SoundReadFn read,
                   SoundWriteFn write, SoundSeekFn seek, SoundTellFn tell, SoundLengthFn length);
int soundLoad(SoundRecord* sound, const char* name);
int soundPlay(SoundRecord* sound);
int soundDelete(SoundRecord* sound);
int soundVolume(SoundRecord* sound, int volume);
int soundSetCallback(SoundRecord* sound, SoundEndFn callback, void* data);
int soundSetGroup(SoundRecord* sound, int group);

// What the stand-in was asked, in order: the operation's name, the sound,
// its text argument (file names) and its integer arguments.
struct SoundStandInCall {
    std::string function;
    const SoundRecord* sound;
    std::string text;
    std::vector<i64> values;
};
const std::vector<SoundStandInCall>& soundStandInCalls();
// soundLoad fails with "file not found" for names in this list.
void soundStandInFailLoad(const char* name);
// Frees every sound still allocated and forgets the calls.
void soundStandInReset();
