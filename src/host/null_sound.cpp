/*
 * Simulates sound playback by arithmetic on the host clock. A playing buffer remembers an anchor
 * tick and the bytes accounted since; catchUp() turns the time passed into bytes, moves the play
 * cursor and copies what was passed over into the capture. Calls that change how time turns into
 * bytes, or where playing stands, therefore catch up first and re-anchor where needed. System,
 * devices and buffers hold one shared state, and their operations first ask its check() whether a
 * planned fault should make them fail.
 */
#include "host/null_sound.h"

#include <algorithm>
#include <cstring>

#include "host/clock.h"

namespace host {

namespace {

// The write cursor runs this far ahead of the play cursor while playing.
constexpr u32 kWriteLeadMs = 10;

bool validFormat(const WaveFormat& f) {
    return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) && f.rate > 0;
}

}  // namespace

// The first entry for the operation decides alone; later entries for it wait until that one is
// used up and erased. With skip 2 and times 1, two calls pass, the third fails and the entry goes.
// A times of 0 or less is never erased, so it fails until the faults are cleared.
SoundResult NullSoundShared::check(NullSoundOp op) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->op != op) continue;
        if (it->skip > 0) {
            --it->skip;
            return SoundResult::Ok;
        }
        const SoundResult r = it->result;
        if (it->times > 0 && --it->times == 0) faults.erase(it);
        return r;
    }
    return SoundResult::Ok;
}

// ---- Buffers ----

NullSoundBuffer::NullSoundBuffer(std::shared_ptr<NullSoundShared> shared,
                                 const SoundBufferDesc& desc)
    : shared_(std::move(shared)), desc_(desc), data_(desc.bytes) {
    // The memory of a new buffer is silence.
    std::fill(data_.begin(), data_.end(), desc.format.bits == 8 ? u8(0x80) : u8(0));
    // A raw pointer, which the destructor takes out again, so the list holds live buffers only.
    shared_->buffers.push_back(this);
}

NullSoundBuffer::~NullSoundBuffer() {
    auto& list = shared_->buffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// A frequency of 0 means the format's own rate.
u32 NullSoundBuffer::bytesPerSecond() const {
    const u32 rate = frequency_ ? frequency_ : desc_.format.rate;
    return rate * desc_.format.blockAlign();
}

// At 22050 Hz with 4-byte frames the lead is 88200 * 10 / 1000 = 882 bytes, cut to 880 to stay on
// a frame. Half the buffer is the ceiling, so in a tiny buffer the write cursor does not run round
// to the play cursor.
u32 NullSoundBuffer::writeLead() const {
    const u32 align = std::max<u32>(1, desc_.format.blockAlign());
    u32 lead = bytesPerSecond() * kWriteLeadMs / 1000;
    lead = std::min(lead, size() / 2);
    return lead / align * align;
}

void NullSoundBuffer::reanchor() {
    anchorTick_ = ticks();
    anchorBytes_ = 0;
}

// The caller keeps from + count within the buffer. Bytes beyond the capture limit are still
// counted in played_, only not stored.
void NullSoundBuffer::capture(u32 from, u32 count) {
    played_ += count;
    const size_t room =
        shared_->captureLimit > captured_.size() ? shared_->captureLimit - captured_.size() : 0;
    const size_t keep = std::min<size_t>(count, room);
    captured_.insert(captured_.end(), data_.begin() + from, data_.begin() + from + keep);
}

// Plays the bytes due since the anchor: the position moves by whole
// frames at the buffer's rate.
void NullSoundBuffer::catchUp() {
    if (!playing_ || data_.empty()) return;
    const u32 align = std::max<u32>(1, desc_.format.blockAlign());
    // The unsigned 32-bit difference stays right when the tick counter wraps past zero.
    const u64 elapsed = static_cast<u32>(ticks() - anchorTick_);
    u64 due = elapsed * bytesPerSecond() / 1000;
    // Due bytes are worked out from the anchor, not from the last call, so rounding does not add
    // up. At 88200 bytes a second with 4-byte frames, 15 ms give 1323, cut to 1320; at 16 ms 1411
    // becomes 1408, and only the 88 new bytes are played.
    due -= due % align;
    if (due <= anchorBytes_) return;
    u64 step = due - anchorBytes_;
    anchorBytes_ = due;
    const u32 total = size();
    while (step > 0) {
        const u32 toEnd = total - position_;
        if (step < toEnd) {
            capture(position_, static_cast<u32>(step));
            position_ += static_cast<u32>(step);
            return;
        }
        capture(position_, toEnd);
        step -= toEnd;
        position_ = 0;
        if (!looping_) {
            playing_ = false;  // the end of a buffer that does not loop
            return;
        }
        // Whole turns past the capture limit only count.
        if (captured_.size() >= shared_->captureLimit && step > total) {
            played_ += step / total * total;
            step %= total;
        }
    }
}

SoundResult NullSoundBuffer::lock(u32 offset, u32 bytes, bool fromWriteCursor, SoundLock& out) {
    out = SoundLock{};
    if (const SoundResult r = shared_->check(NullSoundOp::Lock); !succeeded(r)) return r;
    if (lost_) return SoundResult::BufferLost;
    if (locked_) return SoundResult::InvalidCall;
    if (fromWriteCursor) {
        u32 play = 0;
        // Replaces the caller's offset with the write cursor. A fault planned for Cursors, or
        // forced cursors, thus affects this lock too.
        if (const SoundResult r = cursors(play, offset); !succeeded(r)) return r;
    }
    const u32 total = size();
    if (bytes == 0 || offset >= total) return SoundResult::InvalidParam;
    bytes = std::min(bytes, total);
    out.first = data_.data() + offset;
    // A range past the end wraps: 300 bytes at offset 900 of 1000 give 100 in the first part and
    // 200 from the start in the second.
    out.firstBytes = std::min(bytes, total - offset);
    if (bytes > out.firstBytes) {
        out.second = data_.data();
        out.secondBytes = bytes - out.firstBytes;
    }
    locked_ = true;
    ++locks_;
    return SoundResult::Ok;
}

// The lock passed in is not looked at; data was written straight into the buffer's memory, so
// there is nothing to copy back.
SoundResult NullSoundBuffer::unlock(const SoundLock&) {
    if (const SoundResult r = shared_->check(NullSoundOp::Unlock); !succeeded(r)) return r;
    if (!locked_) return SoundResult::InvalidCall;
    locked_ = false;
    return SoundResult::Ok;
}

SoundResult NullSoundBuffer::restore() {
    if (const SoundResult r = shared_->check(NullSoundOp::Restore); !succeeded(r)) return r;
    lost_ = false;
    return SoundResult::Ok;
}

SoundResult NullSoundBuffer::play(bool looping) {
    if (const SoundResult r = shared_->check(NullSoundOp::Play); !succeeded(r)) return r;
    if (lost_) return SoundResult::BufferLost;
    // Time already passed must be played under the old looping mode before it changes. A buffer
    // that is playing keeps its position and anchor; a stopped one resumes at its position with a
    // new anchor.
    catchUp();
    looping_ = looping;
    if (!playing_) {
        playing_ = true;
        reanchor();
    }
    return SoundResult::Ok;
}

SoundResult NullSoundBuffer::stop() {
    if (const SoundResult r = shared_->check(NullSoundOp::Stop); !succeeded(r)) return r;
    catchUp();
    playing_ = false;
    return SoundResult::Ok;
}

SoundResult NullSoundBuffer::status(u32& out) {
    out = 0;
    if (const SoundResult r = shared_->check(NullSoundOp::Status); !succeeded(r)) return r;
    catchUp();
    if (playing_) out |= kSoundStatusPlaying | (looping_ ? kSoundStatusLooping : 0);
    if (lost_) out |= kSoundStatusLost;
    return SoundResult::Ok;
}

SoundResult NullSoundBuffer::cursors(u32& play, u32& write) {
    if (const SoundResult r = shared_->check(NullSoundOp::Cursors); !succeeded(r)) return r;
    // Forced values are returned without catching up, and are not checked against the buffer's
    // size.
    if (forced_) {
        play = forced_->first;
        write = forced_->second;
        return SoundResult::Ok;
    }
    catchUp();
    play = position_;
    // The write cursor wraps: position 3800 plus a lead of 880 in 4000 bytes gives 680. When
    // stopped, both cursors are equal.
    write = playing_ && size() ? (position_ + writeLead()) % size() : position_;
    return SoundResult::Ok;
}

SoundResult NullSoundBuffer::setPosition(u32 offset) {
    if (const SoundResult r = shared_->check(NullSoundOp::SetPosition); !succeeded(r)) return r;
    if (offset >= size()) return SoundResult::InvalidParam;
    // Plays up to now from the old position first; the new anchor then keeps that time from being
    // counted again at the new one.
    catchUp();
    const u32 align = std::max<u32>(1, desc_.format.blockAlign());
    position_ = offset - offset % align;
    reanchor();
    return SoundResult::Ok;
}

SoundResult NullSoundBuffer::setVolume(i32 hundredthsDb) {
    if (const SoundResult r = shared_->check(NullSoundOp::SetVolume); !succeeded(r)) return r;
    // Needs the flag given at creation. The value is only stored: captured bytes are not scaled by
    // volume, nor by pan.
    if (!(desc_.flags & kSoundBufVolume)) return SoundResult::Unsupported;
    if (hundredthsDb < -10000 || hundredthsDb > 0) return SoundResult::InvalidParam;
    volume_ = hundredthsDb;
    return SoundResult::Ok;
}

SoundResult NullSoundBuffer::setPan(i32 pan) {
    if (const SoundResult r = shared_->check(NullSoundOp::SetPan); !succeeded(r)) return r;
    if (!(desc_.flags & kSoundBufPan)) return SoundResult::Unsupported;
    if (pan < -10000 || pan > 10000) return SoundResult::InvalidParam;
    pan_ = pan;
    return SoundResult::Ok;
}

SoundResult NullSoundBuffer::setFrequency(u32 hz) {
    if (const SoundResult r = shared_->check(NullSoundOp::SetFrequency); !succeeded(r)) return r;
    if (!(desc_.flags & kSoundBufFrequency)) return SoundResult::Unsupported;
    if (hz != 0 && (hz < 100 || hz > 200000)) return SoundResult::InvalidParam;
    catchUp();
    frequency_ = hz;
    // anchorBytes_ was counted at the old rate. Kept after a drop in rate, it would exceed the
    // bytes due and the cursor would stand still until they caught up.
    reanchor();
    return SoundResult::Ok;
}

// ---- Device and system ----

SoundResult NullSoundDevice::setCooperativeLevel(bool) {
    // The level asked for is ignored; only a planned fault changes the answer.
    return shared_->check(NullSoundOp::CooperativeLevel);
}

SoundResult NullSoundDevice::capabilities(u32& flags) {
    flags = 0;
    if (const SoundResult r = shared_->check(NullSoundOp::Capabilities); !succeeded(r)) return r;
    flags = kSoundCapsPrimaryStereo | kSoundCapsPrimary16Bit;
    return SoundResult::Ok;
}

SoundResult NullSoundDevice::createPrimary() {
    if (const SoundResult r = shared_->check(NullSoundOp::CreatePrimary); !succeeded(r)) return r;
    shared_->primary = true;
    return SoundResult::Ok;
}

SoundResult NullSoundDevice::setPrimaryFormat(const WaveFormat& format) {
    if (const SoundResult r = shared_->check(NullSoundOp::SetPrimaryFormat); !succeeded(r))
        return r;
    // createPrimary() must come first, and releasing the primary makes this fail again.
    if (!shared_->primary) return SoundResult::InvalidCall;
    if (!validFormat(format)) return SoundResult::BadFormat;
    shared_->primaryFormat = format;
    return SoundResult::Ok;
}

SoundResult NullSoundDevice::createBuffer(const SoundBufferDesc& desc,
                                          std::unique_ptr<SoundBuffer>& out) {
    // Any buffer the caller still held in `out` is destroyed first, even if the call then fails.
    out.reset();
    if (const SoundResult r = shared_->check(NullSoundOp::CreateBuffer); !succeeded(r)) return r;
    if (desc.bytes == 0 || desc.bytes > (64u << 20)) return SoundResult::InvalidParam;
    if (!validFormat(desc.format)) return SoundResult::BadFormat;
    out = std::make_unique<NullSoundBuffer>(shared_, desc);
    return SoundResult::Ok;
}

SoundResult NullSoundSystem::open(std::unique_ptr<SoundDevice>& out) {
    out.reset();
    if (const SoundResult r = shared_->check(NullSoundOp::Open); !succeeded(r)) return r;
    // The device shares the system's state, so faults planned later also reach devices already
    // open.
    out = std::make_unique<NullSoundDevice>(shared_);
    return SoundResult::Ok;
}

}  // namespace host
