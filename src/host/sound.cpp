// The registry of the installed sound system.
#include "host/sound.h"

#include <cmath>

#include "host/null_sound.h"

namespace host {

namespace {
SoundSystem* g_soundSystem = nullptr;
}

SoundSystem& soundSystem() {
    static NullSoundSystem fallback;
    return g_soundSystem ? *g_soundSystem : fallback;
}

// The pointer is kept without ownership, and null brings the fallback back.
void setSoundSystem(SoundSystem* s) { g_soundSystem = s; }

double soundGain(i32 hundredthsDb) {
    // The floor is exact silence, where the formula would give 0.00001.
    if (hundredthsDb <= -10000) return 0.0;
    if (hundredthsDb >= 0) return 1.0;
    // For example, -2000 gives 10^-1 = 0.1.
    return std::pow(10.0, hundredthsDb / 2000.0);
}

}  // namespace host
