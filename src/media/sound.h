// The sound layer: the one module through which the game plays digital
// audio. It owns the host sound device and one SoundRecord per sound. A
// sound is loaded whole into one buffer, or streamed: its buffer is a ring
// of equal slots refilled from the sound's file behind the play cursor.
// There is no thread: soundUpdate services every sound (refill, end
// detection, end callbacks, automatic deletion) and must be called often
// (the frame tick and long loads do).
//
// Files are read only through seven file hooks and a name hook; memory is
// taken only through three memory hooks. Every operation sets one
// module-wide last error (0..32, texts by soundErrorString); most return it.
// Volumes are 0..32767; pans 0 (left) .. 65535 (right).
#pragma once

#include <cstddef>
#include <memory>

#include "host/sound.h"
#include "host/types.h"

// File hooks. Handles are 32-bit integers, -1 meaning none.
using SoundOpenFn = int (*)(const char* name, int flags);  // handle or -1
using SoundCloseFn = void (*)(int handle);
using SoundReadFn = int (*)(int handle, void* buffer, int count);  // bytes read
using SoundWriteFn = int (*)(int handle, const void* buffer, int count);
using SoundSeekFn = int (*)(int handle, int offset, int origin);  // new position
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

using SoundNameFn = const char* (*)(const char* name);
using SoundAllocFn = void* (*)(size_t bytes);
using SoundReallocFn = void* (*)(void* block, size_t bytes);
using SoundFreeFn = void (*)(void* block);
// End callback: reason 1 when the sound ends or is freed, 1024 each time a
// streamed loop returns to its loop start.
using SoundEndFn = void (*)(void* data, int reason);
using SoundDeleteFn = void (*)(void* data);
// Moves a streamed 3D sound's source as the listener moves.
using SoundPositionFn = void (*)(struct SoundRecord* sound);

constexpr int kSoundEndReason = 1;
constexpr int kSoundLoopReason = 0x400;

// Type bits (given to soundAllocate; 0x1 is set by the layer).
constexpr u32 kSoundTypeWhole = 0x1;
constexpr u32 kSoundTypeStreamed = 0x2;
constexpr u32 kSoundTypeAutoDelete = 0x4;
constexpr u32 kSoundTypeLoopForever = 0x10;
constexpr u32 kSoundTypeUnknownLength = 0x20;

// Mode bits (given to soundAllocate; 0x2 is always added; 0x80, 0x100 and
// 0x200 belong to the layer).
constexpr u32 kSoundModeVolume = 0x2;
constexpr u32 kSoundModePan = 0x4;
constexpr u32 kSoundMode16Bit = 0x8;
constexpr u32 kSoundModeLoop = 0x20;
constexpr u32 kSoundModeFrequency = 0x40;
constexpr u32 kSoundModeEnded = 0x80;
constexpr u32 kSoundModeRingLoop = 0x100;
constexpr u32 kSoundModeExhausted = 0x200;
constexpr u32 kSoundMode3D = 0x800;

// State bits.
constexpr u32 kSoundStateDone = 0x1;
constexpr u32 kSoundStatePlaying = 0x2;
constexpr u32 kSoundStatePaused = 0x8;

// soundSetChannels: the code that makes a sound stereo.
constexpr int kSoundStereo = 3;

// Groups of the positional-sound code (the layer does not read them).
constexpr int kSoundGroupExplosion = 1;
constexpr int kSoundGroupBeam = 2;
constexpr int kSoundGroupShot = 3;
constexpr int kSoundGroupShip = 4;

// Last-error codes the layer sets itself.
constexpr int kSoundOk = 0;
constexpr int kSoundErrDetection = 8;
constexpr int kSoundErrNotInitialised = 21;
constexpr int kSoundErrNoSound = 22;
constexpr int kSoundErrNotSupported = 23;
constexpr int kSoundErrFileNotFound = 25;
constexpr int kSoundErrNotPlaying = 27;
constexpr int kSoundErrAlreadyPaused = 28;
constexpr int kSoundErrNotPaused = 29;
constexpr int kSoundErrUnknown = 32;

// One sound. Other modules read `mode`, `state`, `type`, `group`,
// `position` and `buffer`; everything else belongs to the layer.
struct SoundRecord {
    SoundFileIO io;                             // copied from the defaults at allocation
    int file = -1;                              // open handle, -1 while none
    u8* slotBuffer = nullptr;                   // one slot, from the first streamed load
    std::unique_ptr<host::SoundBuffer> buffer;  // null until the first load
    host::SoundBufferDesc desc;                 // flags, bytes and format of the buffer
    u32 mode = 0;
    u32 state = 0;
    u32 type = 0;
    u32 pausePosition = 0;  // play cursor saved by soundPause
    int volume = 32767;
    int loopCount = 0;  // -1 endless, n > 0 left, 0 none
    u32 loopStart = 0;  // file offset a streamed loop returns to
    int loopEnd = -1;   // file offset of the return, -1 the end
    int minRefill = 1;  // fewest free slots worth refilling
    u32 fileLength = 0;
    u32 bytesPlayed = 0;
    u32 refillLimit = 0;  // most bytes one refill writes
    int nextSlot = 0;
    u32 lastPlayCursor = 0;
    int slotCount = 0;
    int slotSize = 0;
    int ringSlots = 0;  // slots the ring really has (fewer for short files)
    int group = 0;
    float position[3] = {0, 0, 0};  // world position of a 3D sound
    void* endData = nullptr;
    SoundEndFn endCallback = nullptr;
    void* deleteData = nullptr;
    SoundDeleteFn deleteCallback = nullptr;
    SoundRecord* next = nullptr;
    SoundRecord* prev = nullptr;
    bool deleted = false;    // freed at the end of the current walk
    bool refilling = false;  // a refill runs: a deletion waits for it
    bool deleteWanted = false;
};

void soundSetMemoryFuncs(SoundAllocFn allocate, SoundReallocFn reallocate, SoundFreeFn free);
int soundSetNameFunc(SoundNameFn hook);
int soundSetDefaultFileIO(SoundOpenFn open, SoundCloseFn close, SoundReadFn read,
                          SoundWriteFn write, SoundSeekFn seek, SoundTellFn tell,
                          SoundLengthFn length);
const SoundFileIO& soundGetDefaultFileIO();
// The streamed 3D sounds' position service (installed by the positional
// sound code); null for none.
void soundSetPositionHook(SoundPositionFn hook);

int soundInit(int slotCount, int slotSize, int rate);  // 0, 8 or 32
void soundClose();
bool soundIsInitialised();
// The sound device (for the movie sound), null while closed.
host::SoundDevice* soundDevice();

SoundRecord* soundAllocate(u32 type, u32 mode);  // null with error 21 before soundInit
// Before the first load only; a loaded sound keeps its ring (error 23).
int soundSetReadBuffers(SoundRecord* sound, int slotCount, int slotSize);
int soundSetChannels(SoundRecord* sound, int code);
int soundSetFileIO(SoundRecord* sound, SoundOpenFn open, SoundCloseFn close, SoundReadFn read,
                   SoundWriteFn write, SoundSeekFn seek, SoundTellFn tell, SoundLengthFn length);
int soundLoad(SoundRecord* sound, const char* name);
int soundPlay(SoundRecord* sound);
int soundStop(SoundRecord* sound);
int soundPause(SoundRecord* sound);
int soundResume(SoundRecord* sound);
int soundPauseAll();
int soundResumeAll();
int soundRewind(SoundRecord* sound);
int soundDelete(SoundRecord* sound);
int soundDeleteAll();
int soundContinue(SoundRecord* sound);
void soundUpdate();
int soundVolume(SoundRecord* sound, int volume);
int soundVolumeToDecibels(int volume);
int soundPan(SoundRecord* sound, int pan);
int soundSetMasterVolume(int volume);
int soundSetLooping(SoundRecord* sound, u16 count);
int soundSetLoop(SoundRecord* sound, int count, int startFrame, int lengthFrames);
int soundSetCallback(SoundRecord* sound, SoundEndFn callback, void* data);
int soundSetDeleteCallback(SoundRecord* sound, SoundDeleteFn callback, void* data);
int soundSetGroup(SoundRecord* sound, int group);
int soundIsPlaying(SoundRecord* sound);
int soundIsDone(SoundRecord* sound);
int soundIsPaused(SoundRecord* sound);
u32 soundTestMode(SoundRecord* sound, u32 mask);
u32 soundTestType(SoundRecord* sound, u32 mask);
const char* soundErrorString(int code);  // -1: the last error
int soundLastError();

// The first sound of the list (the newest), for walks by other modules.
SoundRecord* soundFirst();

// Back to the starting state: every sound freed, the device closed, the
// default hooks back.
void soundReset();
