/*
 * Brings the ship module up and down and keeps its shared start-up data in the single g_catalog
 * state. shipInit registers the hooks and callbacks; shipInitData then scans the ship definitions
 * and loads graphics, sub-target order and texts; shipExitData undoes both, since it calls
 * shipExit itself. Between those calls the callbacks do the steady work: when a ship, space object
 * or script program goes away, they clear the pointers to it that the remaining ships hold. The
 * getters lend out pointers into g_catalog, valid only until the data is freed or read again.
 */
#include "ship/core/catalog.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/lw.h"
#include "engine3d/objcache.h"
#include "engine3d/object.h"
#include "engine3d/sprite3d.h"
#include "host/files.h"
#include "host/process.h"
#include "krx/core/debug.h"
#include "krx/core/textline.h"
#include "krx/files/db.h"
#include "krx/files/slist.h"
#include "krx/files/strings.h"
#include "script/intlib.h"
#include "script/intship.h"
#include "shell/framesequence.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "ship/bridge/screen.h"
#include "ship/bridge/target.h"
#include "ship/combat/death.h"
#include "ship/combat/disable.h"
#include "ship/combat/tractorbeam.h"
#include "ship/control/combatmusic.h"
#include "ship/control/comm.h"
#include "ship/control/control.h"
#include "ship/control/glitch.h"
#include "ship/control/probe.h"
#include "ship/core/create.h"
#include "ship/core/crewmsg.h"
#include "ship/core/report.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipalias.h"
#include "ship/core/shipmem.h"
#include "ship/effects/shield.h"
#include "ship/effects/tractor.h"
#include "ship/effects/warp.h"
#include "ship/hooks.h"
#include "space/world/objmgr.h"

namespace {

constexpr int kNameLineSize = 81;   // catalogue lines of up to 80 characters
constexpr int kOrderLineSize = 79;  // sub-target order lines of up to 78
constexpr int kDisplayTextFirst = 544;
constexpr int kDisplayTextSecond = 543;

struct OrderEntry {
    const char* name;
    i32 kind;
};
// The fallback order, taken when "ships/suborder.txt" cannot be opened. A file that opens but is
// empty gives an empty order instead.
constexpr OrderEntry kBuiltInOrder[] = {
    {"Zeltors", kSubtargetResource},   {"Photons", kSubtargetResource},
    {"Impulse", kSubtargetResource},   {"Warp", kSubtargetResource},
    {"Engineering", kSubtargetSystem}, {"Tractor Beam", kSubtargetResource},
    {"Sensors", kSubtargetResource},   {"Cloak", kSubtargetResource},
};

// The ghost object is made by shipInit and freed by shipExit; the graphics, order and texts come
// from shipInitData and go with freeData. The two lifetimes are tracked by separate flags.
struct CatalogState {
    bool initDone = false;
    bool dataDone = false;
    bool aiStarted = false;
    std::vector<std::string> orderNames;
    // Pointers into the strings of orderNames, index for index, so this must be rebuilt after any
    // change to orderNames.
    std::vector<const char*> orderView;
    std::vector<i32> orderKinds;
    Sprite3D* beamLock = nullptr;
    Sprite3D* torpedoLock = nullptr;
    u8* crosshair = nullptr;
    int crosshairWidth = 0;
    int crosshairHeight = 0;
    std::string texts[2];  // the bridge texts 544 and 543 of "zor_", owned copies
    Object3D* ghost = nullptr;
};

CatalogState g_catalog;

// Copies into tracked heap memory, because the catalogue tables outlive the local strings of the
// scan.
char* owned(const std::string& text) { return TRACKED_STRDUP(text.c_str()); }

// Installed by shipInit as the scene loader's object hook, so that object paths go through
// gameResolvePath. A path that cannot be resolved is tried as it was given.
Object3D* loadShipObject(const char* path, const char* textureDirectory, float x, float y,
                         float z) {
    const char* resolved = gameResolvePath(path);
    return objectLoadPositioned(resolved ? resolved : path, textureDirectory, x, y, z);
}

// Delete callback 1: the ship leaves the script handles and the list. The
// player's ship takes the damage-control values with it (the unlink
// forgets the player). The scripts' delete handlers have run by then: the
// script library registers its callback as the interpreter starts, before
// this module's.
void shipDeletedUnlink(ShipRecord* ship) {
    if (ship == shipGetPlayer()) shipStationHooks().resetDC();
    interpretFreeHandle(ship, kScriptHandleShip);
    shipUnlink(ship);
}

// Delete and died callback 2: the other ships let go of the ship. The
// player's death holds the damage-control values for the next ship.
void shipGone(ShipRecord* ship, bool deleted) {
    shipRemoveFromCommLists(ship);
    shipNetHooks().shipLeaving(ship);
    shipForgetExternalCamera(ship);
    shipForgetBridgeRetry(ship);
    if (ship == shipGetPlayer()) {
        if (!deleted) shipStationHooks().holdDCValues();
        shipSetPlayerPointer(nullptr);
    }
    shipRetargetFrom(ship);
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
        // The leaving ship's own tractor is handled after the loop, where the back pointer of its
        // target is cleared too.
        if (s == ship) continue;
        if (s->launcher == ship) s->launcher = nullptr;
        if (s->tractorTarget == ship) {
            shipReleaseTractor(s);
            // Cleared here as well, so that no pointer to the leaving ship stays behind whatever
            // the release does with the field.
            s->tractorTarget = nullptr;
        }
    }
    if (ship->tractorTarget) {
        shipReleaseTractor(ship);
        // The target is tested again because the release may already have cleared it. The back
        // pointer is cleared only when it still names this ship; if another ship holds the target
        // by now, that link must stay.
        if (ship->tractorTarget && ship->tractorTarget->tractoredBy == ship)
            ship->tractorTarget->tractoredBy = nullptr;
        ship->tractorTarget = nullptr;
    }
    if (ship->tractoredBy) ship->tractoredBy = nullptr;
    shipRemoveFromProbeLists(ship);
    shipCombatRemove(ship);
}

void shipDeletedGone(ShipRecord* ship) { shipGone(ship, true); }
void shipDiedGone(ShipRecord* ship) { shipGone(ship, false); }

// Space objects are held by ships in two ways, as a target and as the proximity object, and both
// must be dropped before the object is gone.
void objectGone(SpaceObject* object) {
    shipRetargetFrom(object);
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
        if (s->proximityObject == object) s->proximityObject = nullptr;
}

// Compares the program first, so that handlers set by other programs survive.
void clearHandler(ScriptHandler& handler, const ScriptProgram* program) {
    if (handler.program == program) handler = ScriptHandler{nullptr, 0};
}

// Goes down through the sub-resources at every depth, since each of them carries its own use and
// act hooks.
void clearResourceHandlers(ShipResource* r, const ScriptProgram* program) {
    clearHandler(r->useHook, program);
    clearHandler(r->actHook, program);
    for (int i = 0; i < r->subCount; ++i) clearResourceHandlers(r->subResources[i], program);
}

// A script program that ends takes its handlers with it (the failure
// handler too: it would name a freed program).
void programExited(ScriptProgram* program) {
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
        for (int i = 0; i < s->resourceCount; ++i) clearResourceHandlers(s->resources[i], program);
        clearHandler(s->scanHandler, program);
        clearHandler(s->failureHandler, program);
    }
    // The disabling handler is set for the whole module and not per ship, so the loop over the
    // ships does not reach it.
    shipDisablingProgramExited(program);
}

// Asks for the first ship again each time instead of stepping on from a freed one. It ends only
// because shipFree takes the ship off the list.
void freeEveryShip() {
    while (ShipRecord* ship = shipGetNext(nullptr)) shipFree(ship);
}

// "Name:" (exactly) in the first lines of a definition; the definition
// name when the file has none or cannot be opened.
std::string displayName(const std::string& directory, const std::string& file,
                        const std::string& fallback) {
    const std::string path = "ships/" + directory + "/" + file;
    DbFile* f = db_fopen(path.c_str(), "rt");
    if (!f) return fallback;
    std::string name = fallback;
    char line[kNameLineSize];
    while (db_fgets(line, sizeof line, f)) {
        // The match is case-sensitive and starts at the first column; the first matching line wins
        // and the rest of the file is not read.
        if (std::strncmp(line, "Name:", 5) != 0) continue;
        cutLineEnd(line);
        const char* value = line + 5;
        while (*value == ' ' || *value == '\t') ++value;
        // "Name:  Scout" gives "Scout". A "Name:" line with nothing after it gives an empty name,
        // not the fallback.
        name = value;
        break;
    }
    db_fclose(f);
    return name;
}

// Each line adds one name and one kind, so the two vectors stay in step. "Warp" and "Warp:
// resource" both give a resource, "Engineering: system" a system.
void readOrder() {
    auto& c = g_catalog;
    c.orderNames.clear();
    c.orderKinds.clear();
    DbFile* file = db_fopen("ships/suborder.txt", "rt");
    if (!file) {
        for (const OrderEntry& e : kBuiltInOrder) {
            c.orderNames.emplace_back(e.name);
            c.orderKinds.push_back(e.kind);
        }
    } else {
        char line[kOrderLineSize];
        while (db_fgets(line, sizeof line, file)) {
            cutLineEnd(line);
            i32 kind = kSubtargetResource;
            if (char* colon = std::strchr(line, ':')) {
                *colon = '\0';
                const char* word = colon + 1;
                while (*word == ' ' || *word == '\t') ++word;
                // Without a colon the kind stays resource; after a colon, any word other than
                // "resource" makes it a system.
                if (!host::equalNoCase(word, "resource")) kind = kSubtargetSystem;
            }
            c.orderNames.emplace_back(line);
            c.orderKinds.push_back(kind);
        }
        db_fclose(file);
    }
    // Built only after the last name is in. A growing vector moves its strings, and a short string
    // keeps its characters inside itself, so pointers taken earlier could dangle.
    c.orderView.clear();
    for (const std::string& name : c.orderNames) c.orderView.push_back(name.c_str());
}

// Leaves the ghost object alone, as that belongs to shipInit and shipExit.
void freeData() {
    auto& c = g_catalog;
    if (c.beamLock) sprite3dFree(c.beamLock);
    if (c.torpedoLock) sprite3dFree(c.torpedoLock);
    c.beamLock = c.torpedoLock = nullptr;
    SHIP_FREE(c.crosshair);
    c.crosshairWidth = c.crosshairHeight = 0;
    c.orderNames.clear();
    c.orderView.clear();
    c.orderKinds.clear();
    c.texts[0].clear();
    c.texts[1].clear();
}

}  // namespace

void shipInit() {
    auto& c = g_catalog;
    if (c.initDone) return;
    c.initDone = true;
    shipSetCombatMusicDelay(0);
    lwSetLoadObjectHook(loadShipObject);
    shipStationHooks().initScanStrings();
    lwInit();
    objcacheInit();
    shieldInit();
    intshipInit();
    tractorInit();
    intlibAddExitHook(programExited);
    // Registered in this order as delete callbacks 1 and 2: the first takes the ship off the list,
    // the second clears what the others hold of it. Both must be removed again in shipExit.
    shipDeleteCallback(shipDeletedUnlink);
    shipDeleteCallback(shipDeletedGone);
    shipDiedCallback(shipDiedGone);
    objmgrDeleteCallback(objectGone);
    c.ghost = objectCreate();
    shipGlitchInitTables();
    crewReportInitPriorities();
    shipStationHooks().resetDC();
}

void shipExit() {
    auto& c = g_catalog;
    if (!c.initDone) return;
    c.initDone = false;
    shieldExit();
    // With no player set, freeing the ships cannot match one as the player, so the player-only
    // branches of the callbacks are skipped.
    shipSetPlayerPointer(nullptr);
    // Ships go while the callbacks, object cache and tractor module are still in place; those are
    // taken down further on.
    freeEveryShip();
    intshipFreeHandles();
    lwFreeScenes();
    objcacheFree();
    lwExit();
    tractorExit();
    intlibRemoveExitHook(programExited);
    shipRemoveDeleteCallback(shipDeletedUnlink);
    shipRemoveDeleteCallback(shipDeletedGone);
    shipRemoveDiedCallback(shipDiedGone);
    objmgrRemoveDeleteCallback(objectGone);
    // One byte per catalogue entry, all set back to 255. It has to happen here, because
    // shipExitData frees the catalogue right after this function returns.
    if (u8* scaled = shipGetCatalogueScaled())
        std::memset(scaled, 255, static_cast<size_t>(shipGetCatalogueCount()));
    if (c.ghost) objectFree(c.ghost);
    c.ghost = nullptr;
    crewMessageReset();
    shipSetDisablingHandler(nullptr, 0);
    shipGlitchFreeTables();
    crewReportFlush();
    shipCombatFree();
    shipStationHooks().shutdownScan();
}

void shipInitData() {
    auto& c = g_catalog;
    if (c.dataDone) return;
    c.dataDone = true;
    // The defaults: "zor.cfg" is opened and closed again; no key is read.
    if (DbFile* cfg = db_fopen("zor.cfg", "rt")) db_fclose(cfg);
    shipResetDefaults();
    shipScanCatalogue();
    // The AI has its own flag, which shipExitData clears, so it is started once per shutdown.
    if (!c.aiStarted) {
        shipAiHooks().initAI();
        c.aiStarted = true;
    }
    warpInit();
    intshipReset();
    c.beamLock = loadFrameSequence("phlk%04d.gfx", 0, nullptr, nullptr, 1.0f);
    c.torpedoLock = loadFrameSequence("ptlk%04d.gfx", 0, nullptr, nullptr, 1.0f);
    c.crosshair = pictureLoad("croshair.gfx", &c.crosshairWidth, &c.crosshairHeight);
    readOrder();
    const char* first = stringsGet("zor_", kDisplayTextFirst);
    // stringsGet may find no text, and a std::string must not be assigned a null pointer; an empty
    // text stands in.
    c.texts[0] = first ? first : "";
    const char* second = stringsGet("zor_", kDisplayTextSecond);
    c.texts[1] = second ? second : "";
}

void shipExitData() {
    auto& c = g_catalog;
    if (!c.dataDone) return;
    c.dataDone = false;
    // Comes first so that the ships are freed before the catalogue and the graphics. It does
    // nothing when shipInit has not run. Afterwards both shipInit and shipInitData are needed for
    // a new start.
    shipExit();
    shipFreeCatalogue();
    if (c.aiStarted) {
        shipAiHooks().shutdownAI();
        c.aiStarted = false;
    }
    intshipClose();
    warpExit();
    shipAliasReset();
    freeData();
}

// Collects definition, display name and directory in three parallel vectors, sorts them together
// and hands heap copies to shipSetCatalogue. Index i must mean the same ship in all three
// throughout.
void shipScanCatalogue() {
    int directoryCount = 0;
    char** directories = fileListDirectories("ships", &directoryCount);
    if (!directories || directoryCount <= 0) {
        // A list can exist and still be empty, so it is freed before the program ends.
        if (directories) fileListFreeDirectories(directories);
        debug_printf("No ships directory!\n");
        host::exitProcess(1);
    }
    std::vector<std::string> definitions, names, dirs;
    for (int i = 0; i < directoryCount; ++i) {
        const std::string directory = directories[i];
        const std::string pattern = "ships\\" + directory + "\\*.shp";
        // Starts at 0 so that a directory without definitions skips the loop even when the
        // returned list is null.
        int fileCount = 0;
        char** files = fileListFiles(pattern.c_str(), &fileCount);
        for (int j = 0; j < fileCount; ++j) {
            const std::string file = files[j];
            // Cut at the first dot: "scout.shp" gives "scout". This is also the display name when
            // the file has no "Name:" line.
            const std::string definition = file.substr(0, file.find('.'));
            definitions.push_back(definition);
            names.push_back(displayName(directory, file, definition));
            dirs.push_back(directory);
        }
        if (files) fileListFree(files);
    }
    fileListFreeDirectories(directories);
    // Selection sort by display name: each place swaps with the smallest of
    // the rest.
    const size_t n = names.size();
    // With the names "Comet", "arrow", "Bolt", the first pass swaps "arrow" to the front and the
    // second swaps "Bolt" with "Comet". The strict comparison keeps the earliest of equal names as
    // the smallest.
    for (size_t i = 0; i < n; ++i) {
        size_t smallest = i;
        for (size_t j = i + 1; j < n; ++j)
            if (strcasecmp(names[j].c_str(), names[smallest].c_str()) < 0) smallest = j;
        if (smallest == i) continue;
        std::swap(names[i], names[smallest]);
        // The definition and directory move with their name; without this a display name would
        // lead to another ship's file.
        std::swap(definitions[i], definitions[smallest]);
        std::swap(dirs[i], dirs[smallest]);
    }
    char** definitionTable = nullptr;
    char** nameTable = nullptr;
    char** dirTable = nullptr;
    // With no definitions at all the three tables stay null and go out with a count of 0.
    if (n > 0) {
        definitionTable = static_cast<char**>(TRACKED_MALLOC(sizeof(char*) * n));
        nameTable = static_cast<char**>(TRACKED_MALLOC(sizeof(char*) * n));
        dirTable = static_cast<char**>(TRACKED_MALLOC(sizeof(char*) * n));
        for (size_t i = 0; i < n; ++i) {
            definitionTable[i] = owned(definitions[i]);
            nameTable[i] = owned(names[i]);
            dirTable[i] = owned(dirs[i]);
        }
    }
    shipSetCatalogue(definitionTable, nameTable, dirTable, static_cast<int>(n));
}

// Either out pointer may be null. Callers should go by the count, as the returned array may be
// null when the order is empty.
const char* const* shipGetSubtargetOrder(const i32** kinds, int* count) {
    if (kinds) *kinds = g_catalog.orderKinds.data();
    if (count) *count = static_cast<int>(g_catalog.orderNames.size());
    return g_catalog.orderView.data();
}

Sprite3D* shipBeamLockSprite() { return g_catalog.beamLock; }
Sprite3D* shipTorpedoLockSprite() { return g_catalog.torpedoLock; }

const u8* shipCrosshair(int* width, int* height) {
    if (width) *width = g_catalog.crosshairWidth;
    if (height) *height = g_catalog.crosshairHeight;
    return g_catalog.crosshair;
}

Object3D* shipGhostObject() { return g_catalog.ghost; }

// The sprites and the ghost are freed before the state is replaced, since the new state would lose
// their pointers. The flags fall back to false, so the start-up functions can run again.
void shipCatalogReset() {
    freeData();
    if (g_catalog.ghost) objectFree(g_catalog.ghost);
    g_catalog = CatalogState{};
}
