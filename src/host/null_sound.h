// The null sound device: buffers in memory whose cursors move with the
// installed host clock, as if a sound card played them. Nothing is heard;
// the bytes each buffer plays are kept in its capture, so tests can check
// exactly what reached the "speaker". No threads: a buffer catches up with
// the clock whenever it is asked for anything.
//
// The headless back-end installs it; the sdl back-end falls back to it
// when there is no audio device. Tests plan faults and set cursors through
// the system object.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "host/sound.h"

namespace host {

// Calls that a planned fault can make fail.
enum class NullSoundOp : u8 {
    Open,
    CooperativeLevel,
    Capabilities,
    CreatePrimary,
    SetPrimaryFormat,
    CreateBuffer,
    Lock,
    Unlock,
    Restore,
    Play,
    Stop,
    Status,
    Cursors,
    SetPosition,
    SetVolume,
    SetPan,
    SetFrequency,
};

class NullSoundBuffer;

// State shared by the system, its devices and their buffers, so that any
// of them may outlive the others.
struct NullSoundShared {
    struct Fault {
        NullSoundOp op;
        SoundResult result;
        int skip;   // calls to let through first
        int times;  // calls to fail after that (-1: every one)
    };
    std::vector<Fault> faults;
    std::vector<NullSoundBuffer*> buffers;  // live buffers, oldest first
    size_t captureLimit = 8u << 20;         // bytes kept per buffer
    WaveFormat primaryFormat;
    bool primary = false;
    SoundResult check(NullSoundOp op);
};

class NullSoundBuffer final : public SoundBuffer {
public:
    NullSoundBuffer(std::shared_ptr<NullSoundShared> shared, const SoundBufferDesc& desc);
    ~NullSoundBuffer() override;

    u32 size() const override { return static_cast<u32>(data_.size()); }
    const WaveFormat& format() const override { return desc_.format; }
    SoundResult lock(u32 offset, u32 bytes, bool fromWriteCursor, SoundLock& out) override;
    SoundResult unlock(const SoundLock& lock) override;
    SoundResult restore() override;
    SoundResult play(bool looping) override;
    SoundResult stop() override;
    SoundResult status(u32& out) override;
    SoundResult cursors(u32& play, u32& write) override;
    SoundResult setPosition(u32 offset) override;
    SoundResult setVolume(i32 hundredthsDb) override;
    SoundResult setPan(i32 pan) override;
    SoundResult setFrequency(u32 hz) override;

    // Test view.
    u32 flags() const { return desc_.flags; }
    const std::vector<u8>& data() const { return data_; }
    // Every byte played since the buffer was made (up to the capture
    // limit), in the buffer's own format.
    const std::vector<u8>& captured() {
        catchUp();
        return captured_;
    }
    u64 playedBytes() {
        catchUp();
        return played_;
    }
    bool playing() {
        catchUp();
        return playing_;
    }
    bool looping() const { return looping_; }
    i32 volume() const { return volume_; }
    i32 pan() const { return pan_; }
    u32 frequency() const { return frequency_; }
    int locks() const { return locks_; }  // successful locks so far
    // Makes the buffer lose its memory: locks fail until restore.
    void lose() { lost_ = true; }
    // Makes cursors() report these values until cleared (nullopt).
    void forceCursors(std::optional<std::pair<u32, u32>> cursors) { forced_ = cursors; }

private:
    u32 bytesPerSecond() const;
    u32 writeLead() const;
    void reanchor();
    void catchUp();
    void capture(u32 from, u32 count);

    std::shared_ptr<NullSoundShared> shared_;
    SoundBufferDesc desc_;
    std::vector<u8> data_;
    std::vector<u8> captured_;
    u64 played_ = 0;
    u32 position_ = 0;  // the play cursor
    bool playing_ = false;
    bool looping_ = false;
    bool locked_ = false;
    bool lost_ = false;
    int locks_ = 0;
    u32 anchorTick_ = 0;  // clock tick and bytes accounted since then
    u64 anchorBytes_ = 0;
    i32 volume_ = 0;
    i32 pan_ = 0;
    u32 frequency_ = 0;
    std::optional<std::pair<u32, u32>> forced_;
};

class NullSoundDevice final : public SoundDevice {
public:
    explicit NullSoundDevice(std::shared_ptr<NullSoundShared> shared)
        : shared_(std::move(shared)) {}
    ~NullSoundDevice() override { shared_->primary = false; }
    SoundResult setCooperativeLevel(bool exclusive) override;
    SoundResult capabilities(u32& flags) override;
    SoundResult createPrimary() override;
    SoundResult setPrimaryFormat(const WaveFormat& format) override;
    void releasePrimary() override { shared_->primary = false; }
    SoundResult createBuffer(const SoundBufferDesc& desc,
                             std::unique_ptr<SoundBuffer>& out) override;

private:
    std::shared_ptr<NullSoundShared> shared_;
};

class NullSoundSystem final : public SoundSystem {
public:
    NullSoundSystem() : shared_(std::make_shared<NullSoundShared>()) {}
    SoundResult open(std::unique_ptr<SoundDevice>& out) override;

    // Makes the call fail with `result` after `skip` successful calls, for
    // `times` calls (-1: from then on).
    void failAt(NullSoundOp op, SoundResult result, int skip = 0, int times = 1) {
        shared_->faults.push_back({op, result, skip, times});
    }
    void clearFaults() { shared_->faults.clear(); }
    const std::vector<NullSoundBuffer*>& buffers() const { return shared_->buffers; }
    NullSoundBuffer* lastBuffer() const {
        return shared_->buffers.empty() ? nullptr : shared_->buffers.back();
    }
    bool hasPrimary() const { return shared_->primary; }
    const WaveFormat& primaryFormat() const { return shared_->primaryFormat; }
    void setCaptureLimit(size_t bytes) { shared_->captureLimit = bytes; }

private:
    std::shared_ptr<NullSoundShared> shared_;
};

}  // namespace host
