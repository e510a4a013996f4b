// Beam shots.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

// The beam shots' start (the beam template) and release.
void initZeltor();
void zeltorExit();
void zeltorUpdateAll();
void zeltorDrawAll();
