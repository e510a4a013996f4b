/*
 * Fills a StationFrontLink with pointers to the info bar and key functions and passes it to
 * stationSetFrontLink last, so the lower layer reaches them without naming the front end.
 */
#include "frontend/stationlink.h"

#include "frontend/dialog.h"
#include "frontend/key.h"
#include "station/frontlink.h"

void frontendInstallStationLink() {
    StationFrontLink link;
    link.infobarClose = infobarClose;
    link.keySetFireKeysEnabled = keySetFireKeysEnabled;
    link.keyStackDepth = keyStackDepth;
    link.keySubmenuPrepare = keySubmenuPrepare;
    link.keyAllocList = keyAllocList;
    link.keyRecordInstalls = keyRecordInstalls;
    link.keySetFunctionItem = keySetFunctionItem;
    link.keyInstall = keyInstall;
    link.keySubmenuOpen = keySubmenuOpen;
    link.keyScriptCall = keyScriptCall;
    stationSetFrontLink(link);
}
