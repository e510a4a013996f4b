// The ship module's start-up and shutdown: the catalogue of ship classes,
// the sub-target order, the once-only guards, the module's callbacks and
// what the exit frees.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "script/intlib.h"
#include "ship/control/comm.h"
#include "ship/control/glitch.h"
#include "ship/core/catalog.h"
#include "ship/core/report.h"
#include "ship/core/shipmem.h"
#include "ship/def_writer.h"
#include "ship_fixture.h"
#include "space/world/objmgr.h"
#include "upper_fake.h"

namespace shiptest {
namespace {

using shipwriter::ShpFile;

// Runs the ship module's start-up and exit against small definition files that each test writes
// through dir, then checks what the lookups return and which pointers are cleared. Data and module
// have separate pairs of calls: shipInitData and shipExitData read and drop the catalogue and the
// sub-target order, while shipInit and shipExit put the callbacks in place and take down the ship
// list. The callback tests build ships that refer to one another, fire a death, a deletion or a
// program's end, and look for references left behind. Everything works on module-wide state, so a
// test has to undo its own loading before it can load again.
class Catalog : public ShipTest {
protected:
    // Runs after every test, also when nothing was loaded or the test has already called
    // shipExitData, so that call must bear being repeated. It comes before the base teardown.
    void TearDown() override {
        shipExitData();
        ShipTest::TearDown();
    }
    // An empty name leaves the Name line out, so the display name falls back to the file name
    // without its extension: a.shp shows as "a".
    void defineShip(const std::string& path, const std::string& name) {
        ShpFile f;
        f.value("Class", "Any");
        if (!name.empty()) f.value("Name", name);
        dir.write(path, f.text());
    }
    static std::vector<std::string> strings(char** list, int count) {
        return list ? std::vector<std::string>(list, list + count) : std::vector<std::string>{};
    }
    // Overwrites the target without releasing an earlier one, so call it only while ship->target
    // is null. The type must fit the pointer: 1 goes with a ship here, 2 with a space object.
    static void setTarget(ShipRecord* ship, void* pointer, u32 type) {
        ship->target = static_cast<TargetRecord*>(TRACKED_MALLOC(sizeof(TargetRecord)));
        *ship->target = TargetRecord{type, 1, 0.0f, pointer};
    }
};

TEST_F(Catalog, EntriesAreSortedByDisplayNameWithoutCase) {
    defineShip("ships/one/b.shp", "Alpha");
    defineShip("ships/two/a.shp", "");
    dir.write("ships/three/c.shp", "Class: Any\nname: lower case does not count\n");
    dir.write("ships/two/notes.txt", "not a definition");
    shipScanCatalogue();
    ASSERT_EQ(shipGetCatalogueCount(), 3);
    // "a" comes before "Alpha" because it is the shorter of two equal beginnings once case is
    // ignored; by character code the capital would come first. The .txt file adds no entry.
    EXPECT_EQ(strings(shipGetCatalogueDisplayNames(), 3),
              (std::vector<std::string>{"a", "Alpha", "c"}));
    // The lookup takes a display name in any case and returns the file's name, here "b" for b.shp.
    EXPECT_STREQ(shipGetCatalogueName("ALPHA"), "b");
    EXPECT_STREQ(shipGetClassDir("a"), "two");
    EXPECT_STREQ(shipGetClassDir("c"), "three");
    EXPECT_EQ(shipGetCatalogueScaled()[2], 255);
}

TEST_F(Catalog, ANameLineOfEightyCharactersIsReadWhole) {
    // Definition lines are read with room for 80 characters.
    const std::string name(74, 'n');
    dir.write("ships/one/long.shp", "Class: Any\nName: " + name + "\n");
    // "Name: " takes 6 characters and the name 74, which makes 80 without the newline. A buffer
    // that counted the terminator among the 80 would lose the last n.
    ASSERT_EQ(std::string("Name: " + name).size(), 80u);
    shipScanCatalogue();
    ASSERT_EQ(shipGetCatalogueCount(), 1);
    EXPECT_EQ(std::string(shipGetCatalogueDisplayNames()[0]), name);
}

TEST_F(Catalog, NoShipsDirectoryIsFatal) {
    // The statement runs in a child process, and the pattern is matched against that child's
    // stderr only, hence the redirected debug output.
    EXPECT_EXIT(
        {
            debug_set_output([](const char* text) { return std::fputs(text, stderr); });
            shipScanCatalogue();
        },
        testing::ExitedWithCode(1), "No ships directory!");
}

TEST_F(Catalog, TheSubtargetOrderComesFromItsFileOrIsBuiltIn) {
    struct Case {
        const char* name;
        const char* file;  // null: no file
        std::vector<std::string> names;
        std::vector<i32> kinds;
    };
    // A line without a colon, or with Resource after it, gives kind 1; other text after the colon
    // gives 2, as "system" and "anything" do. The closing newline adds no entry.
    const Case cases[] = {
        {"the built-in order",
         nullptr,
         {"Zeltors", "Photons", "Impulse", "Warp", "Engineering", "Tractor Beam", "Sensors",
          "Cloak"},
         {1, 1, 1, 1, 2, 1, 1, 1}},
        {"the example",
         "Sensors\nEngineering:  system\nHull: Resource\n",
         {"Sensors", "Engineering", "Hull"},
         {1, 2, 1}},
        {"an empty line is an entry too",
         "Warp\n\r\nBridge:anything\n",
         {"Warp", "", "Bridge"},
         {1, 1, 2}},
    };
    // Loading the data also scans the catalogue, which ends the program if there is no ships
    // directory.
    defineShip("ships/one/a.shp", "A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file once written stays for the later cases, so the case without a file has to come
        // first.
        if (c.file) dir.write("ships/suborder.txt", c.file);
        shipInitData();
        const i32* kinds = nullptr;
        int count = 0;
        const char* const* names = shipGetSubtargetOrder(&kinds, &count);
        ASSERT_EQ(count, static_cast<int>(c.names.size()));
        EXPECT_EQ(std::vector<std::string>(names, names + count), c.names);
        EXPECT_EQ(std::vector<i32>(kinds, kinds + count), c.kinds);
        // Without this exit the next shipInitData would do nothing and the next case would see the
        // old order.
        shipExitData();
    }
}

TEST_F(Catalog, TheDataIsReadOnceUntilItsExit) {
    defineShip("ships/one/a.shp", "A");
    shipInitData();
    EXPECT_EQ(shipGetCatalogueCount(), 1);
    defineShip("ships/one/b.shp", "B");
    shipInitData();
    EXPECT_EQ(shipGetCatalogueCount(), 1);
    shipExitData();
    EXPECT_EQ(shipGetCatalogueCount(), 0);
    shipInitData();
    EXPECT_EQ(shipGetCatalogueCount(), 2);
}

TEST_F(Catalog, TheModulesCallbacksLetGoOfWhatIsDeleted) {
    shipInit();
    shipInit();  // once only
    EXPECT_NE(shipGhostObject(), nullptr);
    EXPECT_EQ(crewReportPriority(kMsgDestroyed), 0);
    ShipRecord* hunter = makeShip("Hunter");
    ShipRecord* prey = makeShip("Prey");
    ShipRecord* probe = makeShip("Probe");
    probe->launcher = prey;
    setTarget(hunter, prey, 1);
    shipSetPlayerPointer(prey);
    // One call has to clear three kinds of reference to prey: a target, a launcher and the player
    // pointer.
    shipCallDeleteCallbacks(prey);
    EXPECT_EQ(hunter->target, nullptr);
    EXPECT_EQ(probe->launcher, nullptr);
    EXPECT_EQ(shipGetPlayer(), nullptr);
    EXPECT_EQ(shipCount(), 2);  // unlinked from the list
    // The callbacks take the ship off the list but leave its memory, so the test frees it: parts
    // first, since they are reached through the record.
    shipFreeParts(prey);
    shipUnlinkAndRelease(prey);

    SpaceObject* rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
    setTarget(hunter, rock, 2);
    hunter->proximityObject = rock;
    // Here the object manager's own deletion has to reach the ship module's callbacks; the test
    // does not call them itself.
    objmgrDelete(rock);
    EXPECT_EQ(hunter->target, nullptr);
    EXPECT_EQ(hunter->proximityObject, nullptr);

    // One exit is enough after two calls of shipInit, and it also removes hunter and probe, which
    // are still listed.
    shipExit();
    EXPECT_EQ(shipCount(), 0);
    EXPECT_EQ(shipGhostObject(), nullptr);
}

TEST_F(Catalog, ADeadShipLeavesTheCommListsAndTheNetworkIsTold) {
    shipInit();
    ShipRecord* caller = makeShip("Caller");
    caller->comm = addResource(caller, "Comm");
    ShipRecord* wreck = makeShip("Wreck");
    addCommEntry(caller, wreck, kCommShip);
    // Drops notices from the set-up, so the exact comparison below sees only those caused by the
    // death.
    upperLayers().notices.clear();
    shipCallDiedCallbacks(wreck);
    const auto* list = static_cast<const CommList*>(caller->comm->kindData);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(upperLayers().notices, std::vector<std::string>{"leaving Wreck"});
}

TEST_F(Catalog, ThePlayersDeathHoldsTheDamageControlValuesOnlyItsDeletionResetsThem) {
    shipInit();
    upperLayers().damageControl.clear();
    ShipRecord* other = makeShip("Other");
    ShipRecord* player = makeShip("Player");
    shipSetPlayerPointer(player);
    shipCallDiedCallbacks(other);
    shipCallDeleteCallbacks(other);
    EXPECT_EQ(upperLayers().damageControl, std::vector<std::string>{});  // not the player's
    shipCallDiedCallbacks(player);
    EXPECT_EQ(upperLayers().damageControl, std::vector<std::string>{"hold"});
    // Sets the pointer again so that the deletion meets player as the player's ship, whatever the
    // death callbacks did to it.
    shipSetPlayerPointer(player);
    shipCallDeleteCallbacks(player);
    EXPECT_EQ(upperLayers().damageControl, (std::vector<std::string>{"hold", "reset"}));
    for (ShipRecord* s : {other, player}) {
        shipFreeParts(s);
        shipUnlinkAndRelease(s);
    }
}

TEST_F(Catalog, AnEndingProgramTakesItsHandlersAlong) {
    shipInit();
    ScriptProgram* program = script(".proc p(x)\nret 1\n.end\n.main\n.end\n");
    ShipRecord* ship = makeShip();
    ShipResource* weapon = addResource(ship, "Zeltors");
    // The sub-resource hangs under weapon, so the clean-up must descend below a ship's top-level
    // resources to find its hook.
    ShipResource* sub = addResource(ship, "Zeltors 1", 100, 200, weapon);
    sub->useHook = handler(program, "p");
    weapon->actHook = handler(program, "p");
    ship->scanHandler = handler(program, "p");
    ship->failureHandler = handler(program, "p");
    intlibProgramExited(program);
    EXPECT_EQ(sub->useHook.program, nullptr);
    EXPECT_EQ(weapon->actHook.program, nullptr);
    EXPECT_EQ(ship->scanHandler.program, nullptr);
    EXPECT_EQ(ship->failureHandler.program, nullptr);
    shipExit();
}

}  // namespace
}  // namespace shiptest
