// Torpedo shots.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

void shotUpdateAll();
void shotQueueFlares();
