/*
 * Queues movie sound in one looping device buffer that is used as a ring of bytes. rpfSoundInit
 * makes the buffer, rpfSoundData writes a block at the write cursor and notes its start offset in
 * a second ring, and rpfSoundStart takes those offsets in order, comparing them with the play
 * cursor to wait, start or stop. They share g_rpfSound, so the device has to be set before the
 * set-up and the set-up has to come before blocks.
 */
#include "media/rpfsound.h"

#include <algorithm>
#include <memory>

#include "host/clock.h"

namespace {

// Entries 44..127 of the delta table; 0..43 are their index, 128 is 1, and
// 129..255 are the negations of 127 down to 1.
constexpr u16 kDeltaHigh[84] = {
    47,    51,    56,    61,    66,    72,    79,    86,    94,    102,   112,   122,
    133,   145,   158,   173,   189,   206,   225,   245,   267,   292,   318,   348,
    379,   414,   452,   493,   538,   587,   640,   699,   763,   832,   908,   991,
    1081,  1180,  1288,  1405,  1534,  1673,  1826,  1993,  2175,  2373,  2590,  2826,
    3084,  3365,  3672,  4008,  4373,  4772,  5208,  5683,  6202,  6767,  7385,  8059,
    8794,  9597,  10472, 11428, 12471, 13609, 14851, 16206, 17685, 19298, 21060, 22981,
    25078, 27367, 29864, 32589, 35563, 38808, 42350, 46214, 50431, 55033, 60055, 65535};

// The upper half mirrors the lower one modulo 65536. For i = 200 the mirror is 56, kDeltaHigh[12]
// is 133, and the result is 65403, which subtracts 133 when added to a 16-bit sample.
constexpr u16 deltaOf(int i) {
    if (i < 44) return static_cast<u16>(i);
    if (i < 128) return kDeltaHigh[i - 44];
    if (i == 128) return 1;
    return static_cast<u16>(65536 - deltaOf(256 - i));
}

struct DeltaTable {
    u16 v[256];
    constexpr DeltaTable() : v() {
        for (int i = 0; i < 256; ++i) v[i] = deltaOf(i);
    }
};
constexpr DeltaTable kDeltas;

// readIndex == writeIndex means no block is queued. `size` is nonzero while a buffer is held,
// which the modulo arithmetic in rpfSoundStart relies on. `device` and `volume` outlive
// rpfSoundRelease, so the next set-up uses them again.
struct RpfSoundState {
    host::SoundDevice* device = nullptr;
    std::unique_ptr<host::SoundBuffer> buffer;
    u32 size = 0;
    u32 flags = 0;
    u32 rate = 0;
    u32 writeCursor = 0;
    u32 ring[kRpfSoundRing] = {};
    int readIndex = 0;
    int writeIndex = 0;
    u32 lastBlock = 0;
    i32 volume = 0;
};

RpfSoundState g_rpfSound;

// p in the circular range [a, b).
bool inRange(u32 p, u32 a, u32 b) { return a <= b ? (a <= p && p < b) : (p >= a || p < b); }

// One entry stays unused so that a full ring differs from an empty one: with readIndex 0 the ring
// is full at writeIndex 59.
bool ringFull() { return (g_rpfSound.writeIndex + 1) % kRpfSoundRing == g_rpfSound.readIndex; }

// Writes bytes into the two parts of a lock in turn.
struct LockWriter {
    host::SoundLock& lock;
    u32 at = 0;  // bytes written
    // Does no bounds check; callers keep `at` below total().
    void byte(u8 v) {
        if (at < lock.firstBytes)
            lock.first[at] = v;
        else
            lock.second[at - lock.firstBytes] = v;
        ++at;
    }
    u32 total() const { return lock.firstBytes + lock.secondBytes; }
};

// The compressed form: an initial sample per channel, then one delta byte
// per further sample, channels interleaved.
void decodeCompressed(LockWriter& out, const u8* data, u32 available, u32 length, int channels) {
    u16 running[2] = {0, 0};
    u32 in = 0;
    int channel = 0;
    // Output bytes taken by the initial samples: 2 for mono, 4 for stereo.
    const u32 initial = 2u * u32(channels);
    const u32 end = std::min(length, out.total());
    // Only whole 16-bit samples are written. When the input runs out early the loop breaks, and
    // rpfSoundData fills the rest of the lock with silence.
    while (out.at + 2 <= end) {
        u16 sample;
        if (out.at < initial) {
            // The initial samples, at the block's start only.
            if (in + 2 > available) break;
            sample = static_cast<u16>(data[in] | (data[in + 1] << 8));
            in += 2;
        } else {
            if (in >= available) break;
            // The sum wraps modulo 65536, which is how the negated table entries lower the sample.
            sample = static_cast<u16>(running[channel] + kDeltas.v[data[in++]]);
        }
        running[channel] = sample;
        out.byte(static_cast<u8>(sample));
        out.byte(static_cast<u8>(sample >> 8));
        channel = (channel + 1) % channels;
    }
}

}  // namespace

void rpfSoundSetDevice(host::SoundDevice* device) { g_rpfSound.device = device; }

host::SoundDevice* rpfSoundDevice() { return g_rpfSound.device; }

void rpfSoundSetVolume(i32 volume) {
    // Kept even without a buffer; rpfSoundInit applies it to the next one.
    g_rpfSound.volume = volume;
    if (g_rpfSound.buffer) g_rpfSound.buffer->setVolume(volume);
}

int rpfSoundInit(u32 flags, u32 rate, u32 minimumBytes) {
    if (!g_rpfSound.device) return 0;
    rpfSoundRelease();
    g_rpfSound.flags = flags;
    g_rpfSound.rate = rate;
    host::SoundBufferDesc desc;
    desc.flags = host::kSoundBufVolume | host::kSoundBufPan | host::kSoundBufFrequency;
    // Rounded down to a multiple of 4: a minimum of 10 gives 10 + 5 = 15, then 12.
    desc.bytes = (minimumBytes + minimumBytes / 2) & ~3u;
    desc.format.channels = (flags & kRpfSoundStereo) ? 2 : 1;
    desc.format.bits = (flags & kRpfSound16Bit) ? 16 : 8;
    desc.format.rate = rate;
    g_rpfSound.readIndex = g_rpfSound.writeIndex = 0;
    g_rpfSound.writeCursor = 0;
    g_rpfSound.lastBlock = 0;
    if (!host::succeeded(g_rpfSound.device->createBuffer(desc, g_rpfSound.buffer))) {
        g_rpfSound.buffer.reset();
        return -4;
    }
    g_rpfSound.buffer->setVolume(g_rpfSound.volume);
    g_rpfSound.buffer->setPan(0);
    // The size the buffer reports, not the one requested, is what the cursors wrap at.
    g_rpfSound.size = g_rpfSound.buffer->size();
    if (g_rpfSound.size == 0) {
        g_rpfSound.buffer.reset();
        return -4;
    }
    return 0;
}

void rpfSoundData(const u8* data, u32 available, u32 length) {
    // Noted before the checks, so rpfSoundStart sees the length of a dropped block too.
    g_rpfSound.lastBlock = length;
    if (!g_rpfSound.buffer || ringFull() || length == 0) return;
    // A block longer than the buffer cannot be queued.
    if (length > g_rpfSound.size) return;
    host::SoundLock lock;
    if (!host::succeeded(g_rpfSound.buffer->lock(g_rpfSound.writeCursor, length, false, lock)))
        return;
    LockWriter out{lock};
    const bool sixteen = (g_rpfSound.flags & kRpfSound16Bit) != 0;
    // The midpoint of the sample range: 0 for signed 16-bit, 0x80 for unsigned 8-bit.
    const u8 silence = sixteen ? 0 : 0x80;
    if (data) {
        const int channels = (g_rpfSound.flags & kRpfSoundStereo) ? 2 : 1;
        if (sixteen && (g_rpfSound.flags & kRpfSoundCompressed)) {
            decodeCompressed(out, data, available, length, channels);
        } else {
            // Plain samples (compressed 8-bit data has no form: taken as
            // plain); only what the record holds, then silence.
            const u32 n = std::min({available, length, out.total()});
            for (u32 i = 0; i < n; ++i) out.byte(data[i]);
        }
    }
    while (out.at < out.total()) out.byte(silence);
    const u32 start = g_rpfSound.writeCursor;
    // A second part begins at buffer offset 0, so its length is the new cursor. With size 1200,
    // cursor 1000 and a block of 400, the parts are 200 and 200 and the cursor becomes 200.
    g_rpfSound.writeCursor =
        lock.secondBytes ? lock.secondBytes : g_rpfSound.writeCursor + lock.firstBytes;
    if (g_rpfSound.writeCursor >= g_rpfSound.size) g_rpfSound.writeCursor = 0;
    g_rpfSound.buffer->unlock(lock);
    g_rpfSound.ring[g_rpfSound.writeIndex] = start;
    g_rpfSound.writeIndex = (g_rpfSound.writeIndex + 1) % kRpfSoundRing;
}

RpfTimerRestart rpfSoundStart() {
    RpfTimerRestart restart = RpfTimerRestart::None;
    if (!g_rpfSound.device || !g_rpfSound.buffer) return restart;
    host::SoundBuffer& b = *g_rpfSound.buffer;
    const u32 size = g_rpfSound.size;
    const u32 block = g_rpfSound.ring[g_rpfSound.readIndex];
    u32 status = 0, play = 0, write = 0;
    if (!host::succeeded(b.status(status)) || !host::succeeded(b.cursors(play, write)))
        return restart;
    bool playing = (status & host::kSoundStatusPlaying) != 0;

    // 1. The sound runs behind: wait while the watch point is still queued.
    // The wait also ends when the play cursor stands still for as long as
    // the buffer plays (a stalled device).
    const u32 watch = (block + size - g_rpfSound.lastBlock % size) % size;
    const u32 bytesPerSecond = std::max<u32>(b.format().bytesPerSecond(), 1);
    // Playing time of the whole buffer in milliseconds, plus one. The 64-bit product keeps size *
    // 1000 from overflowing.
    const u32 stallMs = static_cast<u32>(u64(size) * 1000 / bytesPerSecond) + 1;
    bool waited = false;
    u32 stillSince = host::ticks();
    u32 lastPlay = play;
    while (playing && inRange(watch, play, g_rpfSound.writeCursor)) {
        waited = true;
        host::clock().sleep(1);
        if (!host::succeeded(b.status(status)) || !host::succeeded(b.cursors(play, write)))
            return restart;
        playing = (status & host::kSoundStatusPlaying) != 0;
        if (play != lastPlay) {
            lastPlay = play;
            stillSince = host::ticks();
        } else if (host::ticks() - stillSince >= stallMs) {
            break;
        }
    }
    if (waited) restart = RpfTimerRestart::OneAndAQuarter;

    if (!playing) {
        // 2. Start at the block due now when it is queued.
        if (inRange(block, play, g_rpfSound.writeCursor)) {
            // Looping playback lets the play cursor run round the ring while new blocks are
            // written.
            if (!host::succeeded(b.setPosition(block)) || !host::succeeded(b.play(true)))
                return restart;
            restart = RpfTimerRestart::OnePeriod;
        }
    } else {
        // 3. Stop when the play cursor has run past the queued sound.
        const u32 end = (block + g_rpfSound.lastBlock) % size;
        const u32 queued = (g_rpfSound.writeCursor + size - play) % size;
        // One byte less than the free space. Otherwise `from` could equal the write cursor, and
        // inRange would take that as an empty range and stop the sound.
        const u32 free = size - queued - 1;
        // The block's end may lie up to half a buffer behind the play cursor before the sound is
        // stopped. With size 1200, play 500 and write cursor 700, `from` is 1100, so an end at
        // 1100 or later, or below 700, keeps it playing.
        const u32 lookBack = std::min(size / 2, free);
        const u32 from = (play + size - lookBack) % size;
        if (!inRange(end, from, g_rpfSound.writeCursor)) {
            if (!host::succeeded(b.stop())) return restart;
        }
    }
    // 4. On to the next block.
    if (g_rpfSound.readIndex != g_rpfSound.writeIndex)
        g_rpfSound.readIndex = (g_rpfSound.readIndex + 1) % kRpfSoundRing;
    return restart;
}

// Leaves the ring and cursors as they are; rpfSoundInit clears them.
void rpfSoundRelease() {
    if (g_rpfSound.buffer) g_rpfSound.buffer->stop();
    g_rpfSound.buffer.reset();
    g_rpfSound.size = 0;
}

RpfSoundView rpfSoundView() {
    RpfSoundView v;
    // Borrowed: the pointer dies with the next release or set-up.
    v.buffer = g_rpfSound.buffer.get();
    v.size = g_rpfSound.size;
    v.flags = g_rpfSound.flags;
    v.writeCursor = g_rpfSound.writeCursor;
    v.readIndex = g_rpfSound.readIndex;
    v.writeIndex = g_rpfSound.writeIndex;
    v.lastBlock = g_rpfSound.lastBlock;
    std::copy(std::begin(g_rpfSound.ring), std::end(g_rpfSound.ring), v.ring);
    return v;
}

u16 rpfSoundDelta(u8 index) { return kDeltas.v[index]; }

void rpfSoundReset() {
    // Stops the buffer before the assignment drops it along with the device and volume.
    rpfSoundRelease();
    g_rpfSound = RpfSoundState{};
}
