#include "frontend/options.h"

namespace {
u32 g_options = 0;
int g_efxVolume = 0;
}

int optionsTestFlag(u32 bits) { return (g_options & bits) == bits; }
void optionsSetFlag(u32 bits) { g_options |= bits; }
int optionsGetEfxVolume() { return g_efxVolume; }
void optionsSetEfxVolume(int volume) { g_efxVolume = volume; }
void optionsReset() {
    g_options = 0;
    g_efxVolume = 0;
}
