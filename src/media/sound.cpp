#include "media/sound.h"

#include <algorithm>
#include <memory>

namespace {

struct StandInState {
    std::vector<SoundStandInCall> calls;
    std::vector<std::unique_ptr<SoundRecord>> sounds;
    std::vector<std::string> missing;
};

StandInState& state() {
    static StandInState s;
    return s;
}

int record(const char* function, const SoundRecord* sound, std::string text = {},
           std::vector<i64> values = {}) {
    state().calls.push_back({function, sound, std::move(text), std::move(values)});
    return 0;
}

}  // namespace

void soundSetNameFunc(const char* (* /*hook*/)(const char* name)) {}
void soundSetMemoryFuncs() {}
int soundInit(int /*device*/, int /*voices*/, int /*bufferSize*/, int /*streamSize*/,
              int /*rate*/) {
    return 0;
}
void soundClose() {}
void soundUpdate() {}

SoundRecord* soundAllocate(u32 type, u32 mode) {
    auto sound = std::make_unique<SoundRecord>();
    sound->type = type;
    sound->mode = mode | kSoundModeVolume;
    SoundRecord* s = sound.get();
    state().sounds.push_back(std::move(sound));
    record("soundAllocate", s, {}, {type, mode});
    return s;
}

int soundSetReadBuffers(SoundRecord* sound, int slotCount, int slotSize) {
    return record("soundSetReadBuffers", sound, {}, {slotCount, slotSize});
}

int soundSetChannels(SoundRecord* sound, int code) {
    return record("soundSetChannels", sound, {}, {code});
}

int soundSetFileIO(SoundRecord* sound, SoundOpenFn, SoundCloseFn, SoundReadFn, SoundWriteFn,
                   SoundSeekFn, SoundTellFn, SoundLengthFn) {
    return record("soundSetFileIO", sound);
}

int soundLoad(SoundRecord* sound, const char* name) {
    record("soundLoad", sound, name ? name : "");
    const auto& missing = state().missing;
    if (name && std::find(missing.begin(), missing.end(), name) != missing.end())
        return kSoundErrFileNotFound;
    return 0;
}

int soundPlay(SoundRecord* sound) { return record("soundPlay", sound); }

int soundDelete(SoundRecord* sound) {
    record("soundDelete", sound);
    auto& sounds = state().sounds;
    const auto it = std::find_if(sounds.begin(), sounds.end(),
                                 [sound](const auto& s) { return s.get() == sound; });
    if (it == sounds.end()) return 0;
    std::unique_ptr<SoundRecord> doomed = std::move(*it);
    sounds.erase(it);
    if (doomed->endCallback) doomed->endCallback(doomed->endData, 1);
    return 0;
}

int soundVolume(SoundRecord* sound, int volume) {
    return record("soundVolume", sound, {}, {volume});
}

int soundSetCallback(SoundRecord* sound, SoundEndFn callback, void* data) {
    if (sound) {
        sound->endCallback = callback;
        sound->endData = data;
    }
    return record("soundSetCallback", sound, {}, {callback != nullptr});
}

int soundSetGroup(SoundRecord* sound, int group) {
    if (sound) sound->group = group;
    return record("soundSetGroup", sound, {}, {group});
}

const std::vector<SoundStandInCall>& soundStandInCalls() { return state().calls; }
void soundStandInFailLoad(const char* name) { state().missing.emplace_back(name); }

void soundStandInReset() {
    StandInState& s = state();
    s.calls.clear();
    s.missing.clear();
    s.sounds.clear();
}
