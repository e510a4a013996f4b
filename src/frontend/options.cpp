#include "frontend/options.h"

namespace {
constexpr int kFullVolume = 32767;
u32 g_options = 0;
int g_efxVolume = kFullVolume;
}

int optionsTestFlag(u32 bits) { return (g_options & bits) == bits; }
void optionsSetFlag(u32 bits) { g_options |= bits; }
int optionsGetEfxVolume() { return g_efxVolume; }
void optionsSetEfxVolume(int volume) { g_efxVolume = volume; }
void optionsReset() {
    g_options = 0;
    g_efxVolume = kFullVolume;
}
