// The renderer's frame steps on the current view.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

void renderEndFrame();
void renderClearBackground();
void renderDrawBackground();
void renderFlushTranslucent();
