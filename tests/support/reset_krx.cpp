// The reset of the krx layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/entry.h"
#include "krx/core/memory.h"
#include "krx/core/random.h"
#include "krx/files/db.h"
#include "krx/files/harray.h"
#include "krx/files/strings.h"
#include "krx/files/strmap.h"
#include "krx/gfx/color.h"
#include "krx/gfx/rect.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "krx/input/dinput.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/input/recorder.h"
#include "krx/ui/button.h"
#include "krx/ui/dialog.h"
#include "krx/ui/menu.h"
#include "krx/ui/wm.h"

namespace testsupport {

void resetKrxLayer() {
    // Windows and dialogs, then the screen and drawing, input, files, and
    // the core.
    menuReset();
    dialogReset();
    buttonReset();
    wmReset();
    screenReset();
    textReset();
    colorReset();
    rectReset();
    mouseReset();
    recReset();
    inputReset();
    kbReset();
    dinputReset();
    arrayReset();
    stringsReset();
    strmapReset();
    dbReset();
    entryReset();
    randomReset();
    trackedReset();
    memReset();
    debugReset();
    resetHostLayer();
}

}  // namespace testsupport
