// The reset of the shell layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "shell/config.h"
#include "shell/event.h"
#include "shell/frameclock.h"
#include "shell/gamespeed.h"
#include "shell/hooks.h"
#include "shell/misc.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "shell/scale.h"
#include "shell/settings.h"
#include "shell/steptrace.h"
#include "shell/strmgr.h"

namespace testsupport {

// Clears the shell's modules and goes on to resetScriptLayer. No install call ends it, unlike the
// layers that put their hooks back.
void resetShellLayer() {
    shellHooksReset();
    frameClockReset();
    eventReset();
    // A null sink detaches whatever a test had attached, so that later steps do not reach it.
    setStepTraceSink(nullptr);
    optionsReset();
    scaleReset();
    pictureReset();
    miscReset();
    gameSpeedReset();
    configReset();
    pathsReset();
    strmgrReset();
    resetScriptLayer();
}

}  // namespace testsupport
