// The reset of the toolkit layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "toolkit/controls.h"
#include "toolkit/fontmgr.h"
#include "toolkit/history.h"
#include "toolkit/hooks.h"
#include "toolkit/icon.h"
#include "toolkit/mousemgr.h"
#include "toolkit/scroll.h"
#include "toolkit/scrolllist.h"
#include "toolkit/widget.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"
#include "toolkit/winoutput.h"
#include "toolkit/winregion.h"
#include "toolkit/winsys.h"
#include "toolkit/wintext.h"

namespace testsupport {

// Clears the toolkit between taking its hooks out and putting them back, so its modules are reset
// without them and the next test starts with them.
void resetToolkitLayer() {
    toolkitHooksReset();
    controlsReset();
    iconReset();
    scrollListReset();
    scrollReset();
    winsysReset();
    widgetReset();
    winoutputReset();
    historyReset();
    windowReset();
    wintextReset();
    winbuttonReset();
    winregionReset();
    mousemgrReset();
    fontmgrReset();
    // Resets the media modules and then the shell layer; the install below waits for both, as they
    // reset hooks of their own.
    resetMediaLayer();
    toolkitInstallHooks();
}

}  // namespace testsupport
