#include "frontend/options.h"

namespace {
OptionsStandIn g_options;
}  // namespace

void optionsOpen() { ++g_options.opened; }
void optionsClosing() { ++g_options.closed; }

OptionsStandIn& optionsStandIn() { return g_options; }
void optionsStandInReset() { g_options = OptionsStandIn{}; }
