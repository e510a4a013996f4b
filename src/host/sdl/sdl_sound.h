// The SDL sound device: one SDL audio device whose callback resamples and
// mixes every playing buffer on SDL's audio thread (host/sound_mixer.h).
// Every call from the game's thread takes the mixing lock for its own
// duration only: a lock copies the region into memory of the buffer's own,
// and the unlock copies it back, so the lock is never held while the game
// writes the region (or calls anything else).
//
// The SDL device is opened on a thread of its own, so that the game's
// start-up does not wait for the audio drivers (on a machine without sound
// their probing takes longer than a frame); until it is open nothing plays.
// Without an audio device the same mixing runs on a pacing thread at the
// device's rate into nothing: buffers play, end and report their cursors as
// on a sound card, silently.
#pragma once

#include <future>
#include <memory>

#include "host/sound.h"

namespace host::sdl {

class SdlSoundSystem final : public SoundSystem {
public:
    // Waits for an opening still under way: SDL's audio is started and,
    // when no device opens, quit again on the opening's thread, which must
    // be done before the back-end quits SDL (SDL's start and quit are not
    // made to run on two threads at once).
    ~SdlSoundSystem() override;
    // Waits for the last opening, as above, before the next.
    SoundResult open(std::unique_ptr<SoundDevice>& out) override;
    // Whether the last open got a real SDL audio device; waits for the
    // opening to finish.
    bool openedAudioDevice() const;

private:
    std::shared_future<bool> opened_;
};

}  // namespace host::sdl
