#include "shell/settings.h"

#include "shell/config.h"

// The option word is the configuration target's.
int optionsTestFlag(u32 bits) { return configTarget().testOption(bits) ? 1 : 0; }
void optionsSetFlag(u32 bits) { configTarget().setOption(bits, true); }
void optionsToggleFlag(u32 bits) {
    configTarget().setOption(bits, !configTarget().testOption(bits));
}
// The effects volume is the configuration target's ("efxvolume").
int optionsGetEfxVolume() { return configTarget().values.efxVolume; }
void optionsSetEfxVolume(int volume) { configTarget().setEfxVolume(volume); }
void optionsReset() {
    configTarget().setOption(~0u, false);
    configTarget().setEfxVolume(0);
}
