// The front end's services that the stations call: the info bar, the
// fire keys, the key stack and the bridge submenu that shows a script key
// set, and the call of a script key's procedure. The front end sits above
// the stations, so it installs them here (frontendInstallHooks);
// until it does, a missing entry does nothing (the key stack counts as
// holding only the bridge's list, and no bridge submenu opens).
#pragma once

#include "host/types.h"

struct KeyList;
struct ScriptProgram;

struct StationFrontLink {
    // Closes the crew-message info bar.
    void (*infobarClose)() = nullptr;
    // The fire keys work (1) or not (0).
    void (*keySetFireKeysEnabled)(int on) = nullptr;
    // Lists on the key stack: 1 on the bridge, more while a submenu is open.
    int (*keyStackDepth)() = nullptr;
    // The bridge submenu of a script key set: cancel the submenu's close
    // timer, take the title, no resource.
    void (*keySubmenuPrepare)(const char* title) = nullptr;
    KeyList* (*keyAllocList)(int entries) = nullptr;
    void (*keyRecordInstalls)() = nullptr;
    // A key-function slot's name (copied) and its 15-bit colour.
    void (*keySetFunctionItem)(int slot, const char* name, u16 colour) = nullptr;
    void (*keyInstall)(KeyList* list, int code, int function) = nullptr;
    void (*keySubmenuOpen)(KeyList* list, int refresh) = nullptr;
    // Calls the procedure with one argument of the tag: the integer or the
    // float's bits in `value`, a string's text in `text`.
    void (*keyScriptCall)(ScriptProgram* program, u32 procedure, u16 tag, u32 value,
                          const char* text) = nullptr;
};

void stationSetFrontLink(const StationFrontLink& link);
const StationFrontLink& stationFrontLink();
// Back to no entries (tests).
void stationFrontLinkReset();
