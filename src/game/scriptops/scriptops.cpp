#include "game/scriptops/scriptops.h"

#include "frontend/dialog.h"
#include "game/scriptops/intbutton.h"
#include "game/scriptops/intdialog.h"
#include "game/scriptops/intextra.h"
#include "game/scriptops/intsound.h"
#include "game/scriptops/intwindow.h"
#include "script/intlib.h"

namespace {

void registerOperations() {
    intwindowRegisterOperations();
    intbuttonRegisterOperations();
    intdialogRegisterOperations();
    intsoundRegisterOperations();
}

}  // namespace

void scriptopsInstall() {
    IntlibGameHooks hooks;
    hooks.registerOperations = registerOperations;
    hooks.extraInit = intextraInit;
    hooks.extraClose = intextraClose;
    hooks.dialogInit = dialogInit;
    hooks.dialogClose = dialogClose;
    intlibSetGameHooks(hooks);
    intlibInstall();
    intextraInstallRecordHooks();
}
