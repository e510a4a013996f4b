// The script library: its key switch.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

void intlibSetKeysEnabled(int on);
