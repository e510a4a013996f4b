// Ready-made dialogs and the debug window.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

int debug_window_puts(const char* text);
