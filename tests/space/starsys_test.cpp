/*
 * Tests how star system files become a catalogue and lists of bodies, and how bodies are placed on
 * their orbits. A test describes a system in text, writeSys turns it into the binary form in the
 * temporary directory, and the space world then reads it by file name or by location. Reading
 * bodies hands over records that the test gives back with spaceFreePlanetRecords. The location
 * hash and the packing of body kinds are checked against numbers worked out here.
 */
#include "space/world/starsys.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "krx/core/random.h"
#include "space/world/galaxy.h"
#include "space/world/gameclock.h"
#include "space/world/objdef.h"
#include "space/world/objframe.h"
#include "space/world/objmgr.h"
#include "space_fixture.h"
#include "sys/sys_writer.h"

namespace {

using spacetest::SpaceTest;

class StarsysTest : public SpaceTest {
protected:
    // A description that does not parse fails the test, and no file is written; the assertion
    // leaves this helper, not its caller.
    void writeSys(const std::string& file, const std::string& description) {
        systool::System system;
        std::string error;
        ASSERT_TRUE(systool::parseSystem(description, &system, &error)) << error;
        dir.write(file, systool::writeSystem(system));
    }
    void SetUp() override {
        SpaceTest::SetUp();
        // The names Star and World are what the descriptions below use to pick a model for a body.
        writeObject("sunmodel", "Name: Star\nType: sun\nanimation: default:s.lws\n");
        writeObject("planetmodel", "Name: World\nType: planet\nanimation: default:p.lws\n");
    }
};

// Names match in any case, so SOL takes over entry 0 from Sol, with sector 7 for 1 and star kind
// 99 for 1027. Vega stays at index 1 and the count is 2, not 3.
TEST_F(StarsysTest, ADuplicateNameReplacesItsEntryInPlace) {
    writeSys("systems/a.sys", "name Sol\nlocation 0 0 0 1 2 3 4 5 6\nsun 0 0 0 1027 Star Sol\n");
    writeSys("systems/b.sys", "name Vega\nlocation 0 0 0 2 2 2 2 2 2\n");
    writeSys("systems/c.sys", "name SOL\nlocation 0 0 0 7 7 7 7 7 7\nsun 0 0 0 99 Star Sol\n");
    spaceInstallSystems();
    ASSERT_EQ(spaceGetCatalogueCount(), 2);
    const StarSystemEntry* sol = spaceGetCatalogueEntry(0);
    EXPECT_STREQ(sol->name, "SOL");
    EXPECT_EQ(sol->sector[0], 7);
    EXPECT_EQ(sol->starKind, 99u);
    EXPECT_EQ(spaceGetCatalogueEntry(1)->starKind, 0xFFFFFFFFu) << "no SUN chunk";
    // The log names the files' systems as they are read, so the replaced Sol is still listed.
    EXPECT_TRUE(logHas("Installing systems:  Sol Vega SOL\n ... Done\n"));
}

// Sector and system numbers are reduced to 0-15: the file's 17 is found as 1 and its 31 as 15. The
// quadrant counts in the search by location.
TEST_F(StarsysTest, AQuadrantOtherThanZeroIsFoundOnlyThere) {
    writeSys("systems/far.sys", "name Far\nlocation 1 0 0 17 2 3 4 5 31\n");
    spaceInstallSystems();
    const i32 q0[3] = {0, 0, 0}, q1[3] = {1, 0, 0};
    const i32 s[3] = {1, 2, 3}, y[3] = {4, 5, 15};
    EXPECT_EQ(spaceFindEntry(q0, s, y), nullptr);
    ASSERT_NE(spaceFindEntry(q1, s, y), nullptr);
    EXPECT_STREQ(spaceFindEntry(q1, s, y)->name, "Far");
    i32 fq[3], fs[3], fy[3];
    // The search by name ignores case, and it reports quadrant 0 although the file says 1.
    ASSERT_EQ(spaceFindSystem("far", fq, fs, fy), 1);
    EXPECT_EQ(fq[0], 0) << "quadrant zero";
    EXPECT_EQ(fs[0], 1);
    EXPECT_EQ(fy[2], 15);
}

// Alpha alone is counted: the junk file ends the installation, so the valid c.sys after it adds no
// entry. The entry for Alpha also shows that a name without a location is enough.
TEST_F(StarsysTest, AnInvalidFileStopsTheLaterOnes) {
    writeSys("systems/a.sys", "name Alpha\n");
    dir.write("systems/b.sys", std::string("JUNKJUNKJUNK"));
    writeSys("systems/c.sys", "name Gamma\n");
    spaceInstallSystems();
    EXPECT_EQ(spaceGetCatalogueCount(), 1);
    EXPECT_TRUE(logHas("Invalid iff file b.sys"));
}

TEST_F(StarsysTest, BodiesAreReorderedWithTheirParents) {
    // The object catalogue is scanned first because the records take their model directories from
    // it.
    objmgrScanObjects();
    writeSys("systems/s.sys",
             "name S\nsun 0 0 0 1027 Star Sun\nplan 1 0 0 2056 World P1 10 8 0 0 0 100\n"
             "belt 2 0 0 0 World Belt 20 16 0 0 0 200\nmoon 3 0 0 1792 World M 5 4 0 0 0 50\n"
             "plan 4 0 0 2056 World P2 30 24 0 0 0 300\n");
    PlanetRecord* records = nullptr;
    int count = 0;
    spaceReadSystemFile("s.sys", &records, &count);
    ASSERT_EQ(count, 5);
    // Read in the order sun, P1, belt, moon, P2, the bodies come back as sun, P1, P2, moon, belt.
    // The belt moves from index 2 to 4, so the moon's parent must change from 2 to 4 with it.
    const u32 types[5] = {4, 1, 1, 3, 6};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(records[i].type, types[i]) << i;
    EXPECT_STREQ(records[2].name, "P2");
    EXPECT_EQ(records[3].parent, 4) << "the moon still orbits the belt";
    EXPECT_EQ(records[1].parent, 0);
    EXPECT_STREQ(records[1].directory, "planetmodel");
    EXPECT_EQ(records[4].directory, nullptr) << "belts have no model";
    EXPECT_EQ(records[4].period, 200.0f);
    spaceFreePlanetRecords(records, count);
}

TEST_F(StarsysTest, DamagedFilesAreRefusedWithoutReadingOutside) {
    systool::System system;
    std::string error;
    ASSERT_TRUE(systool::parseSystem(
        "name Damaged\nsun 0 0 0 1 Star S\nplan 1 2 3 4 World P 1 1 0 0 0 1\n", &system, &error));
    // An intact file with a sun and a planet; each case below is a copy with one kind of damage.
    const std::vector<u8> good = systool::writeSystem(system);
    struct Case {
        const char* what;
        std::vector<u8> bytes;
    };
    std::vector<Case> cases;
    // Cuts fall inside the form header, inside the first chunk's header, further in, and three
    // bytes before the end.
    for (size_t cut : {size_t(4), size_t(13), size_t(30), good.size() - 3}) {
        cases.push_back(
            {"cut short", std::vector<u8>(good.begin(), good.begin() + static_cast<long>(cut))});
    }
    std::vector<u8> hugeChunk = good;
    // Sizes are stored high byte first, so this one claims at least 0x7F000000 bytes.
    hugeChunk[16] = 0x7F;  // the NAME chunk's size
    cases.push_back({"a chunk larger than the file", hugeChunk});
    std::vector<u8> hugeString = good;
    hugeString[20] = 0xFF;  // the NAME string's length
    cases.push_back({"a string longer than the file", hugeString});
    std::vector<u8> hugeForm = good;
    hugeForm[4] = 0xFF;
    cases.push_back({"a form larger than the file", hugeForm});
    for (const Case& c : cases) {
        dir.write("systems/d.sys", c.bytes);
        PlanetRecord* records = nullptr;
        int count = 0;
        spaceReadSystemFile("d.sys", &records, &count);
        // Bodies read before the damage may be kept, but there can be no more than the two the
        // intact file holds.
        EXPECT_LE(count, 2) << c.what;
        spaceFreePlanetRecords(records, count);
        // The same bytes also go through the installation, which reads the files by another route
        // than spaceReadSystemFile.
        spaceInstallSystems();
        EXPECT_LE(spaceGetCatalogueCount(), 1) << c.what;
        spaceExit();
    }
}

TEST_F(StarsysTest, ASystemFileWithALongNameIsReadFromItsWholeName) {
    // The file name has 31 characters. Bodies are asked for by location, so the name must have
    // survived whole in the catalogue for the file to be opened again.
    writeSys("systems/the_outer_reaches_of_kessra.sys",
             "name Outer\nlocation 0 0 0 3 3 3 4 4 4\nsun 0 0 0 1027 Star Sol\n"
             "plan 100 0 0 0 World Far 5000 5000 0 0 0 1000\n");
    objmgrScanObjects();
    spaceInstallSystems();
    const i32 q[3] = {0, 0, 0}, s[3] = {3, 3, 3}, y[3] = {4, 4, 4};
    PlanetRecord* r = nullptr;
    int n = 0;
    spaceGetSystemPlanets(q, s, y, &r, &n);
    // The sun counts as a body too, next to the one planet.
    EXPECT_EQ(n, 2);
    spaceFreePlanetRecords(r, n);
}

TEST_F(StarsysTest, TheLocationHashFollowsItsTable) {
    spaceInstallSystems();
    // Seeding with 0 after the installation lets the test draw a table of its own; the hashes
    // agree if the world's table came from the same draws.
    randomSeed(0);
    u32 T[16];
    for (u32& t : T) {
        // Each entry is the mean of five draws, rounded down, so the 16 entries use 80 draws in
        // order.
        u32 sum = 0;
        for (int i = 0; i < 5; ++i) sum += static_cast<u32>(randomNext());
        t = sum / 5;
    }
    const i32 q[3] = {1, 2, 3}, s[3] = {4, 5, 6}, y[3] = {7, 8, 9};
    // The components 1 to 9 pick T[1] to T[9] once each. T[7] and T[5] weigh 2, T[8] and T[4]
    // weigh 8, the rest 1, so swapped components would show.
    const u32 expected = T[3] + 2 * (T[7] + T[5] + 4 * (T[8] + T[4])) + T[9] + T[6] + T[2] + T[1];
    EXPECT_EQ(spaceLocationHash(q, s, y), expected);
    // 17, 18 and 19 masked with 15 are 1, 2 and 3 again.
    const i32 q16[3] = {17, 18, 19};
    EXPECT_EQ(spaceLocationHash(q16, s, y), expected) << "components masked to 0-15";
}

TEST_F(StarsysTest, ABodyWithoutAComputableOrbitStaysAtItsFilePlace) {
    // A period of 0 divides by zero; semi-axes a < b have no focus; a
    // period or a semi-axis may be no number at all. Such a body keeps the
    // place the file gives it instead of taking NaN. Semi-axes of 0 with a
    // period put a body at its centre (a moon at its planet's place at the
    // date); without a period it keeps its file place too.
    systool::System system;
    std::string error;
    ASSERT_TRUE(
        systool::parseSystem("name Odd\nlocation 0 0 0 1 1 1 2 2 2\nsun 0 0 0 1027 Star Sol\n"
                             "plan 100 200 300 0 World Still 5000 4000 0 0 0 0\n"
                             "plan 400 500 600 0 World Flat 3000 4000 0 0 0 864000\n"
                             "plan 10 20 30 0 World NoPeriod 5000 4000 0 0 0 1000\n"
                             "plan 40 50 60 0 World NoAxis 5000 4000 0 0 0 1000\n"
                             "plan 7 8 9 0 World Good 5000 5000 0 0 0 1000\n"
                             "moon 1 2 3 0 World Riding 0 0 0 0 0 500\n"
                             "moon 4 5 6 0 World Resting 0 0 0 0 0 0\n",
                             &system, &error))
        << error;
    // Set after parsing, straight in the system. Bodies count from the sun at 0, so 3 is NoPeriod
    // and 4 is NoAxis.
    system.bodies[3].period = std::nanf("");
    system.bodies[4].a = std::nanf("");
    dir.write("systems/odd.sys", systool::writeSystem(system));
    objmgrScanObjects();
    spaceInstallSystems();
    // Date 250 in Good's period of 1000 is a quarter turn.
    spaceSetChrondel(250);
    const i32 q[3] = {0, 0, 0}, s[3] = {1, 1, 1}, y[3] = {2, 2, 2};
    PlanetRecord* r = nullptr;
    int n = 0;
    spaceGetSystemPlanets(q, s, y, &r, &n);
    ASSERT_EQ(n, 8);
    constexpr int kGood = 5;
    struct Case {
        int body;
        Point3D place;
        bool orbit;  // false: the debug line names it
    };
    // Filled in after the records are read, because body 6, the moon Riding with axes of 0, is
    // expected exactly where its planet Good was placed.
    const Case cases[] = {
        {1, {100, 200, 300}, false}, {2, {400, 500, 600}, false},  {3, {10, 20, 30}, false},
        {4, {40, 50, 60}, false},    {6, r[kGood].position, true}, {7, {4, 5, 6}, false},
    };
    for (const Case& c : cases) {
        // Exact comparison is right here: these places are small whole numbers carried over, not
        // results of a calculation.
        EXPECT_EQ(r[c.body].position.x, c.place.x) << c.body;
        EXPECT_EQ(r[c.body].position.y, c.place.y) << c.body;
        EXPECT_EQ(r[c.body].position.z, c.place.z) << c.body;
        // The line is expected for the bodies without an orbit and must be absent for Riding. The
        // line break in the text keeps body 1 from matching a longer number.
        EXPECT_EQ(
            logHas("spaceGetSystemPlanets: no orbit for body " + std::to_string(c.body) + "\n"),
            !c.orbit)
            << c.body;
    }
    // A good orbit is still computed: a quarter turn of a circle.
    EXPECT_NEAR(std::fabs(r[kGood].position.x) + std::fabs(r[kGood].position.y) +
                    std::fabs(r[kGood].position.z),
                5000.0f, 1.0f);
    spaceFreePlanetRecords(r, n);
    // Built and ticked, the bodies stay finite.
    objmgrInit();
    spaceSetLocation(q, s, y);
    // A later date than the one the bodies were placed at, so the update has to move them.
    spaceSetChrondel(500);
    objmgrUpdateAll();
    int bodies = 0;
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o)) {
        // Entries without a model have no position to check and are not counted.
        if (!o->object) continue;
        ++bodies;
        EXPECT_TRUE(std::isfinite(o->object->position.x) && std::isfinite(o->object->position.y) &&
                    std::isfinite(o->object->position.z))
            << o->name;
    }
    EXPECT_EQ(bodies, 8);
    spaceForgetLocation();
    objmgrDeleteAll();
}

// A kind packs colour, class and variant as colour * 65536 + class * 256 + variant. The suns' 1027
// is thus class 4, variant 3, colour 0.
TEST_F(StarsysTest, ClassesKindsAndNames) {
    EXPECT_EQ(spacePackKind(0x12, 4, 6), 0x120406u);
    u32 colour = 0, bodyClass = 0, variant = 0;
    spaceUnpackKind(0x120406, &colour, &bodyClass, &variant);
    EXPECT_EQ(colour, 0x12u);
    EXPECT_EQ(bodyClass, 4u);
    EXPECT_EQ(variant, 6u);
    EXPECT_STREQ(spaceGetBodyClass(4)->name, "Main Sequence");
    // Class 10 with variant 13 gives a diameter of 13000.
    EXPECT_EQ(spaceClassDiameter(spacePackKind(0, 10, 13)), 13000.0f);
    EXPECT_EQ(spaceClassDensity(spacePackKind(0, 13, 8)), 1.0f);
    // A class number without an entry gives null, which callers must expect.
    EXPECT_EQ(spaceGetBodyClass(15), nullptr);
    spaceInstallSystems();
    // The texture names are asked for after the installation.
    EXPECT_STREQ(spaceGetTextureName(0), "sun1");
    EXPECT_STREQ(spaceGetTextureName(25), "pltxt18");
}

}  // namespace
