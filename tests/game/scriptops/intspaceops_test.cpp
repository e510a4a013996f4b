// The space operations on a small galaxy: the current star system Sol (a
// sun and two planets) and Vega elsewhere, objects made from object
// directories, ships with script handles. Arguments become results, calls
// or errors with good, stale, wrong-kind and out-of-table handles; ships
// and objects are placed in systems and at bodies; warp destinations,
// references, warps and their procedures; arrival points; the system-name
// list; the fog colour.
#include "krx/core/textfield.h"
#include "scriptops_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "game/scriptops/intspaceops.h"
#include "krx/gfx/color.h"
#include "objdir/objdir_writer.h"
#include "script/intship.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/effects/warp.h"
#include "space/world/galaxy.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"
#include "space/world/starfield.h"
#include "space/world/starsys.h"
#include "support/scene_loading.h"
#include "sys/sys_writer.h"

namespace scriptopstest {

namespace {

// These numbers repeat the location line of sol.sys in SetUp, where three zeros come first, then
// the sector, then the system. Vega's pair below repeats vega.sys the same way. Change a number
// here and in the system text together, and for Sol also in makeShip and in the loop that resets
// the ship in the placing test, or the ship is no longer in the current system.
const i32 kSolSector[3] = {1, 2, 3}, kSolSystem[3] = {4, 5, 6};
const i32 kVegaSector[3] = {2, 2, 2}, kVegaSystem[3] = {7, 7, 7};
const i32 kZero[3] = {0, 0, 0};

// Handles are unsigned here but scripts read and trace them as signed integers, so one with its
// top bit set must be written as a negative number. Both the pushed operand and the expected "i:"
// text go through this, which keeps the two in the same form.
std::string literal(u32 handle) { return std::to_string(static_cast<i32>(handle)); }

// Each test starts with Sol as the current system and runs short script bodies against it. The
// helpers make the two kinds of thing a handle can name, ships and space objects, and collect the
// debug output, since several operations report a bad handle there and do not fail.
class IntspaceopsTest : public GameOpsTest {
protected:
    // The order matters: object directories have to be on disk before the scan, the systems before
    // they are installed, and both before the location is set, because entering Sol creates its
    // sun and planets from those object definitions.
    void SetUp() override {
        GameOpsTest::SetUp();
        // Scenes and their models are found as the game finds them.
        testsupport::installGameSceneLoading();
        // The second argument is the name the system descriptions below use: their sun lines ask
        // for Star and their plan lines for World. Renaming one here means renaming it in both
        // systems.
        writeObject("sunmodel", "Star", "sun");
        writeObject("planetmodel", "World", "planet");
        writeObject("crna", "Corona", "corona");
        writeObject("beacon", "Beacon", "");  // no type: an outside object
        objmgrScanObjects();
        objmgrInit();
        // The order of the plan lines gives the planet numbers the tests use: Terra is 1 and Ares
        // is 2, with 0 standing for the sun. The last word of each sun or plan line is the name
        // the created object carries, so lookups are for Terra and not for World.
        writeSystem("systems/sol.sys",
                    "name Sol\nlocation 0 0 0 1 2 3 4 5 6\nsun 0 0 0 1027 Star Sol\n"
                    "plan 0 0 0 2056 World Terra 60000 50000 0 0 0 100\n"
                    "plan 0 0 0 2056 World Ares 90000 80000 0 0 0 200\n");
        // Vega has one planet, Pyre, as number 1. The system is never entered by the fixture, so
        // its bodies have no objects and their positions have to come from this file.
        writeSystem("systems/vega.sys",
                    "name Vega\nlocation 0 0 0 2 2 2 7 7 7\nsun 0 0 0 1027 Star Vega\n"
                    "plan 0 0 0 2056 World Pyre 40000 30000 0 0 0 100\n");
        spaceInstallSystems();
        spaceSetLocation(kZero, kSolSector, kSolSystem);
        // A missing sun stops the set-up here with a clear failure, before a test takes a handle
        // from a null sun.
        ASSERT_NE(spaceGetSun(), nullptr);
    }

    // Undoes SetUp in reverse: the current location is dropped before the objects that belong to
    // it are deleted, and the base fixture goes last.
    void TearDown() override {
        spaceForgetLocation();
        objmgrDeleteAll();
        GameOpsTest::TearDown();
    }

    // Builds the text form of an object directory, parses it and writes the result under the
    // test's directory. The animation line and the scene line must both spell the directory name
    // followed by _spin, or the object would name a scene that is not there. A failed assertion
    // leaves this helper but not its caller, so SetUp goes on after it.
    void writeObject(const std::string& directory, const std::string& name,
                     const std::string& type) {
        objdirtool::ObjectDirectory d;
        std::string error;
        // An empty type leaves the whole line out, which is different from writing a type line
        // with nothing after it.
        const std::string typeLine = type.empty() ? "" : "\nobj Type: " + type;
        ASSERT_TRUE(objdirtool::parse("directory " + directory + "\nobj Name: " + name + typeLine +
                                          "\nobj animation: default:" + directory +
                                          "_spin.lws\nobj range: high:0\n"
                                          "model high/m\nbox Hull 0 0 0 2 2 2\nend\n"
                                          "scene high/" +
                                          directory + "_spin 0 0 m\n",
                                      &d, &error))
            << error;
        ASSERT_TRUE(objdirtool::write(d, dir.path(), &error)) << error;
    }

    // Turns the readable description into the form the game loads and stores it under the given
    // relative path. When parsing fails the assertion returns first, so no half-made system file
    // is written.
    void writeSystem(const std::string& file, const std::string& description) {
        systool::System system;
        std::string error;
        ASSERT_TRUE(systool::parseSystem(description, &system, &error)) << error;
        dir.write(file, systool::writeSystem(system));
    }

    // A ship in Sol with a 3D object at (1, 2, 3) and a Warp resource.
    ShipRecord* makeShip(const char* name) {
        // The ship has just enough for the operations under test: a name for findobj, an object
        // for its position, a location for system names, and a warp resource. It has no warp
        // destination yet, which the tests rely on when they expect planet -1 or a null pointer.
        ShipRecord* ship = shipAlloc();
        copyTextField(ship->name, name);
        ship->object = objectCreate();  // the ship owns it
        ship->object->position = Point3D{1.0f, 2.0f, 3.0f};
        ship->location = GalaxyLocation{{0, 0, 0}, {1, 2, 3}, {4, 5, 6}};
        ShipResource* warp = resourceCreate("Warp", 100, 1.0f, 2, 0, nullptr, nullptr);
        // The resource is tied to the ship in three ways: through the ship's resources, by its own
        // pointer back to the ship, and by the ship's warp pointer. Keep all three in step when
        // changing this.
        shipAddResource(ship, warp);
        warp->ship = ship;
        ship->warp = warp;
        return ship;
    }

    // A ship handle whose entry now holds a space object.
    u32 staleShipHandle() {
        // The handle has to be taken while the ship still exists, and the beacon created straight
        // after the release so that it takes over the freed entry. The result is tagged as a ship
        // while its entry holds an object, which a check of the index alone would let through. The
        // extra beacon stays in the world for the rest of the test.
        ShipRecord* gone = shipAlloc();
        const u32 handle = interpretGetShipHandle(gone);
        shipUnlinkAndRelease(gone);
        objmgrCreate("beacon", 0.0f, 0.0f, 0.0f);
        return handle;
    }

    static u32 objectHandle(const SpaceObject* object) { return interpretGetObjectHandle(object); }

    // Walks the object manager's list from its start, which a null argument asks for, and returns
    // the first object with exactly this name, case included. It gives null when there is none,
    // and the tests use the result unchecked, so pass names from sol.sys while Sol is current.
    static SpaceObject* planet(const char* name) {
        for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o))
            if (std::strcmp(o->name, name) == 0) return o;
        return nullptr;
    }

    // What the body leaves for `trace`, or "error: ..." when it fails; the
    // debug lines of every body are kept in `seen`.
    std::string traced(const std::string& body) {
        // Hides the base fixture's function of the same name and calls it, then appends the debug
        // text of this run. That lets a test run a whole table of bodies and look for their
        // messages afterwards.
        const std::string result = GameOpsTest::traced(body);
        seen += debugText();
        return result;
    }

    // Searches everything gathered since the test began or since seen was last cleared, so a hit
    // proves that some earlier body wrote the text but not which one.
    bool saw(const std::string& text) const { return seen.find(text) != std::string::npos; }

    std::string seen;

    // Null when the ship has no destination, so tests assert on the pointer before they read its
    // fields.
    static const WarpDestination* destination(const ShipRecord* ship) {
        return static_cast<const WarpDestination*>(ship->warpDestination);
    }
};

// One script body and what it must leave. The prefix of a traced value gives its kind: "i:" for an
// integer, "f:" for a float, "h:" for the names that operations return and "s:" for a string
// pushed by the script itself.
struct Case {
    std::string body;
    std::string result;  // the traced value, or "error: <message>"
};

TEST_F(IntspaceopsTest, ObjectsSunsPlanetsAndSystemNames) {
    // The live ship is made before the stale handle, so the release and reuse of an entry inside
    // staleShipHandle cannot touch the entry of the ship under test.
    const std::string ship = literal(interpretGetShipHandle(makeShip("Valiant")));
    const std::string stale = literal(staleShipHandle());
    const std::string sun = literal(objectHandle(spaceGetSun()));
    // The tag is right but entry 99 lies beyond the table, so this reaches the range check that a
    // wrong tag would never get to. The next line does the same for the object tag.
    const std::string beyond = literal(kTagShip | 99);
    const std::string beyondObject = literal(kTagObject | 99);
    // A name lookup that finds nothing gives 0 while a value of the wrong type is an error, and
    // the table keeps these apart. The number ending the loadobject message changes with the type
    // given: 49153 for the integer 7, 40961 for the float 1.5. In the getWarpQSSName case with 18,
    // reduction to 0-15 turns 18 into 2, which is Vega's first sector number again.
    const Case cases[] = {
        {"push \"beacon\"\nloadobject\nobjectGetName", "h:Beacon"},
        {"push 7\nloadobject", "error: Invalid type given to loadobject 49153"},
        {"push 1.5\nloadobject", "error: Invalid type given to loadobject 40961"},
        {"push \"Nothing\"\nloadobject", "error: Couldn't load object Nothing\n"},
        {"push \"VALIANT\"\nfindobj", "i:" + ship},
        {"push \"Sol\"\nfindobj", "i:" + sun},
        {"push \"nobody\"\nfindobj", "i:0"},
        {"push 3\nfindobj", "error: Invalid arg 1 to findobj"},
        {"push " + sun + "\nobjectGetName", "h:Sol"},
        {"push " + ship + "\nobjectGetName", "i:0"},
        {"push " + stale + "\nobjectGetName", "i:0"},
        {"push " + beyondObject + "\nobjectGetName", "i:0"},
        {"push 0\nobjectGetName", "i:0"},
        {"push \"Sol\"\nobjectGetName", "error: Invalid arg 1 given to objectGetName"},
        // getplanet(0) is the sun; a number no planet has is 0.
        {"push 0\ngetplanet", "i:" + sun},
        {"push 1\ngetplanet\nobjectGetName", "h:Terra"},
        {"push 2\ngetplanet\nobjectGetName", "h:Ares"},
        {"push 3\ngetplanet", "i:0"},
        {"push -1\ngetplanet", "i:0"},
        {"push 1.0\ngetplanet", "error: Invalid arg 1 to getplanet"},
        {"getsunnumber", "i:2"},
        {"push " + ship + "\ngetSystemName", "h:Sol"},
        {"push " + sun + "\ngetSystemName", "error: getSystemName: couldn't find ship"},
        {"push " + stale + "\ngetSystemName", "error: getSystemName: couldn't find ship"},
        {"push " + beyond + "\ngetSystemName", "error: getSystemName: couldn't find ship"},
        {"push \"x\"\ngetSystemName", "error: getSystemName: invalid arg 1"},
        {"push 0\npush 0\npush 0\npush 2\npush 2\npush 2\npush 7\npush 7\npush 7\ngetWarpQSSName",
         "h:Vega"},
        // Components are taken as 0-15.
        {"push 0\npush 0\npush 0\npush 18\npush 2\npush 2\npush 7\npush 7\npush 7\ngetWarpQSSName",
         "h:Vega"},
        {"push 0\npush 0\npush 0\npush 2\npush 2\npush 2.0\npush 7\npush 7\npush 7\ngetWarpQSSName",
         "error: Invalid arg given to getWarpQSSName"},
    };
    for (const Case& c : cases) EXPECT_EQ(traced(c.body), c.result) << c.body;
    // Not finding a name is no error for the script, which gets 0, so the debug line is the other
    // trace of the failure.
    EXPECT_TRUE(saw("interpretFindObjHandle -> no valid handle found: nobody\n"));
}

TEST_F(IntspaceopsTest, WithoutASunThereIsNoSunNumberAndNoPlanet) {
    // Removes the system and every object that SetUp made, so that what follows runs with no sun
    // at all.
    spaceForgetLocation();
    objmgrDeleteAll();
    EXPECT_EQ(traced("getsunnumber"), "i:0");
    EXPECT_EQ(traced("push 0\ngetplanet"), "i:0");
    // A planet made by a script, not by its star system, has no number.
    EXPECT_EQ(traced("push \"World\"\nloadobject\npush 0\ngetplanet"), "i:0");
    // Sets the object manager up again before TearDown, which calls objmgrDeleteAll a second time
    // in this test.
    objmgrInit();
}

// Covers moveto, movetoqss and movetowarptarget with one table. A body of the current system is
// looked up through its object, one of another system through its file, and the table has targets
// of both kinds.
TEST_F(IntspaceopsTest, PlacingShipsAndObjectsInSystemsAndAtBodies) {
    ShipRecord* ship = makeShip("Valiant");
    const std::string h = literal(interpretGetShipHandle(ship));
    SpaceObject* beacon = objmgrCreate("beacon", 5.0f, 5.0f, 5.0f);
    const std::string b = literal(objectHandle(beacon));
    const std::string stale = literal(staleShipHandle());
    // The bodies of the current system stand where their objects are.
    objectSetPosition(planet("Terra")->object, 1000.0f, 2000.0f, 3000.0f);
    objectSetPosition(planet("Ares")->object, -4000.0f, 0.0f, 500.0f);
    // A copy and not a reference, so the checks at the end of the test can tell whether Terra
    // itself was moved by placing things at it.
    const Point3D terra = planet("Terra")->object->position;
    Point3D pyre;  // Vega's first planet, read from its file
    // Planet 1 of Vega is Pyre. The expected position comes from the system's file because no
    // object for Pyre exists while Sol is current.
    spaceGetPlanetPosition(kZero, kVegaSector, kVegaSystem, 1, &pyre);
    // Guards the expected values themselves: if either position came back as zeros, a move to the
    // origin would pass for a move to the planet.
    ASSERT_NE(terra.x, 0.0f);
    ASSERT_NE(pyre.z, 0.0f);

    // The reference carries planet 0 while the script passes planet 1 and must arrive at Pyre, so
    // the case shows that the planet given by the script is the one used.
    const WarpDestination toVega{{0, 0, 0}, {2, 2, 2}, {7, 7, 7}, 0};
    const std::string vegaReference = std::to_string(intspaceopsAddWarpReference(toVega));
    struct Place {
        std::string body;
        std::string error;
        const i32* sector;  // where the ship or beacon is then
        Point3D position;   // ... and its position
        // Chooses which of the two is compared with sector and position. When false, the beacon is
        // also checked to have stayed where it was.
        bool movesBeacon;
    };
    // The two starts differ in every coordinate, so a mix-up between ship and beacon cannot go
    // unnoticed. A case that must move nothing expects start again.
    const Point3D start{1.0f, 2.0f, 3.0f}, beaconStart{5.0f, 5.0f, 5.0f};
    // An empty error means the body must run through, even where a bad handle or an unknown
    // reference makes it do nothing. System names match without regard to case, as "vega" shows.
    // The error texts are compared exactly: movetoqss reports under the name getWarpQSSName and
    // movetowarptarget under setwarptarget.
    const Place cases[] = {
        // Planet -1: only the location changes.
        {"push " + h + "\npush \"vega\"\npush -1\nmoveto", "", kVegaSector, start, false},
        {"push " + h + "\npush \"Sol\"\npush 1\nmoveto", "", kSolSector, terra, false},
        {"push " + h + "\npush \"Vega\"\npush 1\nmoveto", "", kVegaSector, pyre, false},
        {"push " + b + "\npush \"Vega\"\npush 1\nmoveto", "", kVegaSector, pyre, true},
        {"push " + h + "\npush \"Nowhere\"\npush 1\nmoveto", "Unknown system Nowhere", kSolSector,
         start, false},
        {"push " + h + "\npush \"Vega\"\npush 1.0\nmoveto", "Invalid arg 3 given to moveto",
         kSolSector, start, false},
        {"push " + h + "\npush 4\npush 1\nmoveto", "Invalid arg 2 given to moveto", kSolSector,
         start, false},
        {"push \"V\"\npush \"Vega\"\npush 1\nmoveto", "Invalid arg 1 given to moveto", kSolSector,
         start, false},
        // Stale, out-of-table and tagless handles move nothing.
        {"push " + stale + "\npush \"Vega\"\npush 1\nmoveto", "", kSolSector, start, false},
        {"push " + literal(kTagObject | 99) + "\npush \"Vega\"\npush 1\nmoveto", "", kSolSector,
         start, false},
        {"push 5\npush \"Vega\"\npush 1\nmoveto", "", kSolSector, start, false},
        {"push " + h +
             "\npush 0\npush 0\npush 0\npush 2\npush 2\npush 2\npush 7\npush 7\npush 7"
             "\npush -1\nmovetoqss",
         "", kVegaSector, start, false},
        {"push " + h +
             "\npush 0\npush 0\npush 0\npush 1\npush 2\npush 3\npush 4\npush 5\npush 6"
             "\npush 2\nmovetoqss",
         "", kSolSector, planet("Ares")->object->position, false},
        {"push " + h +
             "\npush 0\npush 0\npush 0\npush 2\npush 2\npush 2\npush 7\npush 7\npush 7"
             "\npush \"1\"\nmovetoqss",
         "Invalid planet given to getWarpQSSName", kSolSector, start, false},
        {"push 1.0\npush 0\npush 0\npush 0\npush 2\npush 2\npush 2\npush 7\npush 7\npush 7"
         "\npush 1\nmovetoqss",
         "Invalid arg given to getWarpQSSName", kSolSector, start, false},
        {"push " + h + "\npush " + vegaReference + "\npush 1\nmovetowarptarget", "", kVegaSector,
         pyre, false},
        // A reference the table does not hold names none: nothing happens.
        {"push " + h + "\npush 0\npush 1\nmovetowarptarget", "", kSolSector, start, false},
        {"push " + h + "\npush 77\npush 1\nmovetowarptarget", "", kSolSector, start, false},
        {"push " + h + "\npush -1\npush 1\nmovetowarptarget", "", kSolSector, start, false},
        {"push " + h + "\npush 1.0\npush 1\nmovetowarptarget",
         "Invalid arg 2 given to setwarptarget", kSolSector, start, false},
        {"push " + h + "\npush 1\npush \"p\"\nmovetowarptarget",
         "Invalid arg 3 given to setwarptarget", kSolSector, start, false},
        {"push \"s\"\npush 1\npush 1\nmovetowarptarget", "Invalid arg 1 given to setwarptarget",
         kSolSector, start, false},
    };
    for (const Place& c : cases) {
        // Both the ship and the beacon go back to Sol and to their starts before each case,
        // because a successful case leaves them elsewhere. Without this, a case expecting no
        // movement would compare with the result of the one before it.
        ship->location = GalaxyLocation{{0, 0, 0}, {1, 2, 3}, {4, 5, 6}};
        shipSetPosition(ship, start.x, start.y, start.z);
        objmgrSetLocation(beacon, kSolSector, kSolSystem);
        objectSetPosition(beacon->object, beaconStart.x, beaconStart.y, beaconStart.z);
        EXPECT_EQ(errorOf(c.body), c.error) << c.body;
        const GalaxyLocation& at = c.movesBeacon ? beacon->location : ship->location;
        const Point3D& position = c.movesBeacon ? beacon->object->position : ship->object->position;
        // The first sector number is the one that tells the systems apart, 1 for Sol and 2 for
        // Vega; the second is 2 in both.
        EXPECT_EQ(at.sector[0], c.sector[0]) << c.body;
        EXPECT_EQ(at.sector[1], c.sector[1]) << c.body;
        // Exact comparison of floats is intended: a placed ship must get the body's coordinates
        // themselves, with nothing added.
        EXPECT_EQ(position.x, c.position.x) << c.body;
        EXPECT_EQ(position.y, c.position.y) << c.body;
        EXPECT_EQ(position.z, c.position.z) << c.body;
        if (!c.movesBeacon) {
            EXPECT_EQ(beacon->location.sector[0], kSolSector[0]) << c.body;
            EXPECT_EQ(beacon->object->position.x, beaconStart.x) << c.body;
        }
    }
    // The bodies themselves were placed nowhere and given no velocity.
    EXPECT_EQ(planet("Terra")->object->position.x, terra.x);
    // Placing something at a body could as easily write to the body, so its velocity is checked
    // along with its position.
    EXPECT_EQ(planet("Terra")->object->worldVelocity.x, 0.0f);
}

// Covers the three ways to set a warp destination and the operations that read one back. The
// setters take a handle that names no ship as a quiet no-op with a debug line, while
// getWarpTargetPlanet makes it an error.
TEST_F(IntspaceopsTest, WarpDestinationsByNameReferenceAndLocation) {
    ShipRecord* ship = makeShip("Valiant");
    const std::string h = literal(interpretGetShipHandle(ship));
    const std::string stale = literal(staleShipHandle());
    const std::string sun = literal(objectHandle(spaceGetSun()));
    const std::string beyond = literal(kTagShip | 99);
    // Stored with planet 3 while the scripts ask for planet 2, so reading back 2 proves that the
    // argument replaces the stored planet.
    const std::string vega = std::to_string(
        intspaceopsAddWarpReference(WarpDestination{{0, 0, 0}, {2, 2, 2}, {7, 7, 7}, 3}));
    // Starts with a newline so that it can be appended to a body. It then traces the planet of the
    // ship's destination, with -1 meaning that there is none.
    const std::string query = "\npush " + h + "\ngetWarpTargetPlanet";
    // Bodies ending in "push 5" have nothing else to trace: seeing i:5 shows that the script went
    // on past the operation after a handle that names no ship.
    const Case cases[] = {
        // A ship without a destination has planet -1 and no warp name.
        {"push " + h + "\ngetWarpTargetPlanet", "i:-1"},
        {"push " + h + "\nshipgetwarpname", "i:0"},
        {"push " + h + "\npush \"Vega\"\npush 1\nsetWarpName" + query, "i:1"},
        {"push " + h + "\npush \"Vega\"\npush 1\nsetWarpName\npush " + h + "\nshipgetwarpname",
         "h:Vega"},
        // An unknown system clears the destination.
        {"push " + h + "\npush \"Nowhere\"\npush 1\nsetWarpName" + query, "i:-1"},
        {"push " + h + "\npush \"Vega\"\npush 1.0\nsetWarpName",
         "error: Invalid arg 3 given to setWarpName"},
        {"push " + h + "\npush 2\npush 1\nsetWarpName",
         "error: Invalid arg 2 given to setWarpName"},
        {"push 1.0\npush \"Vega\"\npush 1\nsetWarpName",
         "error: Invalid arg 1 given to setWarpName"},
        {"push " + sun + "\npush \"Vega\"\npush 1\nsetWarpName\npush 5", "i:5"},
        // The referenced destination with the given planet.
        {"push " + h + "\npush " + vega + "\npush 2\nsetwarptarget" + query, "i:2"},
        {"push " + h + "\npush 0\npush 2\nsetwarptarget" + query, "i:-1"},
        {"push " + h + "\npush 99\npush 2\nsetwarptarget" + query, "i:-1"},
        {"push " + h + "\npush \"1\"\npush 2\nsetwarptarget",
         "error: Invalid arg 2 given to setwarptarget"},
        {"push " + stale + "\npush " + vega + "\npush 2\nsetwarptarget\npush 5", "i:5"},
        {"push " + h +
             "\npush 0\npush 0\npush 0\npush 1\npush 2\npush 3\npush 4\npush 5\npush 6"
             "\npush 0\nsetwarpqss\npush " +
             h + "\nshipgetwarpname",
         "h:Sol"},
        {"push " + h +
             "\npush 0\npush 0\npush 0\npush 1\npush 2\npush 3\npush 4\npush 5\npush 6"
             "\npush 0.0\nsetwarpqss",
         "error: Invalid planet given to getWarpQSSName"},
        {"push " + beyond +
             "\npush 0\npush 0\npush 0\npush 1\npush 2\npush 3\npush 4\npush 5"
             "\npush 6\npush 0\nsetwarpqss\npush 5",
         "i:5"},
        {"push " + vega + "\ngetWarpTargetName", "h:Vega"},
        {"push 0\ngetWarpTargetName", "i:0"},
        {"push 12345678\ngetWarpTargetName", "i:0"},
        {"push \"r\"\ngetWarpTargetName", "error: Invalid arg 1 to getWarpTargetName"},
        {"push " + stale + "\nshipgetwarpname", "i:0"},
        {"push 1.0\nshipgetwarpname", "error: Invalid arg 1 given to shipgetwarpname"},
        {"push " + sun + "\ngetWarpTargetPlanet",
         "error: Invalid Ship passed to getwarptargetplanet"},
        {"push " + beyond + "\ngetWarpTargetPlanet",
         "error: Invalid Ship passed to getwarptargetplanet"},
        {"push 1.0\ngetWarpTargetPlanet", "error: Invalid arg 1 given to getWarpTargetPlanet"},
    };
    for (const Case& c : cases) {
        // Clears the destination before each case. Otherwise the cases that expect -1 could read
        // what an earlier one had set.
        warpSetDestination(ship, nullptr, nullptr, 0);
        EXPECT_EQ(traced(c.body), c.result) << c.body;
    }
    // These lines come from the cases with the sun, a stale handle and an out-of-table handle,
    // none of which failed as scripts.
    EXPECT_TRUE(saw("setwarpname: couldn't find ship\n"));
    EXPECT_TRUE(saw("setwarptarget: couldn't find ship\n"));
    EXPECT_TRUE(saw("setwarpqss: couldn't find ship\n"));
    EXPECT_TRUE(saw("Error invalid ship passed to shipgetwarpname\n"));
    // A destination set by reference lands where the reference says.
    traced("push " + h + "\npush " + vega + "\npush 2\nsetwarptarget\npush 0");
    ASSERT_NE(destination(ship), nullptr);
    // The planet was checked in the table; system 7 and sector 2 show that the rest of the
    // reference reached the ship, since Sol has 4 and 3 in these places.
    EXPECT_EQ(destination(ship)->system[0], 7);
    EXPECT_EQ(destination(ship)->sector[2], 2);
}

// First the refused warps, then a warp by script with a prewarp procedure, then warpnow, and last
// a warp after the program holding the procedure is gone. The order counts, because the procedure
// set by the second step is still registered until the last.
TEST_F(IntspaceopsTest, WarpTakesFourValuesAndItsProceduresAreHeldByProgramHandle) {
    ShipRecord* ship = makeShip("Valiant");
    const std::string h = literal(interpretGetShipHandle(ship));
    const std::string sun = literal(objectHandle(spaceGetSun()));
    // A fourth value that is not a string is reported as arg 3. The three-value warpnow uses the
    // same texts as warp, so the message alone does not tell which of them failed.
    const Case errors[] = {
        {"push " + h + "\npush \"Vega\"\npush 1\npush 2\nwarp", "error: Invalid arg 3 to warp"},
        {"push " + h + "\npush 3\npush 1\npush \"x\"\nwarp", "error: Invalid arg 2 to warp"},
        {"push \"s\"\npush \"Vega\"\npush 1\npush \"x\"\nwarp", "error: Invalid arg 1 to warp"},
        {"push " + h + "\npush \"Nowhere\"\npush 1\npush \"x\"\nwarp",
         "error: Invalid system name passed to warp."},
        {"push " + sun + "\npush \"Vega\"\npush 1\npush \"x\"\nwarp",
         "error: Invalid ship handle passed to warp."},
        {"push " + h + "\npush \"Vega\"\npush \"1\"\nwarpnow", "error: Invalid arg 3 to warp"},
        {"push " + h + "\npush 0\npush 1\nwarpnow", "error: Invalid arg 2 to warp"},
        {"push 0\npush \"Vega\"\npush 1\nwarpnow", "error: Invalid ship handle passed to warp."},
        {"push \"p\"\nsetwarpsuccess", "error: Invalid arg 1 to setwarpsuccess"},
        {"push 1.0\nprewarp", "error: Invalid arg 1 to prewarp"},
        {"push \"p\"\nsetwarpcomplete", "error: Invalid arg 1 to setwarpcomplete"},
    };
    for (const Case& c : errors) {
        EXPECT_EQ(traced(c.body), c.result) << c.body;
        // A refused warp must leave no trace on the ship. Nothing is reset between the cases, so
        // if one did set a destination, the cases after it would fail here too.
        EXPECT_EQ(ship->warpDestination, nullptr) << c.body;
        EXPECT_FALSE(ship->flags & kShipWarpingOut) << c.body;
    }

    // With a string fourth value the ship warps to the planet of Vega; the
    // prewarp procedure is asked first.
    ScriptProgram* p = start(R"(
.proc ask(ship)
    push "asked"
    trace
    ret 1
.end
.main
    push ask
    prewarp
    push )" + h + R"(
    push "Vega"
    push 1
    push "unused"
    warp
)" + ".end\n");
    ASSERT_FALSE(p->flags & kProgFailed) << debugText();
    // The procedure ran exactly once. It returned 1 and the warp went ahead, as the destination
    // and flag below show.
    EXPECT_EQ(traces(), std::vector<std::string>{"s:asked"});
    ASSERT_NE(destination(ship), nullptr);
    EXPECT_EQ(destination(ship)->planet, 1);
    EXPECT_EQ(destination(ship)->system[0], 7);
    EXPECT_TRUE(ship->flags & kShipWarpingOut);

    // warpnow starts the warp-out at once.
    ShipRecord* other = makeShip("Swift");
    // Sol is the system the ship is already in, and warping to another planet there is accepted.
    EXPECT_EQ(errorOf("push " + literal(interpretGetShipHandle(other)) +
                      "\npush \"Sol\"\npush 2\nwarpnow"),
              "");
    // Its agent flies the warp-out plan.
    const auto* agent = static_cast<const RShipIA*>(other->ai);
    // Both pointers are asserted before the plan's name is read, so a missing agent or plan fails
    // the test and does not crash it.
    ASSERT_NE(agent, nullptr);
    ASSERT_NE(agent->Planner()->CurrentPlan(), nullptr);
    EXPECT_STREQ(agent->Planner()->CurrentPlan()->Name(), "WarpOutPlan");
    EXPECT_EQ(destination(other)->planet, 2);

    // Once the program that set the prewarp procedure is gone, its handle
    // names nothing: the warp is no longer asked about, and nothing is
    // called through a freed program.
    interpretRemoveProgram(p);
    interpretUpdate();
    // The earlier warp left "asked" in the traces. Clearing them here means that an empty list
    // after the next warp can only say the procedure was not called.
    traces().clear();
    ShipRecord* third = makeShip("Third");
    // Engages the warp directly, without a script, so no other program takes part and the one
    // thing that could trace is the removed procedure.
    warpEngageTo(third, kVegaSector, kVegaSystem, 0);
    EXPECT_TRUE(traces().empty());
    EXPECT_TRUE(third->flags & kShipWarpingOut);
}

TEST_F(IntspaceopsTest, ArrivalPoints) {
    ShipRecord* ship = makeShip("Valiant");
    const std::string h = literal(interpretGetShipHandle(ship));
    // With the ship at (1, 2, 3) these coordinates give the sums below: offset 1 on x is 100 + 1 =
    // 101; halfway on x from ship to beacon is 1 + 0.5 x 99 = 50.5; a quarter of the way back on z
    // is -50 + 0.25 x 53 = -36.75. A float holds all of them exactly, so the traced text has no
    // rounding in it.
    SpaceObject* beacon = objmgrCreate("beacon", 100.0f, 0.0f, -50.0f);
    const std::string b = literal(objectHandle(beacon));
    const std::string stale = literal(staleShipHandle());
    const std::string beyond = literal(kTagShip | 99);
    // Appended to a body that sets the arrival point, to trace one axis of it: 0 is x, 1 is y and
    // 2 is z.
    auto at = [&](int axis) {
        return "\npush " + h + "\npush " + std::to_string(axis) + "\nshipGetWarpPos";
    };
    // The shipGetWarpPos messages number the arguments from the last one pushed, so the axis is
    // arg 1 and the ship arg 2. An axis outside 0 to 2 is an error of its own, not a value of 0.
    const Case cases[] = {
        {"push " + h + "\npush 0\nshipGetWarpPos", "f:0"},
        {"push " + h + "\npush 10\npush 20.5\npush -30\nsetwarpposition" + at(1), "f:20.5"},
        {"push " + h + "\npush 10\npush 20.5\npush -30\nsetwarpposition" + at(2), "f:-30"},
        {"push " + h + "\npush 10\npush \"y\"\npush -30\nsetwarpposition",
         "error: Invalid type given to moveobject"},
        {"push 1.0\npush 10\npush 20\npush 30\nsetwarpposition",
         "error: Invalid object type given to moveobject"},
        {"push " + b + "\npush 10\npush 20\npush 30\nsetwarpposition",
         "error: setwarpposition: Couldn't find ship\n"},
        {"push " + stale + "\npush 10\npush 20\npush 30\nsetwarpposition",
         "error: setwarpposition: Couldn't find ship\n"},
        // The reference's position plus the offset; a ship is a reference too.
        {"push " + h + "\npush " + b + "\npush 1\npush 2\npush 3\nsetWarpPositionOffset" + at(0),
         "f:101"},
        {"push " + h + "\npush " + h + "\npush 1\npush 2\npush 3\nsetWarpPositionOffset" + at(2),
         "f:6"},
        {"push " + h + "\npush " + b + "\npush 1\npush 2\npush \"z\"\nsetWarpPositionOffset",
         "error: Invalid type given to setWarpPositionOffset"},
        {"push " + h + "\npush 1.0\npush 1\npush 2\npush 3\nsetWarpPositionOffset",
         "error: Invalid object type given to setWarpPositionOffset"},
        {"push \"s\"\npush " + b + "\npush 1\npush 2\npush 3\nsetWarpPositionOffset",
         "error: Invalid ship/object type given to setWarpPositionOffset"},
        {"push " + h + "\npush " + beyond + "\npush 1\npush 2\npush 3\nsetWarpPositionOffset",
         "error: Error moving object in setWarpPositionOffset"},
        {"push " + b + "\npush " + b + "\npush 1\npush 2\npush 3\nsetWarpPositionOffset",
         "error: Error moving object in setWarpPositionOffset"},
        // first + fraction x (second - first).
        {"push " + h + "\npush " + h + "\npush " + b + "\npush 0.5\nsetwarppositionbetween" + at(0),
         "f:50.5"},
        {"push " + h + "\npush " + b + "\npush " + h + "\npush 0.25\nsetwarppositionbetween" +
             at(2),
         "f:-36.75"},
        {"push " + h + "\npush " + h + "\npush " + b + "\npush \"f\"\nsetwarppositionbetween",
         "error: Invalid type given to moveBetween"},
        {"push " + h + "\npush 1.0\npush " + b + "\npush 1\nsetwarppositionbetween",
         "error: Invalid obj1 type given to moveBetween"},
        {"push " + h + "\npush " + b + "\npush \"b\"\npush 1\nsetwarppositionbetween",
         "error: Invalid obj1 type given to moveBetween"},
        {"push 2.0\npush " + b + "\npush " + b + "\npush 1\nsetwarppositionbetween",
         "error: Invalid ship/object type given to moveBetween"},
        {"push " + h + "\npush 0\npush " + b + "\npush 1\nsetwarppositionbetween",
         "error: Error moving object in moveBetween"},
        {"push " + stale + "\npush " + h + "\npush " + b + "\npush 1\nsetwarppositionbetween",
         "error: Error moving object in moveBetween"},
        {"push " + h + "\npush " + beyond + "\npush " + b + "\npush 1\nsetwarppositionbetween",
         "error: Error moving object in moveBetween"},
        {"push " + h + "\npush 3\nshipGetWarpPos",
         "error: shipGetWarpPos: axis 3 is not 0, 1 or 2"},
        {"push " + h + "\npush -1\nshipGetWarpPos",
         "error: shipGetWarpPos: axis -1 is not 0, 1 or 2"},
        {"push " + h + "\npush 1.0\nshipGetWarpPos", "error: invalid arg 1 go shipGetWarpPos"},
        {"push 1.0\npush 1\nshipGetWarpPos", "error: invalid arg 2 go shipGetWarpPos"},
        {"push " + b + "\npush 1\nshipGetWarpPos", "error: shipGetWarpPos: Couldn't find ship\n"},
    };
    for (const Case& c : cases) {
        // Puts the arrival point back to the origin, so that the first case reads 0 and no case
        // reads a point set by an earlier one.
        warpSetArrivalPoint(ship, Point3D{0.0f, 0.0f, 0.0f});
        EXPECT_EQ(traced(c.body), c.result) << c.body;
    }
    // The debug lines print handles as signed numbers, the form literal gives, so the two can be
    // joined directly.
    EXPECT_TRUE(saw("couldn't find object " + beyond + "\n"));
    EXPECT_TRUE(saw("couldn't find ship " + b + "\n"));
}

// The success procedure may move the arrival point: the ship then comes
// out of hyperspace behind the new point and flies in to it.
TEST_F(IntspaceopsTest, AnArrivalPointSetByTheSuccessProcedureIsWhereTheShipArrives) {
    ShipRecord* ship = makeShip("Valiant");
    ScriptProgram* p = start(R"(
.proc arrived(ship, planet)
    get ship
    push 1000
    push 2000
    push 3000
    setwarpposition
.end
.main
    push arrived
    setwarpsuccess
.end
)");
    ASSERT_FALSE(p->flags & kProgFailed) << debugText();
    // Arrival calls the success procedure with the ship and the planet, and setwarpposition
    // replaces the arrival point inside that call. The ship has to be placed after the call
    // returns, or it would come out at the old point.
    warpArrive(ship, kZero, kSolSector, kSolSystem, 1);
    // Checked a second time because the procedure runs during warpArrive; the check above covers
    // the main part, which just registered it.
    EXPECT_FALSE(p->flags & kProgFailed) << debugText();
    const Point3D arrival = warpGetArrivalPoint(ship);
    EXPECT_EQ(arrival.x, 1000.0f);
    EXPECT_EQ(arrival.z, 3000.0f);
    EXPECT_EQ(ship->object->position.x, 1000.0f);
    EXPECT_EQ(ship->object->position.y, 2000.0f);
    // The ship comes out 400000 short of the point along z, at 3000 - 400000 = -397000, while x
    // and y already match.
    EXPECT_EQ(ship->object->position.z, 3000.0f - 400000.0f);
}

TEST_F(IntspaceopsTest, TheSystemNameList) {
    // Eight characters longer than what a slot keeps, so adding, asking and removing all have to
    // shorten it in the same way to agree.
    const std::string longName(40, 'A');
    const std::string first32(32, 'A');
    // The cases build on one another and must stay in this order. The list grows to sol, vega and
    // the 32 letters A, then loses sol. Asking with a B as the 33rd character still matches
    // because it is cut off, while 31 letters are a different name.
    const Case cases[] = {
        {"push \"sol\"\nwarpQuerySys", "i:0"},  // no list yet
        {"push \"sol\"\nwarpaddsys\npush \"sol\"\nwarpQuerySys", "i:1"},
        {"push \"Sol\"\nwarpQuerySys", "i:0"},  // the case counts
        {"push \"so\"\nwarpQuerySys", "i:0"},
        {"push \"vega\"\nwarpaddsys\npush \"" + longName + "\"\nwarpaddsys\npush \"" + longName +
             "\"\nwarpQuerySys",
         "i:1"},
        // A long name is its first 32 characters.
        {"push \"" + first32 + "\"\nwarpQuerySys", "i:1"},
        {"push \"" + first32 + "B\"\nwarpQuerySys", "i:1"},
        {"push \"" + std::string(31, 'A') + "\"\nwarpQuerySys", "i:0"},
        {"push \"sol\"\nwarpdelsys\npush \"sol\"\nwarpQuerySys", "i:0"},
        {"push \"vega\"\nwarpQuerySys", "i:1"},
        {"push 1\nwarpaddsys", "error: Invalid arg1 passed to warpaddsys"},
        {"push 1.0\nwarpQuerySys", "error: Invalid arg1 passed to warpQuerySys"},
        {"push 0\nwarpdelsys", "error: Invalid arg1 passed to warpdelsys"},
    };
    for (const Case& c : cases) EXPECT_EQ(traced(c.body), c.result) << c.body;
    EXPECT_TRUE(saw("Syslist doesn't exist: warpquerysys\n"));
    // Removing the first slot moves the later ones down, so the same index shows sol before and
    // vega after.
    EXPECT_TRUE(saw("sysNames[i] before memmove: sol\nsysNames[i] after memmove: vega\n"));
    // The long name and vega remain; the three bodies with arguments of the wrong type changed
    // nothing.
    EXPECT_EQ(intspaceopsSystemNameCount(), 2);

    // Removing the last slot: it shows after the move, having nothing after
    // it; the names passed over are reported. Then the list is gone.
    seen.clear();
    EXPECT_EQ(traced("push \"" + longName + "\"\nwarpdelsys\npush 0"), "i:0");
    // Slot 0 holds vega and is passed over. This message shows the name as the script gave it, all
    // 40 characters, while the slot printed next holds 32.
    EXPECT_TRUE(saw("String " + longName + " not found in: warpdelsys\n"));
    EXPECT_TRUE(saw("sysNames[i] before memmove: " + first32 +
                    "\nsysNames[i] after memmove: " + first32 + "\n"));
    EXPECT_EQ(traced("push \"vega\"\nwarpdelsys\npush 0"), "i:0");
    EXPECT_EQ(intspaceopsSystemNameCount(), 0);
    // With the last name removed there is no list any more, which is a debug message and not a
    // script error.
    EXPECT_EQ(traced("push \"vega\"\nwarpdelsys\npush 0"), "i:0");
    EXPECT_TRUE(saw("Syslist doesn't exist: warpdelsys\n"));
    // Clearing is tried with two names in the list, so that removing just one of them would still
    // leave a count to catch below.
    EXPECT_EQ(traced("push \"a\"\nwarpaddsys\npush \"b\"\nwarpaddsys\nwarpclearsys\npush \"a\"\n"
                     "warpQuerySys"),
              "i:0");
    EXPECT_EQ(intspaceopsSystemNameCount(), 0);
}

TEST_F(IntspaceopsTest, SpaceColourSetsFogThroughTheInverseColourMap) {
    // Each component is scaled to 0-31 and the map index is red x 1024 + green x 32 + blue. Entry
    // 0 gets a value other than 0 so that the black case can tell "no fog" from a lookup that
    // happens to give 0.
    color_inverse_map[0] = 9;  // a colour of all zeros would still be fog
    color_inverse_map[31 * 1024] = 200;
    color_inverse_map[15 * 1024 + 31 * 32 + 0] = 120;
    color_inverse_map[31 * 32 + 31] = 77;
    struct Fog {
        std::string body;
        std::string error;
        int fog;
    };
    // Traced through the index: 0.5 x 31 = 15.5 truncates to 15, so the second case reads 15 x
    // 1024 + 31 x 32 = 16352, which holds 120. In the case outside 0-1, -3 becomes 0 while 2 and
    // 40 become 31, giving 31 x 32 + 31 = 1023, which holds 77.
    const Fog cases[] = {
        {"push 1\npush 0\npush 0\nspacesetcolor", "", 200},
        {"push 0.5\npush 1.0\npush 0\nspacesetcolor", "", 120},
        // 0.02 x 31 truncates to 0: no fog.
        {"push 0\npush 0\npush 0.02\nspacesetcolor", "", 0},
        // Components outside 0-1 stay inside the map.
        {"push -3.0\npush 2.0\npush 40\nspacesetcolor", "", 77},
        {"push 0\npush \"g\"\npush 0\nspacesetcolor", "Invalid type given to spacesetcolor", 55},
    };
    for (const Fog& c : cases) {
        // 55 is in none of the map entries set above, so a case that ends with it shows that the
        // fog was left alone, and a case that ends with 0 shows that it was really switched off.
        spaceSetFog(55);
        EXPECT_EQ(errorOf(c.body), c.error) << c.body;
        EXPECT_EQ(spaceGetFog(), c.fog) << c.body;
    }
}

}  // namespace

}  // namespace scriptopstest
