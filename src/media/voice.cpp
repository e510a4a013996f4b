#include "media/voice.h"

#include <cctype>
#include <cstring>

#include "krx/core/debug.h"
#include "krx/files/openmode.h"
#include "media/audio.h"
#include "media/hooks.h"
#include "shell/event.h"
#include "shell/misc.h"
#include "shell/paths.h"
#include "shell/settings.h"

namespace {

constexpr u32 kSpeechOff = 0x4;         // the dialog flag word's bit
constexpr u32 kMissingFileMs = 2000;    // a file that will not open at all
constexpr u32 kBytesPerSecond = 44100;  // 22050 Hz 16-bit mono

struct VoiceState {
    SoundRecord* sound = nullptr;
    EventHandle timer = kNoEvent;
    int priority = kVoiceIdle;
    SoundEndFn callback = nullptr;
    void* data = nullptr;
    bool enabled = false;
    SoundOpenFn open = nullptr;  // the default open hook at voiceInit
};

VoiceState g_voice;

// The current line is over: idle, then the caller learns of it.
void endLine() {
    const SoundEndFn callback = g_voice.callback;
    void* data = g_voice.data;
    g_voice.sound = nullptr;
    g_voice.priority = kVoiceIdle;
    g_voice.callback = nullptr;
    g_voice.data = nullptr;
    g_voice.timer = kNoEvent;
    if (callback) callback(data, kSoundEndReason);
}

void removeTimer() {
    if (g_voice.timer != kNoEvent) eventRemove(g_voice.timer);
    g_voice.timer = kNoEvent;
}

void timerEnded(void*) {
    g_voice.timer = kNoEvent;
    endLine();
}

// The sound's end callback (its data is the sound). Only the current
// voice sound ends the line.
void soundEnded(void* sound, int reason) {
    if (reason != kSoundEndReason || sound != g_voice.sound) return;
    removeTimer();
    endLine();
}

// The line stands in for its file's length: bytes x 1000 / 44100 ms.
void timeLine(const char* name) {
    u32 ms = kMissingFileMs;
    const int handle = AudioOpen(gameResolvePath(name), kOpenBinary);
    if (handle != -1) {
        const u64 bytes = static_cast<u32>(AudioFileLength(handle));
        ms = static_cast<u32>(bytes * 1000 / kBytesPerSecond);
        debug_printf("Setting audio end time to %f\n", ms * 0.001);
        AudioClose(handle);
    }
    g_voice.timer = EVENT_ADD(timerEnded, nullptr, ms);
}

// The voice open hook: mission voices are opened in the mission database.
int voiceOpen(const char* name, int flags) {
    const SoundOpenFn open = g_voice.open ? g_voice.open : soundGetDefaultFileIO().open;
    if (!open) return -1;
    if (!voiceInMissionDatabase(name)) return open(name, flags);
    selectDatabase(1);
    const int handle = open(name, flags);
    selectDatabase(0);
    return handle;
}

// Ends the current line, if any, with its callback.
void stopLine() {
    if (SoundRecord* s = g_voice.sound) {
        soundDelete(s);            // the end hook ends the line
        if (g_voice.sound == s) {  // it did not (the layer was closed under it)
            g_voice.sound = nullptr;
            endLine();
        }
    } else if (g_voice.timer != kNoEvent) {
        removeTimer();
        endLine();
    }
}

bool refused(int priority) {
    if (priority != 0 && priority >= g_voice.priority) return true;
    return !mediaGameHooks().inSpace() || !g_voice.enabled;
}

}  // namespace

bool voiceInMissionDatabase(const char* name) {
    if (!name) return false;
    const char* back = std::strrchr(name, '\\');
    const char* slash = std::strrchr(name, '/');
    const char* sep = back > slash ? back : slash;
    if (!sep) return false;
    const char* base = sep + 1;
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(base[0])));
    return (first == 'm' || first == 'n') && std::isdigit(static_cast<unsigned char>(base[1])) &&
           std::isdigit(static_cast<unsigned char>(base[2]));
}

void voiceInit() {
    g_voice = VoiceState{};
    g_voice.enabled = true;
    g_voice.open = soundGetDefaultFileIO().open;
}

int voicePlay(const char* name, SoundRecord** out, u32 type, u32 mode, int priority,
              SoundEndFn callback, void* data) {
    if (out) *out = nullptr;
    if (refused(priority)) return 0;
    // The old line's callback may start a line of its own: the new one is
    // tested again against whatever is current then.
    while (g_voice.sound || g_voice.timer != kNoEvent) {
        stopLine();
        if (refused(priority)) return 0;
    }
    g_voice.priority = priority;
    g_voice.callback = callback;
    g_voice.data = data;

    if (mediaFrontendHooks().dialogFlags() & kSpeechOff) {
        timeLine(name);
        return 1;
    }
    SoundRecord* s = soundAllocate(type, mode);
    if (!s) {
        timeLine(name);
        return 1;
    }
    soundSetFileIO(s, voiceOpen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (soundLoad(s, name) != kSoundOk) {
        soundDelete(s);
        timeLine(name);
        return 1;
    }
    soundSetCallback(s, soundEnded, s);
    soundVolume(s, optionsGetEfxVolume());
    g_voice.sound = s;
    soundPlay(s);
    if (out) *out = g_voice.sound;
    return 1;
}

void voiceStop() { stopLine(); }

void voiceStopSound() { stopLine(); }

int voiceGetPriority() { return g_voice.priority; }

void voiceEnable(int on) {
    g_voice.enabled = on != 0;
    if (!on) voiceStopSound();
}

void voiceUpdate() { mediaFrontendHooks().messageQueueStep(); }

void voiceReset() {
    removeTimer();
    g_voice = VoiceState{};
}
