/*
 * Checks the galaxy from location arithmetic up to built objects. A location is three triples
 * (quadrant, sector, system), with 16 sectors and 16 systems along each axis. Its hash seeds the
 * random draws that decide whether a star exists and what orbits it, so the tests can search for a
 * star and expect the same bodies each run. Records from spaceGenerateSystem and
 * spaceGetSystemPlanets are freed by the caller, while spaceSetLocation makes live objects, which
 * the tests clear with spaceForgetLocation and then objmgrDeleteAll.
 */
#include "space/world/galaxy.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "krx/core/random.h"
#include "space/world/gameclock.h"
#include "space/world/objdef.h"
#include "space/world/objframe.h"
#include "space/world/objmgr.h"
#include "space/world/starsys.h"
#include "space_fixture.h"
#include "sys/sys_writer.h"

namespace {

using spacetest::SpaceTest;

// The first Main Sequence star of sector (0,0,0): type, parent, class and
// variant, orbit a, centre offset, tilts, period in days (colours are 0
// without colour tables). Planets step out from 50 x the star's radius;
// the Ice Rock (class 8) has no moons, the Medium Gas Giant four.
const char* const kExpectedBodies =
    "4 -1 400 0 0 0.0000 0.0000 0\n"
    "1 0 c0c 1665856 676296 -1.0616 1.2089 1081\n"
    "1 0 c12 1853031 752285 -0.2528 0.2642 615\n"
    "1 0 a0f 2227383 904262 -0.0434 -0.2496 256\n"
    "1 0 c0c 2414558 980251 0.0303 -0.2479 499\n"
    "1 0 808 2976086 1208218 0.1717 -0.1602 650\n"
    "3 3 718 28450 11550 -0.1675 0.1354 1050\n"
    "3 4 716 35562 14438 -0.0752 0.0466 996\n"
    "3 4 708 53344 21656 -0.0981 0.2773 539\n"
    "3 4 714 71125 28875 0.1083 0.2749 152\n"
    "3 4 70b 88906 36094 -0.0706 0.2441 582\n";

class GalaxyTest : public SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        // The object files must exist before objmgrScanObjects runs, because generated bodies take
        // their name and directory from these models: the star found for class 4, for one, expects
        // "pl10".
        for (const char* model : {"pl2", "pl3", "pl5", "pl8", "pl9", "pl10", "pl15", "pl20"})
            writeObject(model, std::string("Name: ") + model + "\nanimation: default:m.lws\n");
        writeObject("crna", "Type: corona\nanimation: default:crna.lws\n");
        objmgrScanObjects();
        spaceInstallSystems();
    }
    // The first location of sector (0,0,0) whose generated star has the class.
    bool findStar(int wanted, i32 system[3]) {
        // Walks the 16 x 16 x 16 systems of the sector with x changing fastest: i = 291 (0x123) is
        // system 3,2,1. The class is in bits 8 to 11 of the kind, so kind 0x400 is class 4. An
        // empty location gives -1, which must be ruled out first, as its bits would read as class
        // 15.
        const i32 q[3] = {0, 0, 0}, s[3] = {0, 0, 0};
        for (int i = 0; i < 4096; ++i) {
            system[0] = i & 15;
            system[1] = (i >> 4) & 15;
            system[2] = i >> 8;
            const i32 kind = spaceGetSystemKind(q, s, system);
            if (kind != -1 && ((kind >> 8) & 15) == wanted) return true;
        }
        return false;
    }
};

TEST_F(GalaxyTest, CarryingAcrossSystemAndSectorBorders) {
    struct Case {
        const char* what;
        i32 delta[3];
        i32 system[3], sector[3], quadrant[3];
        i32 wantSystem[3], wantSector[3], wantQuadrant[3];
    };
    // Each row gives the step, the start as system, sector and quadrant, then the wanted result in
    // the same order. System and sector both wrap within 0 to 15: a step of +1 from system 15 of
    // sector 15 gives 0 and 0, and -1 from 0 of 0 gives 15 and 15. In all four rows the quadrant
    // ends where it began.
    const Case cases[] = {
        {"+x from system 15 of sector 15",
         {1, 0, 0},
         {15, 3, 3},
         {15, 3, 3},
         {0, 0, 0},
         {0, 3, 3},
         {0, 3, 3},
         {0, 0, 0}},
        {"-y from system 0 of sector 0",
         {0, -1, 0},
         {3, 0, 3},
         {3, 0, 3},
         {0, 0, 0},
         {3, 15, 3},
         {3, 15, 3},
         {0, 0, 0}},
        {"+z within the sector",
         {0, 0, 1},
         {3, 3, 4},
         {3, 3, 3},
         {2, 2, 2},
         {3, 3, 5},
         {3, 3, 3},
         {2, 2, 2}},
        {"a quadrant carry steps back towards 0",
         {1, 0, 0},
         {15, 0, 0},
         {15, 0, 0},
         {2, 0, 0},
         {0, 0, 0},
         {0, 0, 0},
         {2, 0, 0}},
    };
    for (const Case& c : cases) {
        i32 system[3], sector[3], quadrant[3];
        for (int i = 0; i < 3; ++i) {
            system[i] = c.system[i];
            sector[i] = c.sector[i];
            quadrant[i] = c.quadrant[i];
        }
        // The location is changed in place, so the loop above works on copies and leaves the table
        // as it was.
        spaceCarryLocation(c.delta, system, sector, quadrant);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(system[i], c.wantSystem[i]) << c.what;
            EXPECT_EQ(sector[i], c.wantSector[i]) << c.what;
            EXPECT_EQ(quadrant[i], c.wantQuadrant[i]) << c.what;
        }
    }
}

TEST_F(GalaxyTest, AStarExistsOnlyForLowBytesZeroAndOne) {
    const i32 q[3] = {0, 0, 0}, s[3] = {5, 6, 7};
    int stars = 0;
    for (int i = 0; i < 256; ++i) {
        const i32 y[3] = {i & 15, i >> 4, 3};
        // Repeats the generator's first draw by hand: seed with the location's hash, then look at
        // the low byte. Two values in 256 give a star, so about two are expected among these 256
        // locations, and the limit of 20 below is generous. The draw is taken before
        // spaceGetSystemKind is called, so reseeding there cannot disturb it.
        randomSeed(spaceLocationHash(q, s, y));
        const bool expected = (randomNext() & 255) <= 1;
        const i32 kind = spaceGetSystemKind(q, s, y);
        EXPECT_EQ(kind != -1, expected) << i;
        if (kind != -1) {
            ++stars;
            EXPECT_LE((kind >> 8) & 15, 6) << "stars are of classes 0-6";
        }
    }
    EXPECT_LT(stars, 20);
}

TEST_F(GalaxyTest, GenerationIsRepeatableAndKeepsItsLimits) {
    i32 system[3];
    ASSERT_TRUE(findStar(4, system)) << "a Main Sequence star in the sector";
    const i32 q[3] = {0, 0, 0}, s[3] = {0, 0, 0};
    PlanetRecord* a = nullptr;
    PlanetRecord* b = nullptr;
    int na = 0, nb = 0;
    // The same location is generated twice into separate arrays. Nothing is reseeded in between,
    // so equal results show that the generator does not depend on where the random sequence stood.
    spaceGenerateSystem(q, s, system, &a, &na);
    spaceGenerateSystem(q, s, system, &b, &nb);
    ASSERT_EQ(na, nb);
    ASSERT_GE(na, 1);
    int planets = 0;
    for (int i = 0; i < na; ++i) {
        EXPECT_EQ(a[i].kind, b[i].kind) << i;
        EXPECT_EQ(a[i].orbitA, b[i].orbitA) << i;
        EXPECT_EQ(a[i].period, b[i].period) << i;
        if (a[i].type == 1) {
            ++planets;
            ASSERT_NE(a[i].name, nullptr) << "named after its class's model";
            EXPECT_STREQ(a[i].name, a[i].directory);
            // The limits hold for the sum, not for orbitA alone: the first planet in the table
            // above has 1665856 + 676296 = 2342152.
            const float r = a[i].orbitA + a[i].centreOffset;
            EXPECT_GE(r, 500000.0f) << i;
            EXPECT_LT(r, 4184304.0f) << i;
            // Periods are stored in units of 1/86400 day, so the limits are 100 and 1100 days.
            EXPECT_GE(a[i].period, 100.0f * 86400.0f);
            EXPECT_LE(a[i].period, 1100.0f * 86400.0f + 1.0f);
        }
        if (a[i].type == 3) {
            // The parent is an index into the same array. A parent of kind 0x808 would be class 8
            // and fail here, while a moon of kind 0x718 passes the next check as class 7.
            const u32 parentClass = (a[a[i].parent].kind >> 8) & 15;
            EXPECT_NE(parentClass, 8u) << "Ice Rock planets have no moons";
            EXPECT_EQ((a[i].kind >> 8) & 15, 7u) << "moons are of class 7";
        }
    }
    EXPECT_LE(planets, 14);
    EXPECT_STREQ(a[0].directory, "pl10");
    spaceFreePlanetRecords(a, na);
    spaceFreePlanetRecords(b, nb);
}

TEST_F(GalaxyTest, OneLocationsBodiesAsATable) {
    // Guards the order of the draws: any extra or missing draw changes this.
    i32 system[3];
    ASSERT_TRUE(findStar(4, system));
    const i32 q[3] = {0, 0, 0}, s[3] = {0, 0, 0};
    PlanetRecord* r = nullptr;
    int n = 0;
    spaceGenerateSystem(q, s, system, &r, &n);
    std::string table;
    for (int i = 0; i < n; ++i) {
        char row[128];
        // Only the low 12 bits of the kind are printed, the class digit and the two variant
        // digits. Orbits and periods are rounded to whole numbers, which hides small float
        // differences but not a changed draw.
        std::snprintf(row, sizeof row, "%u %d %03x %.0f %.0f %.4f %.4f %.0f\n", r[i].type,
                      r[i].parent, r[i].kind & 0xFFF, r[i].orbitA, r[i].centreOffset, r[i].tiltX,
                      r[i].tiltZ, r[i].period / 86400.0f);
        table += row;
    }
    spaceFreePlanetRecords(r, n);
    EXPECT_EQ(table, kExpectedBodies) << table;
}

TEST_F(GalaxyTest, BuildingASystemMakesItsObjectsAndSettingItAgainBuildsNothing) {
    objmgrInit();
    i32 system[3];
    ASSERT_TRUE(findStar(4, system));
    const i32 q[3] = {0, 0, 0}, s[3] = {0, 0, 0};
    spaceSetLocation(q, s, system);
    SpaceObject* sun = spaceGetSun();
    ASSERT_NE(sun, nullptr);
    EXPECT_TRUE(sun->flags & kObjInSystem);
    ASSERT_NE(sun->bodyData, nullptr);
    const int planets = spaceGetPlanetCount();
    int objects = 0;
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o)) ++objects;
    // Setting the same location again builds nothing.
    spaceSetLocation(q, s, system);
    EXPECT_EQ(spaceGetSun(), sun);
    // Moving one system on deletes every object of the old system.
    const i32 delta[3] = {1, 0, 0};
    // Copies keep the found system intact. The order here is system, sector, quadrant, the reverse
    // of spaceSetLocation; a swapped call would still compile.
    i32 y[3] = {system[0], system[1], system[2]}, sector[3] = {0, 0, 0}, quadrant[3] = {0, 0, 0};
    spaceOffsetLocation(delta, y, sector, quadrant);
    // The old sun may already be deleted, so its pointer is only compared and never read.
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o)) EXPECT_NE(o, sun);
    // More objects than star and planets are allowed, since moons are bodies too.
    EXPECT_GE(objects, 1 + planets);
    spaceForgetLocation();
    objmgrDeleteAll();
    EXPECT_EQ(spaceGetSun(), nullptr);
}

TEST_F(GalaxyTest, BodiesHaveTheirPlacesAtTheDateRightAfterStartUp) {
    // Ten minutes after the machine started, the game installed and no
    // script has set the date yet: it is far below 0.
    dev->clock.set(600000);
    spaceInstallSystems();
    ASSERT_LT(spaceGetChrondel(), 0);
    objmgrInit();
    i32 system[3];
    ASSERT_TRUE(findStar(4, system));
    const i32 q[3] = {0, 0, 0}, s[3] = {0, 0, 0};
    auto finite = [](const Point3D& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    };
    // Another system's records, as the stations and warp read them.
    PlanetRecord* r = nullptr;
    int n = 0;
    spaceGetSystemPlanets(q, s, system, &r, &n);
    // Record 0 is the star, so at least two records are needed before r[1] can be read as the
    // first planet.
    ASSERT_GT(n, 1);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(finite(r[i].position)) << "record " << i;
    // Ahead of the date by one period the planets stand where they stand now.
    const Point3D firstPlanet = r[1].position;
    // Date and period share one unit, so adding the period to the date is one full turn. Both the
    // period and the position are copied out before the records are freed. With about 1081 days,
    // or 93.4 million units, the date goes from roughly -86.4 million to above 0, so the check
    // spans both signs.
    const i32 period = static_cast<i32>(r[1].period);
    spaceFreePlanetRecords(r, n);
    spaceSetChrondel(spaceGetChrondel() + period);
    spaceGetSystemPlanets(q, s, system, &r, &n);
    // The tolerance grows with the coordinate, because a float's error does: at 2000000 it is 21
    // units.
    EXPECT_NEAR(r[1].position.x, firstPlanet.x, 1.0f + std::fabs(firstPlanet.x) * 1e-5f);
    EXPECT_NEAR(r[1].position.y, firstPlanet.y, 1.0f + std::fabs(firstPlanet.y) * 1e-5f);
    EXPECT_NEAR(r[1].position.z, firstPlanet.z, 1.0f + std::fabs(firstPlanet.z) * 1e-5f);
    spaceFreePlanetRecords(r, n);
    // The current system's bodies, built and then moved on their orbits.
    spaceInstallSystems();
    // The date set above was past 0; installing again has to bring it back below 0, or the rest
    // would not test a negative date.
    ASSERT_LT(spaceGetChrondel(), 0);
    spaceSetLocation(q, s, system);
    // One second moves the date on by 50, so the update has to place the bodies anew.
    dev->clock.advance(1000);
    objmgrUpdateAll();
    int bodies = 0;
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o)) {
        if (!o->object) continue;
        EXPECT_TRUE(finite(o->object->position)) << o->name;
        ++bodies;
    }
    EXPECT_GT(bodies, 1);
    spaceForgetLocation();
    objmgrDeleteAll();
}

TEST_F(GalaxyTest, OrbitAxesTurnAsTheEngineTurnsVectors) {
    // Turned about X and Z in the sense of the engine's vector rotations
    // (the stations' orbit drawing turns them the same way).
    PlanetRecord r{};
    r.tiltX = 0.5f;
    r.tiltZ = 0.25f;
    struct Case {
        float offset;
        double normal[3], major[3];
    };
    // In the expected values tiltX turns only the normal and tiltZ only the major axis. A negative
    // centre offset flips the normal and leaves the major axis alone.
    const Case cases[] = {
        {100.0f, {0.0, std::sin(0.5), std::cos(0.5)}, {std::cos(0.25), -std::sin(0.25), 0.0}},
        {-100.0f, {0.0, -std::sin(0.5), -std::cos(0.5)}, {std::cos(0.25), -std::sin(0.25), 0.0}},
    };
    for (const Case& c : cases) {
        r.centreOffset = c.offset;
        double normal[3], major[3];
        spaceOrbitAxes(&r, normal, major);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(normal[k], c.normal[k], 1e-6) << c.offset << " normal " << k;
            EXPECT_NEAR(major[k], c.major[k], 1e-6) << c.offset << " major " << k;
        }
    }
}

TEST_F(GalaxyTest, TheGalaxyGridIsReadXOutermost) {
    std::vector<u8> bytes(4096, 0);
    // In the file x counts 256, y 16 and z 1, so sector 3,2,1 is byte 801. The grid in memory runs
    // the other way, with z outermost, which puts the same value at 291 below.
    bytes[256 * 3 + 16 * 2 + 1] = 5;
    dir.write("systems/quadrant.dat", bytes);
    spaceReadQuadrantMap();
    const i32 q[3] = {0, 0, 0}, s[3] = {3, 2, 1};
    EXPECT_EQ(spaceGetSectorValue(q, s), 5);
    EXPECT_EQ(spaceGetGalaxyGrid()[(1 * 16 + 2) * 16 + 3], 5);
    // One byte short and filled with 7: reading 0 afterwards shows that neither the partial data
    // nor the earlier 5 is kept.
    dir.write("systems/quadrant.dat", std::vector<u8>(4095, 7));
    spaceReadQuadrantMap();
    EXPECT_EQ(spaceGetSectorValue(q, s), 0) << "a short file counts as missing";
    EXPECT_TRUE(logHas("too short"));
    EXPECT_EQ(spaceGetSectorColour(9), 0);
}

}  // namespace
