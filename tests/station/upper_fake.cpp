/*
 * Stands in for the front end and the game while station code runs: small functions take the place
 * of their hooks and note calls as text, counts or flags in one global record. Installing empties
 * that record and the key lists before the hooks go in, so a test installs first, runs station
 * code, then reads the record.
 */
#include "upper_fake.h"

#include <cstdio>
#include <memory>

#include "krx/gfx/color.h"
#include "script/intrpret.h"
#include "ship/hooks.h"
#include "station/frontlink.h"

// The front end's key list as far as these tests fill one.
struct KeyList {
    std::vector<int> entries;
};

namespace stationtest {

namespace {

UpperLayersFake g_fake;
std::vector<std::unique_ptr<KeyList>> g_lists;

void record(const std::string& call) { g_fake.calls.push_back(call); }

// Each list has its own heap block, so the returned pointer stays good while g_lists grows; the
// next install frees it. Entries start at -1.
KeyList* allocList(int entries) {
    record("keyAllocList(" + std::to_string(entries) + ")");
    g_lists.push_back(std::make_unique<KeyList>());
    g_lists.back()->entries.assign(static_cast<size_t>(entries), -1);
    return g_lists.back().get();
}

// As the front end calls a script key's procedure: one argument of the
// value's kind.
void scriptCall(ScriptProgram* program, u32 procedure, u16 tag, u32 value, const char* text) {
    char line[64];
    std::snprintf(line, sizeof line, "keyScriptCall(%u,%04X)", procedure, tag);
    record(line);
    ScriptArg arg = ScriptArg::integer(static_cast<i32>(value));
    if ((tag & kTagMask) == kTagString) arg = ScriptArg::string(text ? text : "");
    if ((tag & kTagMask) == kTagFloat) {
        arg.kind = kArgFloat;
        arg.value = value;
    }
    interpretCallProc(program, procedure, &arg, 1);
}

}  // namespace

UpperLayersFake& upperLayers() { return g_fake; }

UpperLayersFake& installUpperLayersFake() {
    g_fake = UpperLayersFake{};
    g_lists.clear();
    StationFrontLink link;
    link.infobarClose = [] { ++g_fake.infobarCloses; };
    link.keySetFireKeysEnabled = [](int on) { g_fake.fireKeys = on; };
    link.keyStackDepth = [] { return g_fake.stackDepth; };
    link.keySubmenuPrepare = [](const char* title) {
        record("keySubmenuPrepare(" + std::string(title ? title : "") + ")");
    };
    link.keyAllocList = allocList;
    link.keyRecordInstalls = [] { record("keyRecordInstalls()"); };
    link.keySetFunctionItem = [](int slot, const char* name, u16 colour) {
        record("keySetFunctionItem(" + std::to_string(slot) + "," + (name ? name : "") + "," +
               std::to_string(colour) + ")");
    };
    link.keyInstall = [](KeyList* list, int code, int function) {
        record("keyInstall(" + std::to_string(code) + "," + std::to_string(function) + ")");
        // at() throws for a code outside the list's size; a negative code turns into a huge index
        // and throws too.
        list->entries.at(static_cast<size_t>(code)) = function;
    };
    link.keySubmenuOpen = [](KeyList*, int refresh) {
        record("keySubmenuOpen(" + std::to_string(refresh) + ")");
    };
    link.keyScriptCall = scriptCall;
    stationSetFrontLink(link);

    // Starts from the hooks already set, so only the bridge drawing is replaced.
    ShipGameHooks game = shipGameHooks();
    game.setupStationScreen = [](ShipRecord* ship, const u8* palette) {
        g_fake.bridges.push_back(ship);
        // Compares addresses: a copy of the game palette with equal colours records false.
        g_fake.gamePalette.push_back(palette == color_table_palette);
    };
    shipSetGameHooks(&game);
    return g_fake;
}

}  // namespace stationtest
