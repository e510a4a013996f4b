// The polygon pipeline: fill mode, camera and the translucent queue.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

void polySetRenderMode(int mode);
int polyGetRenderMode();
int polyDrawingEnabled();
void polySetCamera();
void polyFlushTranslucent();
