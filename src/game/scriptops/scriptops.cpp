#include "game/scriptops/scriptops.h"

#include "frontend/dialog.h"
#include "game/scriptops/intextra.h"
#include "game/toolkit/winsys.h"
#include "script/intlib.h"

void scriptopsInstall() {
    IntlibGameHooks hooks;
    hooks.addInputFilter = windowAddInputFilter;
    hooks.extraInit = intextraInit;
    hooks.extraClose = intextraClose;
    hooks.dialogInit = dialogInit;
    hooks.dialogClose = dialogClose;
    intlibSetGameHooks(hooks);
    intlibInstall();
    intextraInstallRecordHooks();
}
