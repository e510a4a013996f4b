/*
 * Fills a table of function pointers and hands it to the script library before installing the
 * library, so that it reaches the game's windows, dialogs and sounds through hooks.
 */
#include "game/scriptops/scriptops.h"

#include "frontend/message.h"
#include "game/scriptops/intbutton.h"
#include "game/scriptops/intdialog.h"
#include "game/scriptops/intextra.h"
#include "game/scriptops/intsound.h"
#include "game/scriptops/intwindow.h"
#include "script/intlib.h"
#include "toolkit/winsys.h"

namespace {

// Runs when the library calls the hook; intextra is wired separately, through its own init and
// close hooks.
void registerOperations() {
    intwindowRegisterOperations();
    intbuttonRegisterOperations();
    intdialogRegisterOperations();
    intsoundRegisterOperations();
}

}  // namespace

void scriptopsInstall() {
    IntlibGameHooks hooks;
    hooks.addInputFilter = windowAddInputFilter;
    hooks.registerOperations = registerOperations;
    hooks.extraInit = intextraInit;
    hooks.extraClose = intextraClose;
    hooks.dialogInit = dialogInit;
    hooks.dialogClose = dialogClose;
    hooks.stopAllSounds = intlibStopAllSounds;
    intlibSetGameHooks(hooks);
    intlibInstall();
    intextraInstallRecordHooks();
}
