#include "host/sdl/sdl_sound.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/sound_mixer.h"

namespace host::sdl {

namespace {

constexpr int kOutputRate = 44100;
constexpr int kCallbackFrames = 1024;

class SdlSoundBuffer;

// What the audio callback reads; shared by the device and its buffers so
// a buffer may outlive the device.
struct MixState {
    SDL_AudioDeviceID device = 0;  // 0 once the device is closed
    u32 outRate = kOutputRate;
    u32 callbackFrames = kCallbackFrames;
    std::vector<SdlSoundBuffer*> buffers;
    std::vector<i32> accum;
};

// SDL's audio device lock for one call of the game's thread.
class AudioLock {
public:
    explicit AudioLock(const MixState& state) : device_(state.device) {
        if (device_) SDL_LockAudioDevice(device_);
    }
    ~AudioLock() {
        if (device_) SDL_UnlockAudioDevice(device_);
    }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;

private:
    SDL_AudioDeviceID device_;
};

bool validFormat(const WaveFormat& f) {
    return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) && f.rate > 0;
}

class SdlSoundBuffer final : public SoundBuffer {
public:
    SdlSoundBuffer(std::shared_ptr<MixState> state, const SoundBufferDesc& desc)
        : state_(std::move(state)), desc_(desc), data_(desc.bytes), staging_(desc.bytes) {
        std::fill(data_.begin(), data_.end(), desc.format.bits == 8 ? u8(0x80) : u8(0));
        source.data = data_.data();
        source.bytes = desc.bytes - desc.bytes % desc.format.blockAlign();
        source.format = desc.format;
        source.rate = desc.format.rate;
        AudioLock lock(*state_);
        state_->buffers.push_back(this);
    }
    ~SdlSoundBuffer() override {
        AudioLock lock(*state_);
        auto& list = state_->buffers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }

    u32 size() const override { return static_cast<u32>(data_.size()); }
    const WaveFormat& format() const override { return desc_.format; }

    SoundResult lock(u32 offset, u32 bytes, bool fromWriteCursor, SoundLock& out) override {
        out = SoundLock{};
        if (locked_) return SoundResult::InvalidCall;
        const u32 total = size();
        AudioLock guard(*state_);
        if (fromWriteCursor) offset = writeCursor();
        if (bytes == 0 || offset >= total) return SoundResult::InvalidParam;
        bytes = std::min(bytes, total);
        lockOffset_ = offset;
        lockBytes_ = bytes;
        out.first = staging_.data() + offset;
        out.firstBytes = std::min(bytes, total - offset);
        std::memcpy(out.first, data_.data() + offset, out.firstBytes);
        if (bytes > out.firstBytes) {
            out.second = staging_.data();
            out.secondBytes = bytes - out.firstBytes;
            std::memcpy(out.second, data_.data(), out.secondBytes);
        }
        locked_ = true;
        return SoundResult::Ok;
    }

    SoundResult unlock(const SoundLock&) override {
        if (!locked_) return SoundResult::InvalidCall;
        const u32 total = size();
        const u32 first = std::min(lockBytes_, total - lockOffset_);
        AudioLock guard(*state_);
        std::memcpy(data_.data() + lockOffset_, staging_.data() + lockOffset_, first);
        std::memcpy(data_.data(), staging_.data(), lockBytes_ - first);
        locked_ = false;
        return SoundResult::Ok;
    }

    SoundResult restore() override { return SoundResult::Ok; }  // never lost

    SoundResult play(bool looping) override {
        AudioLock guard(*state_);
        source.looping = looping;
        source.playing = true;
        return SoundResult::Ok;
    }

    SoundResult stop() override {
        AudioLock guard(*state_);
        source.playing = false;
        return SoundResult::Ok;
    }

    SoundResult status(u32& out) override {
        AudioLock guard(*state_);
        out = source.playing ? kSoundStatusPlaying | (source.looping ? kSoundStatusLooping : 0) : 0;
        return SoundResult::Ok;
    }

    SoundResult cursors(u32& play, u32& write) override {
        AudioLock guard(*state_);
        play = playCursor();
        write = writeCursor();
        return SoundResult::Ok;
    }

    SoundResult setPosition(u32 offset) override {
        if (offset >= size()) return SoundResult::InvalidParam;
        AudioLock guard(*state_);
        source.position = u64(offset / desc_.format.blockAlign()) << 32;
        return SoundResult::Ok;
    }

    SoundResult setVolume(i32 hundredthsDb) override {
        if (!(desc_.flags & kSoundBufVolume)) return SoundResult::Unsupported;
        if (hundredthsDb < -10000 || hundredthsDb > 0) return SoundResult::InvalidParam;
        volume_ = hundredthsDb;
        applyGains();
        return SoundResult::Ok;
    }

    SoundResult setPan(i32 pan) override {
        if (!(desc_.flags & kSoundBufPan)) return SoundResult::Unsupported;
        if (pan < -10000 || pan > 10000) return SoundResult::InvalidParam;
        pan_ = pan;
        applyGains();
        return SoundResult::Ok;
    }

    SoundResult setFrequency(u32 hz) override {
        if (!(desc_.flags & kSoundBufFrequency)) return SoundResult::Unsupported;
        if (hz != 0 && (hz < 100 || hz > 200000)) return SoundResult::InvalidParam;
        AudioLock guard(*state_);
        source.rate = hz ? hz : desc_.format.rate;
        return SoundResult::Ok;
    }

    MixSource source;  // read and advanced by the callback under the lock

private:
    // Both cursors are read under the lock.
    u32 playCursor() const {
        const u32 align = desc_.format.blockAlign();
        const u32 frames = source.bytes / align;
        if (frames == 0) return 0;
        return static_cast<u32>(source.position >> 32) % frames * align;
    }
    u32 writeCursor() const {
        const u32 play = playCursor();
        if (!source.playing || source.bytes == 0) return play;
        const u32 align = desc_.format.blockAlign();
        u32 lead =
            static_cast<u32>(u64(state_->callbackFrames) * source.rate / state_->outRate) * align;
        lead = std::min(lead, source.bytes / 2 / align * align);
        return (play + lead) % source.bytes;
    }
    void applyGains() {
        i32 left = 0, right = 0;
        mixGains(volume_, pan_, left, right);
        AudioLock guard(*state_);
        source.gainLeft = left;
        source.gainRight = right;
    }

    std::shared_ptr<MixState> state_;
    SoundBufferDesc desc_;
    std::vector<u8> data_;     // what the callback plays
    std::vector<u8> staging_;  // what a lock hands out
    bool locked_ = false;
    u32 lockOffset_ = 0;
    u32 lockBytes_ = 0;
    i32 volume_ = 0;
    i32 pan_ = 0;
};

void SDLCALL mixCallback(void* user, Uint8* stream, int len) {
    auto* state = static_cast<MixState*>(user);
    i16* out = reinterpret_cast<i16*>(stream);
    u32 frames = static_cast<u32>(len) / 4;
    const u32 chunk = static_cast<u32>(state->accum.size() / 2);
    while (frames > 0 && chunk > 0) {
        const u32 n = std::min(frames, chunk);
        std::fill(state->accum.begin(), state->accum.begin() + 2 * n, 0);
        for (SdlSoundBuffer* b : state->buffers)
            mixSource(b->source, state->accum.data(), n, state->outRate);
        mixClamp(state->accum.data(), out, size_t(n) * 2);
        out += 2 * n;
        frames -= n;
    }
    if (frames > 0) std::memset(out, 0, size_t(frames) * 4);
}

class SdlSoundDevice final : public SoundDevice {
public:
    explicit SdlSoundDevice(std::shared_ptr<MixState> state) : state_(std::move(state)) {}
    ~SdlSoundDevice() override {
        SDL_CloseAudioDevice(state_->device);  // waits for a running callback
        state_->device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SoundResult setCooperativeLevel(bool) override { return SoundResult::Ok; }
    SoundResult capabilities(u32& flags) override {
        flags = kSoundCapsPrimaryStereo | kSoundCapsPrimary16Bit;
        return SoundResult::Ok;
    }
    SoundResult createPrimary() override {
        primary_ = true;
        return SoundResult::Ok;
    }
    // The callback mixes at the rate SDL gave; every buffer is resampled
    // to it, so the primary format is only checked.
    SoundResult setPrimaryFormat(const WaveFormat& format) override {
        if (!primary_) return SoundResult::InvalidCall;
        return validFormat(format) ? SoundResult::Ok : SoundResult::BadFormat;
    }
    void releasePrimary() override { primary_ = false; }
    SoundResult createBuffer(const SoundBufferDesc& desc,
                             std::unique_ptr<SoundBuffer>& out) override {
        out.reset();
        if (desc.bytes == 0 || desc.bytes > (64u << 20)) return SoundResult::InvalidParam;
        if (!validFormat(desc.format) || desc.bytes < desc.format.blockAlign())
            return desc.bytes ? SoundResult::BadFormat : SoundResult::InvalidParam;
        out = std::make_unique<SdlSoundBuffer>(state_, desc);
        return SoundResult::Ok;
    }

private:
    std::shared_ptr<MixState> state_;
    bool primary_ = false;
};

}  // namespace

SoundResult SdlSoundSystem::open(std::unique_ptr<SoundDevice>& out) {
    out.reset();
    audio_ = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return null_.open(out);
    auto state = std::make_shared<MixState>();
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kCallbackFrames;
    want.callback = mixCallback;
    want.userdata = state.get();
    SDL_AudioSpec have{};
    state->device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (state->device == 0 || have.freq <= 0) {
        if (state->device) SDL_CloseAudioDevice(state->device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return null_.open(out);
    }
    state->outRate = static_cast<u32>(have.freq);
    state->callbackFrames = std::max<u32>(have.samples, 1);
    state->accum.assign(size_t(state->callbackFrames) * 2, 0);
    SDL_PauseAudioDevice(state->device, 0);
    out = std::make_unique<SdlSoundDevice>(std::move(state));
    audio_ = true;
    return SoundResult::Ok;
}

}  // namespace host::sdl
