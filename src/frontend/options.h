// The option word and the options.
// Stand-in until the module is built: every function does nothing and
// reports success (a getter gives 0). Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

// The sound-effects volume, 0 to 32767.
int optionsGetEfxVolume();
