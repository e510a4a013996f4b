#include "frontend/options.h"

namespace {
u32 g_options = 0;
}

int optionsTestFlag(u32 bits) { return (g_options & bits) == bits; }
void optionsSetFlag(u32 bits) { g_options |= bits; }
void optionsReset() { g_options = 0; }
