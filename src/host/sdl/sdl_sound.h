// The SDL sound device: one SDL audio device whose callback resamples and
// mixes every playing buffer on SDL's audio thread (host/sound_mixer.h).
// Every call from the game's thread takes SDL's audio device lock for its
// own duration only: a lock copies the region into memory of the buffer's
// own, and the unlock copies it back, so the lock is never held while the
// game writes the region (or calls anything else). Without an audio
// device the null device stands in.
#pragma once

#include <memory>

#include "host/null_sound.h"
#include "host/sound.h"

namespace host::sdl {

class SdlSoundSystem final : public SoundSystem {
public:
    SoundResult open(std::unique_ptr<SoundDevice>& out) override;
    // True when the last open got a real SDL audio device, not the null one.
    bool openedAudioDevice() const { return audio_; }
    NullSoundSystem& fallback() { return null_; }

private:
    NullSoundSystem null_;
    bool audio_ = false;
};

}  // namespace host::sdl
