// Torpedo shots.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

// The torpedo shots' start (their ship-delete callback) and release.
void shotInit();
void shotExit();
void shotUpdateAll();
void shotQueueFlares();
// Loads the sprite of a torpedo kind; 1 when the kind is known (the
// stand-in knows every kind).
int shotLoadSprite(const char* kind);
