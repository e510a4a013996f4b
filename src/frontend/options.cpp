#include "frontend/options.h"

int optionsGetEfxVolume() { return 0; }
