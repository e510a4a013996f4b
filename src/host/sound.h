// The host sound device: a device with a primary buffer and secondary
// buffers of PCM (1 or 2 channels, 8 or 16 bits, any rate) that play once
// or looping, with locks at an offset or from the write cursor (two regions
// when the lock wraps), cursors, position, volume, pan and frequency.
//
// Units: volume in hundredths of a decibel, -10000..0 (gain 10^(v/2000));
// pan -10000 (left only) .. 0 (centre) .. 10000 (right only), the other
// side attenuated by |pan| hundredths of a decibel; frequency in Hz, 0 for
// the buffer's own rate. Offsets and sizes are bytes of the buffer.
//
// A stopped buffer has equal play and write cursors; while it plays the
// write cursor runs ahead of the play cursor (the bytes between them may
// already be on their way to the speaker). A buffer that does not loop
// stops by itself at its end, with its cursors back at 0.
//
// There is no 3D sound object, listener or 3D buffer on any back-end: the
// game's fall-back (volume and pan by distance) runs instead.
#pragma once

#include <memory>

#include "host/types.h"

namespace host {

enum class SoundResult : u32 {
    Ok = 0,
    Failed,       // generic refusal
    Unsupported,  // the operation or format is not supported
    NoAggregation,
    OutOfMemory,
    InvalidParam,  // a parameter is out of range (an empty buffer, say)
    Allocated,     // the device is in use elsewhere
    BadFormat,     // the wave format is not one the device plays
    Uninitialized,
    InvalidCall,      // not allowed now (a second lock, say)
    PrioLevelNeeded,  // the cooperative level does not allow it
    BufferLost,       // the buffer's memory is gone; restore it
};

inline bool succeeded(SoundResult r) { return r == SoundResult::Ok; }

struct WaveFormat {
    u16 channels = 1;  // 1 or 2, interleaved left first
    u16 bits = 16;     // 8 (unsigned) or 16 (signed, little-endian)
    u32 rate = 22050;  // frames per second
    u32 blockAlign() const { return u32(channels) * bits / 8; }
    u32 bytesPerSecond() const { return blockAlign() * rate; }
};

// Buffer description flags (kSoundBuf...).
constexpr u32 kSoundBufPrimary = 0x1;
constexpr u32 kSoundBuf3D = 0x10;  // asks for a 3D buffer: never granted
constexpr u32 kSoundBufFrequency = 0x20;
constexpr u32 kSoundBufPan = 0x40;
constexpr u32 kSoundBufVolume = 0x80;
constexpr u32 kSoundBufAccurateCursor = 0x10000;

// Buffer status bits.
constexpr u32 kSoundStatusPlaying = 0x1;
constexpr u32 kSoundStatusLost = 0x2;
constexpr u32 kSoundStatusLooping = 0x4;

// Device capability bits.
constexpr u32 kSoundCapsPrimaryStereo = 0x2;
constexpr u32 kSoundCapsPrimary16Bit = 0x8;

struct SoundBufferDesc {
    u32 flags = 0;
    u32 bytes = 0;
    WaveFormat format;
};

// The memory of a lock: `first` holds `firstBytes`, and when the lock
// wraps past the buffer's end `second` holds the rest from offset 0.
struct SoundLock {
    u8* first = nullptr;
    u32 firstBytes = 0;
    u8* second = nullptr;
    u32 secondBytes = 0;
};

// The 3D interface of a buffer: where its source is, relative to the
// listener, and the distances over which it fades. Every setting applies
// at once. No back-end has one; the game's fall-back runs instead (tests
// give fakes).
class Sound3DBuffer {
public:
    virtual ~Sound3DBuffer() = default;
    virtual SoundResult setMinDistance(float distance) = 0;
    virtual SoundResult setMaxDistance(float distance) = 0;
    virtual SoundResult setPosition(float x, float y, float z) = 0;
};

class SoundBuffer {
public:
    virtual ~SoundBuffer() = default;  // releases the buffer
    virtual u32 size() const = 0;      // the real size in bytes
    virtual const WaveFormat& format() const = 0;
    // Locks `bytes` from `offset`, or from the write cursor when
    // `fromWriteCursor` is set. A length above the buffer's size is cut to
    // it. One lock at a time; the memory is the caller's until unlock.
    virtual SoundResult lock(u32 offset, u32 bytes, bool fromWriteCursor, SoundLock& out) = 0;
    virtual SoundResult unlock(const SoundLock& lock) = 0;
    // Gives a lost buffer its memory back (the contents are undefined).
    virtual SoundResult restore() = 0;
    virtual SoundResult play(bool looping) = 0;
    virtual SoundResult stop() = 0;
    virtual SoundResult status(u32& out) = 0;  // kSoundStatus... bits
    virtual SoundResult cursors(u32& play, u32& write) = 0;
    virtual SoundResult setPosition(u32 offset) = 0;
    virtual SoundResult setVolume(i32 hundredthsDb) = 0;
    virtual SoundResult setPan(i32 pan) = 0;
    virtual SoundResult setFrequency(u32 hz) = 0;
    // The 3D interface of the buffer: absent on every back-end.
    virtual Sound3DBuffer* buffer3D() { return nullptr; }
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;  // releases the device
    virtual SoundResult setCooperativeLevel(bool exclusive) = 0;
    virtual SoundResult capabilities(u32& flags) = 0;  // kSoundCaps... bits
    // The primary buffer: created once, given the output format, released
    // with the device or by releasePrimary.
    virtual SoundResult createPrimary() = 0;
    virtual SoundResult setPrimaryFormat(const WaveFormat& format) = 0;
    virtual void releasePrimary() = 0;
    // The 3D listener of the primary buffer: absent on every back-end.
    virtual bool hasListener() { return false; }
    virtual SoundResult createBuffer(const SoundBufferDesc& desc,
                                     std::unique_ptr<SoundBuffer>& out) = 0;
};

class SoundSystem {
public:
    virtual ~SoundSystem() = default;
    // The 3D sound object tried before the plain device: absent.
    virtual std::unique_ptr<SoundDevice> open3D() { return nullptr; }
    // The default device. A back-end without a sound card gives a null
    // device (it plays into nothing) rather than failing.
    virtual SoundResult open(std::unique_ptr<SoundDevice>& out) = 0;
};

// The installed sound system. Before a back-end installs one this is a
// null system on the host clock.
SoundSystem& soundSystem();
void setSoundSystem(SoundSystem* s);

// Gain of a volume in hundredths of a decibel (-10000..0): 10^(v/2000).
double soundGain(i32 hundredthsDb);

}  // namespace host
