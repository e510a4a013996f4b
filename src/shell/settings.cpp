/*
 * Keeps the option word and effects volume in one module-wide state. Flag changes touch only the
 * word, while a new difficulty or volume is stored first and then passed on through the front-end
 * hooks.
 */
#include "shell/settings.h"

#include "shell/hooks.h"

namespace {

struct SettingsState {
    u32 word = kOptionWordInitial;
    int efxVolume = kEfxVolumeInitial;
};

SettingsState g_settings;

}  // namespace

void optionsToggleFlag(u32 bits) {
    if ((g_settings.word & bits) != bits)
        g_settings.word |= bits;
    else
        g_settings.word &= ~bits;
}

int optionsTestFlag(u32 bits) { return (g_settings.word & bits) == bits ? 1 : 0; }
void optionsSetFlag(u32 bits) { g_settings.word |= bits; }
void optionsClearFlag(u32 bits) { g_settings.word &= ~bits; }
u32 optionsWord() { return g_settings.word; }

void optionsSetDifficulty(u32 bit) {
    // Clearing the mask first keeps a single difficulty set: 0x7341 with Medium becomes 0x7141,
    // then 0x7541.
    g_settings.word = (g_settings.word & ~kOptDifficultyMask) | bit;
    const int level = bit == kOptDifficultyMedium ? 1 : bit == kOptDifficultyHard ? 2 : 0;
    shellFrontendHooks().setAIDifficulty(level);
}

int optionsGetEfxVolume() { return g_settings.efxVolume; }

void optionsSetEfxVolume(int volume) {
    g_settings.efxVolume = volume;
    shellFrontendHooks().setMovieVolume(volume);
}

void optionsReset() { g_settings = SettingsState{}; }
