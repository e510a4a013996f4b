// The tractor-beam visual.
// Stand-in until the module is built: every function does nothing.
// Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

// The beam template's start and end (the ship module's start-up).
void tractorInit();
void tractorExit();
