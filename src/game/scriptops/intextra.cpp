#include "game/scriptops/intextra.h"

#include "krx/files/harray.h"
#include "station/library.h"

void intextraInit() {
    // The script-handle operations (shipdeathhandler and its siblings) are
    // the script library's own; no other game operation is built yet.
    libraryInit();
    // The ship model's callback tables do not exist yet: ShipDeathCallBack
    // and its siblings are registered with them when they do.
}

void intextraClose() {
    libraryFreeAll();
    arrayFreeAll();
}
