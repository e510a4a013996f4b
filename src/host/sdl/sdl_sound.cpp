#include "host/sdl/sdl_sound.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "host/process.h"
#include "host/sound_mixer.h"

namespace host::sdl {

namespace {

constexpr int kOutputRate = 44100;
constexpr int kCallbackFrames = 1024;

class SdlSoundBuffer;

// What the audio callback reads; shared by the device and its buffers so
// a buffer may outlive the device. The game's thread and the mixing (SDL's
// audio thread, or the pacing thread without a device) meet on `lock`.
struct MixState {
    std::mutex lock;
    SDL_AudioDeviceID device = 0;  // 0 until opened, and once closed
    u32 outRate = kOutputRate;
    u32 callbackFrames = kCallbackFrames;
    std::vector<SdlSoundBuffer*> buffers;
    std::vector<i32> accum = std::vector<i32>(size_t(kCallbackFrames) * 2);
    std::atomic<bool> stop{false};  // ends the pacing thread
};

// The mixing lock for one call of the game's thread.
class AudioLock {
public:
    explicit AudioLock(MixState& state) : guard_(state.lock) {}

private:
    std::lock_guard<std::mutex> guard_;
};

bool validFormat(const WaveFormat& f) {
    return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) && f.rate > 0;
}

class SdlSoundBuffer final : public SoundBuffer {
public:
    SdlSoundBuffer(std::shared_ptr<MixState> state, const SoundBufferDesc& desc)
        : state_(std::move(state)), desc_(desc) {
        // Written whole: its pages mapped in one go, not a fault a page.
        reserveForWriting(data_, desc.bytes);
        data_.assign(desc.bytes, desc.format.bits == 8 ? u8(0x80) : u8(0));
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
        reserveForWriting(staging_, bytes);  // written whole, as the buffer above
        staging_.resize(bytes);
        out.first = staging_.data();
        out.firstBytes = std::min(bytes, total - offset);
        std::memcpy(out.first, data_.data() + offset, out.firstBytes);
        if (bytes > out.firstBytes) {
            out.second = staging_.data() + out.firstBytes;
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
        std::memcpy(data_.data() + lockOffset_, staging_.data(), first);
        std::memcpy(data_.data(), staging_.data() + first, lockBytes_ - first);
        std::vector<u8>().swap(staging_);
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
    std::vector<u8> staging_;  // what a lock hands out, held only while locked
    bool locked_ = false;
    u32 lockOffset_ = 0;
    u32 lockBytes_ = 0;
    i32 volume_ = 0;
    i32 pan_ = 0;
};

void SDLCALL mixCallback(void* user, Uint8* stream, int len) {
    auto* state = static_cast<MixState*>(user);
    std::lock_guard<std::mutex> guard(state->lock);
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

// After a failed open: the configuration ALSA read while SDL probed it
// (about 100 KB, which ALSA keeps for its next open) is freed, when ALSA
// is in the program's global scope (SDL linked with it). Nothing uses ALSA
// once SDL's audio is shut down, and a later open reads it again.
void freeAudioLibraryCaches() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) return;  // still in use elsewhere
    using FreeGlobal = int (*)();
    if (auto freeGlobal =
            reinterpret_cast<FreeGlobal>(dlsym(RTLD_DEFAULT, "snd_config_update_free_global")))
        freeGlobal();
}

// Opens the SDL audio device off the game's thread: probing the audio
// drivers takes a tenth of a second and more on a machine without sound,
// which the first frame need not wait for. Without a device the mixing
// runs on at the device's pace into nothing, so the buffers' cursors move
// as they would on a sound card. `opened` gets whether a device opened.
void openDevice(MixState* state, std::promise<bool> opened) {
    bool ok = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{};
        want.freq = kOutputRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kCallbackFrames;
        want.callback = mixCallback;
        want.userdata = state;
        SDL_AudioSpec have{};
        const SDL_AudioDeviceID device =
            SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (device != 0 && have.freq > 0) {
            {
                std::lock_guard<std::mutex> guard(state->lock);
                state->outRate = static_cast<u32>(have.freq);
                state->callbackFrames = std::max<u32>(have.samples, 1);
                state->accum.assign(size_t(state->callbackFrames) * 2, 0);
                state->device = device;
            }
            SDL_PauseAudioDevice(device, 0);
            ok = true;
        } else {
            if (device) SDL_CloseAudioDevice(device);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    if (!ok) freeAudioLibraryCaches();
    opened.set_value(ok);
    if (ok) return;
    const u32 frames = kCallbackFrames;
    const auto period = std::chrono::microseconds(u64(frames) * 1000000u / kOutputRate);
    std::vector<u8> silence(size_t(frames) * 4);
    auto next = std::chrono::steady_clock::now();
    while (!state->stop) {
        next += period;
        std::this_thread::sleep_until(next);
        mixCallback(state, silence.data(), static_cast<int>(silence.size()));
    }
}

class SdlSoundDevice final : public SoundDevice {
public:
    SdlSoundDevice(std::shared_ptr<MixState> state, std::thread opener)
        : state_(std::move(state)), opener_(std::move(opener)) {}
    ~SdlSoundDevice() override {
        state_->stop = true;
        if (opener_.joinable()) opener_.join();
        if (state_->device) {
            SDL_CloseAudioDevice(state_->device);  // waits for a running callback
            state_->device = 0;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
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
    std::thread opener_;
    bool primary_ = false;
};

}  // namespace

SdlSoundSystem::~SdlSoundSystem() {
    if (opened_.valid()) opened_.wait();
}

SoundResult SdlSoundSystem::open(std::unique_ptr<SoundDevice>& out) {
    out.reset();
    if (opened_.valid()) opened_.wait();
    auto state = std::make_shared<MixState>();
    std::promise<bool> opened;
    opened_ = opened.get_future().share();
    std::thread opener(openDevice, state.get(), std::move(opened));
    out = std::make_unique<SdlSoundDevice>(std::move(state), std::move(opener));
    return SoundResult::Ok;
}

bool SdlSoundSystem::openedAudioDevice() const { return opened_.valid() && opened_.get(); }

}  // namespace host::sdl
