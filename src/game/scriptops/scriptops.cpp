#include "game/scriptops/scriptops.h"

#include "frontend/dialog.h"
#include "game/scriptops/intextra.h"
#include "script/intlib.h"

void scriptopsInstall() {
    IntlibGameHooks hooks;
    hooks.extraInit = intextraInit;
    hooks.extraClose = intextraClose;
    hooks.dialogInit = dialogInit;
    hooks.dialogClose = dialogClose;
    intlibSetGameHooks(hooks);
    intlibInstall();
    intextraInstallRecordHooks();
}
