// The sound side of the RPF stream player: one streaming buffer of the
// host sound device, filled block by block behind the play cursor from the
// movie's sound records (plain samples, silence, or the compressed 16-bit
// form of a delta table), started, repositioned or stopped at each frame
// synchronisation. Without a sound device a movie plays silently and every
// sound record is dropped.
#pragma once

#include "host/sound.h"
#include "host/types.h"

// Stream flags of the set-up record.
constexpr u32 kRpfSoundStereo = 0x1;
constexpr u32 kRpfSound16Bit = 0x2;
constexpr u32 kRpfSoundCompressed = 0x4;

constexpr int kRpfSoundRing = 60;  // queued block offsets (59 usable)

void rpfSoundSetDevice(host::SoundDevice* device);
host::SoundDevice* rpfSoundDevice();
// Hundredths of a decibel; applied at once to a live buffer.
void rpfSoundSetVolume(i32 volume);

// The set-up (opcode 3): a new buffer of minimum + minimum / 2 bytes
// (a multiple of 4). 0, or -4 when the device refuses the buffer. Without a
// device: 0 and nothing.
int rpfSoundInit(u32 flags, u32 rate, u32 minimumBytes);
// A block of sound (opcode 8: `data` of `available` bytes decoding to
// `length` bytes) or of silence (opcode 9: `data` null). A full ring, a
// block longer than the buffer or a failed lock drop it.
void rpfSoundData(const u8* data, u32 available, u32 length);

// What the synchronisation asks of the frame timer.
enum class RpfTimerRestart { None, OnePeriod, OneAndAQuarter };
// The synchronisation (opcode 4): waits while the sound runs behind, then
// starts, keeps or stops the buffer. Waits sleep on the host clock.
RpfTimerRestart rpfSoundStart();
// Stops and releases the buffer.
void rpfSoundRelease();

// State for tests.
struct RpfSoundView {
    host::SoundBuffer* buffer = nullptr;
    u32 size = 0;
    u32 flags = 0;
    u32 writeCursor = 0;
    int readIndex = 0;
    int writeIndex = 0;
    u32 lastBlock = 0;
    u32 ring[kRpfSoundRing] = {};
};
RpfSoundView rpfSoundView();
// The decoded value of a delta byte.
u16 rpfSoundDelta(u8 index);

void rpfSoundReset();
