#include "frontend/options.h"

#include "game/shell/config.h"

namespace {
u32 g_options = 0;
}

int optionsTestFlag(u32 bits) { return (g_options & bits) == bits; }
void optionsSetFlag(u32 bits) { g_options |= bits; }
// The effects volume is the configuration target's ("efxvolume").
int optionsGetEfxVolume() { return configTarget().values.efxVolume; }
void optionsSetEfxVolume(int volume) { configTarget().setEfxVolume(volume); }
void optionsReset() {
    g_options = 0;
    configTarget().setEfxVolume(0);
}
