/*
 * Brings the game's sound, music and movie sound up and down as a unit, and finds the alternative
 * file when a sound is missing. Startup hands the sound layer its name and memory hooks, opens it
 * at the configured rate, then starts music if the option is on. The extension fallback goes to
 * the audio code as a callback.
 */
#include "media/soundstart.h"

#include <cstdio>
#include <cstring>

#include "host/files.h"
#include "host/process.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "media/audio.h"
#include "media/movie.h"
#include "media/music.h"
#include "media/sound.h"
#include "shell/config.h"
#include "shell/gamefile.h"
#include "shell/paths.h"

namespace {

// The sound layer allocates through the tracked allocator.
void* soundAlloc(size_t bytes) { return trackedMalloc(bytes, __FILE__, __LINE__); }
void* soundRealloc(void* block, size_t bytes) {
    return trackedRealloc(block, bytes, __FILE__, __LINE__);
}
void soundFree(void* block) {
    if (block) trackedFree(block, __FILE__, __LINE__);
}

}  // namespace

// soundInit's failure codes 8 and 32 have no case here, so 8 gives "Unknown error 8".
std::string soundStartErrorText(int result) {
    switch (result) {
        case 1:
            return "driver not loaded\n";
        case 6:
            return "Invalid sound driver id\n";
        case 7:
            return "No driver found\n";
        case 16:
            return "Invalid sound port\n";
        case 17:
            return "Invalid IRQ\n";
        case 18:
            return "Invalid DMA\n";
        case 20:
            return "No device detected\n";
        default:
            return "Unknown error " + std::to_string(result) + "\n";
    }
}

// With enable 0 the device stays closed, but audioInit still runs. A failed soundInit ends the
// process.
void startSound(int enable) {
    if (enable) {
        soundSetNameFunc(gameResolvePath);
        soundSetMemoryFuncs(soundAlloc, soundRealloc, soundFree);
        int rate = 0;
        readSoundRate("zor.cfg", &rate);
        debug_printf("Rate read: %d\n", rate);
        // 0 means no rate was read.
        if (rate == 0) rate = kDefaultSoundRate;
        const int result = soundInit(kSoundRingSlots, kSoundRingSlotSize, rate);
        if (result != 0) {
            std::fputs(soundStartErrorText(result).c_str(), stdout);
            host::exitProcess(1);
        }
    }
    audioInit(soundExtensionFallback);
}

void startMusic() {
    if (!optionsTestFlag(kOptMusic)) return;
    musicOpenDatabase();
    musicSetLoader(gameResolvePath);
    musicLoadList(gameResolvePath("music.mjl"));
}

void gameSoundOn() {
    startSound(1);
    startMusic();
    movieEnableSound(1);
}

void gameSoundOff() {
    // Movie sound uses the layer's device, so it is turned off before soundClose.
    movieEnableSound(0);
    soundClose();
    musicClose();
    audioExit();
}

// Returns 1 when the resulting name is a compressed type (ozx or scm), else 0. A missing "a.raw"
// becomes "a.ozx" in the caller's buffer and gives 1; the new name is not checked for existence.
int soundExtensionFallback(char* name) {
    if (!name) return 0;
    char* dot = std::strrchr(name, '.');
    if (!dot) return 0;
    char* ext = dot + 1;
    if (gameFileExists(name))
        return host::equalNoCase(ext, "ozx") || host::equalNoCase(ext, "scm") ? 1 : 0;
    struct Swap {
        const char* from;
        const char* to;
        int compressed;
    };
    static constexpr Swap kSwaps[] = {
        {"ozx", "raw", 0}, {"raw", "ozx", 1}, {"scm", "srw", 0}, {"srw", "scm", 1}};
    for (const Swap& s : kSwaps) {
        if (host::equalNoCase(ext, s.from)) {
            // Both extensions have three letters, so the terminator stays in place.
            std::memcpy(ext, s.to, 3);
            return s.compressed;
        }
    }
    return 0;
}
