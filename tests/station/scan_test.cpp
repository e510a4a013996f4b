// Scan readouts: range and sensor bands, the names a target shows, the
// heading text, a body's lines, the ship and celestial readouts with their
// red warnings by band and the system formatters, a long translated label
// cut to the line, and the readouts drawn (reference pictures).
#include <cmath>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"
#include "station/scan.h"
#include "station_fixture.h"

namespace stationtest {
namespace {

// Space-object types.
constexpr int kPlanet = 1;
constexpr int kAsteroid = 2;
constexpr int kMoon = 3;
constexpr int kSun = 4;

// A readout as text: "title", then "row: text", with "[r g b]" where the
// colour is set and " *" where the style is reset.
std::vector<std::string> described(const ScanReadout& r) {
    // The title takes entry 0, so readout line i is entry i + 1. The tests below count their
    // offsets from this.
    std::vector<std::string> out{r.title};
    for (int i = 0; i < r.count; ++i) {
        const ScanReadoutLine& l = r.lines[i];
        // The row is printed from the line itself and not from its index, so a gap or a repeated
        // row would show. The "c" marks justification 2, which the red warnings carry.
        std::string line = std::to_string(l.row) + (l.justification == 2 ? "c" : "") + ": ";
        if (l.setColour) {
            char colour[48];
            // %g drops trailing zeros, so the expected texts say "[1 0 0]" and "[1 1 0.355]".
            std::snprintf(colour, sizeof colour, "[%g %g %g] ", l.red, l.green, l.blue);
            line += colour;
        }
        line += l.text;
        if (l.resetStyle) line += " *";
        out.push_back(line);
    }
    return out;
}

// Gives the tests an observer with sensors, plus helpers that put bodies and other ships at a
// chosen distance from it. Tests change the observer freely, since the fixture is built anew for
// each of them.
class ScanTest : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        observer = makeShip("Valiant");
        giveSensors(observer);
    }
    // A body of the type with a body word (its record's first word).
    SpaceObject* body(int type, const char* name, u32 word, float x = 0.0f, float radius = 100.0f) {
        Object3D* o = objectCreate();
        o->position = Point3D{x, 0.0f, 0.0f};
        o->radius = radius;
        // The type here is one of the constants at the top, while the scan functions take a kScan
        // kind with the target. The two are separate sets of values and must not be mixed.
        SpaceObject* object = objmgrAddExternal(o, type);
        objmgrSetName(object, name);
        data.push_back(std::make_unique<PlanetData>());
        data.back()->kind = word;
        // The object is given a bare pointer, and the record stays owned by the data vector.
        // Holding it through unique_ptr keeps its address fixed when the vector grows.
        objmgrSetPlanetData(object, data.back().get());
        return object;
    }
    // A ship at a squared gap of d2 from the observer (both radius 10).
    ShipRecord* shipAt(const char* name, float d2) {
        // The scan's squared gap is the squared distance of the centres less the square of the
        // summed radii, so 20 * 20 = 400 is added before the root. For d2 = 1e6 the ship stands at
        // about 1000.2. Float rounding can leave the gap a hair off d2, so a value exactly on a
        // band's limit is not reliable here.
        return makeShip(name, std::sqrt(d2 + 400.0f), 0.0f, 0.0f);
    }

    ShipRecord* observer = nullptr;
    // Owns the records of all bodies. It is destroyed with the fixture, after TearDown, so the
    // objects' pointers stay valid while the world is taken down.
    std::vector<std::unique_ptr<PlanetData>> data;
};

// The limits are squares of round distances: 2.5e7 is 5000 squared, 3.6e7 is 6000 squared, 1e10 is
// 100000 squared. A limit belongs to the nearer band, and nextafter supplies the very next float
// above it, so a comparison that is off by equality fails. Whatever lies past the last limit,
// infinity included, is band 9.
TEST_F(ScanTest, RangeBandsByStrictExactLimits) {
    struct Case {
        float d2;
        int band;
    } cases[] = {
        {0.0f, 1},
        {2.5e7f, 1},  // exactly the limit: still band 1
        {std::nextafter(2.5e7f, 1e30f), 2},
        {3.6e7f, 2},
        {std::nextafter(3.6e7f, 1e30f), 3},
        {6.4e7f, 3},
        {1e8f, 4},
        {2.25e8f, 5},
        {4e8f, 6},
        {2.5e9f, 7},
        {1e10f, 8},
        {std::nextafter(1e10f, 1e30f), 9},
        {INFINITY, 9},
    };
    for (const Case& c : cases) EXPECT_EQ(scanRangeBand(c.d2), c.band) << c.d2;
}

// The limits shrink with the square of the efficiency, because distances are squared. At 0.5, a
// gap of 8e7 compares like 8e7 / 0.25 = 3.2e8, which lies between 2.25e8 and 4e8: band 6 instead
// of 4. Two bands stand apart from distance: 11 for a ship without enabled sensors, 10 for sensors
// that are off or have no efficiency.
TEST_F(ScanTest, SensorBandsScaleWithTheSensorsEfficiency) {
    ShipRecord* ship = makeShip("Seer");
    struct Case {
        const char* what;
        u32 flags;  // of the sensors; 0xFFFFFFFF: none
        float efficiency;
        float d2;
        int band;
    } cases[] = {
        {"no sensors", 0xFFFFFFFF, 1.0f, 0.0f, 11},
        {"not enabled", kResOn, 1.0f, 0.0f, 11},
        {"off", kResEnabled, 1.0f, 0.0f, 10},
        {"useless", kResEnabled | kResOn, 0.0f, 0.0f, 10},
        {"full: between 6.4e7 and 1e8", kResEnabled | kResOn, 1.0f, 8e7f, 4},
        {"half: the limits quartered", kResEnabled | kResOn, 0.5f, 8e7f, 6},
        {"exactly 2.5e7", kResEnabled | kResOn, 1.0f, 2.5e7f, 1},
        {"beyond 1e10 after scaling", kResEnabled | kResOn, 0.1f, 1.1e8f, 9},
    };
    ShipResource* sensors = giveSensors(ship);
    for (const Case& c : cases) {
        // One resource serves all rows. The row without sensors takes the ship's pointer away, and
        // the next row puts it back.
        ship->sensors = c.flags == 0xFFFFFFFF ? nullptr : sensors;
        sensors->flags = c.flags;
        sensors->health = c.efficiency;
        EXPECT_EQ(scanSensorBand(ship, c.d2), c.band) << c.what;
    }
    EXPECT_EQ(scanSensorBand(nullptr, 0.0f), 11);
}

// Touching or overlapping targets give 0 and not a negative value: 15 * 15 - 20 * 20 is -175. For
// the moon the radii are 10 and 100, so 110 squared is taken off. The target is an untyped pointer
// and the kind says how to read it; an unknown kind or a null target yields 0.
TEST_F(ScanTest, DistancesAreGapsClampedAtZero) {
    ShipRecord* near = makeShip("Near", 15.0f, 0.0f, 0.0f);  // radii 10 + 10 > 15
    ShipRecord* far = makeShip("Far", 120.0f, 0.0f, 0.0f);
    SpaceObject* moon = body(kMoon, "Io", 0, 1000.0f, 100.0f);
    struct Case {
        const char* what;
        const void* target;
        int kind;
        float d2;
    } cases[] = {
        {"touching", near, kScanShip, 0.0f},
        {"apart", far, kScanShip, 120.0f * 120.0f - 400.0f},
        {"a body", moon, kScanMoon, 1000.0f * 1000.0f - 110.0f * 110.0f},
        {"any body kind", moon, kScanAsteroid, 1000.0f * 1000.0f - 110.0f * 110.0f},
        {"another kind", far, 64, 0.0f},
        {"no target", nullptr, kScanShip, 0.0f},
    };
    // Comparing floats exactly works because the expected values are whole numbers that a float
    // holds without rounding.
    for (const Case& c : cases)
        EXPECT_EQ(scanObjectDistance(observer, c.target, c.kind), c.d2) << c.what;
    EXPECT_EQ(scanSensorBand(observer, scanObjectDistance(observer, near, kScanShip)), 1);
}

TEST_F(ScanTest, TheNamesTargetsShow) {
    ShipRecord* stranger = makeShip("Stranger");
    ShipRecord* known = makeShip("Known");
    // This flag lets a ship show its own name at any distance; without it a ship in reach shows
    // its class.
    known->flags |= kShipIdentified;
    SpaceObject* planet = body(kPlanet, "Aveline", 0);
    ShipRecord* blind = makeShip("Blind");
    ShipRecord* dim = makeShip("Dim");
    // Enabled but not switched on, which reads "Sensors down". The ship above has no sensors at
    // all and reads "No sensors".
    giveSensors(dim)->flags = kResEnabled;
    ShipRecord* half = makeShip("Half");
    // Half efficiency leaves a quarter of the squared reach: 1e10 * 0.25 = 2.5e9. That value
    // itself still shows the class, and 2.6e9 does not.
    giveSensors(half, 0.5f);
    struct Case {
        const char* what;
        const ShipRecord* ship;
        const void* target;
        int kind;
        float d2;
        std::string name;
    } cases[] = {
        {"no ship", nullptr, stranger, kScanShip, 0.0f, ""},
        {"no target", observer, nullptr, kScanShip, 0.0f, ""},
        {"no sensors", blind, stranger, kScanShip, 0.0f, "No sensors"},
        {"sensors off", dim, stranger, kScanShip, 0.0f, "Sensors down"},
        {"a body by its name", observer, planet, kScanPlanet, 1e12f, "Aveline"},
        {"a ship always named", observer, known, kScanShip, 1e12f, "Known"},
        {"a ship in reach: its class", observer, stranger, kScanShip, 1e10f, "Stranger class"},
        {"beyond reach", observer, stranger, kScanShip, 1.1e10f, "Unidentified"},
        {"half sensors: a quarter of the reach", half, stranger, kScanShip, 2.6e9f, "Unidentified"},
        {"half sensors within", half, stranger, kScanShip, 2.5e9f, "Stranger class"},
        {"another kind", observer, stranger, 64, 0.0f, "Unknown object"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanGetTargetName(c.ship, c.target, c.kind, c.d2), c.name) << c.what;
}

// The heading is padded to three digits and the mark is not. The mark is the angle whose sine is
// m5: 0.5 gives 30, and -0.5 gives -30, shown as 330. The fraction is dropped before the wrap, so
// -0.001 (about -0.06 degrees) stays 0 and does not become 359. Values beyond 1 or -1 have to be
// clamped, as the arc sine has no result for them.
TEST_F(ScanTest, HeadingTexts) {
    struct Case {
        const char* what;
        float m2, m5, m8;
        std::string text;
    } cases[] = {
        {"ahead", 0.0f, 0.0f, 1.0f, "000-mark-0"},
        {"along x: 270 flips to 90", 1.0f, 0.0f, 0.0f, "090-mark-0"},
        {"behind", 0.0f, 0.0f, -1.0f, "180-mark-0"},
        {"along -x", -1.0f, 0.0f, 0.0f, "270-mark-0"},
        {"climbing", 0.0f, 0.5f, 0.866f, "000-mark-30"},
        {"diving wraps to 330", 0.0f, -0.5f, 0.866f, "000-mark-330"},
        {"a hair below level stays 0", 0.0f, -0.001f, 1.0f, "000-mark-0"},
        {"a drifted matrix beyond 1", 0.0f, 1.0000002f, 0.0f, "090-mark-90"},
        {"and beyond -1", 0.0f, -1.5f, 0.0f, "090-mark-270"},
    };
    ShipRecord* ship = makeShip("Turner");
    for (const Case& c : cases) {
        Matrix3& m = ship->object->orientation;
        // Starts from the identity in every round, so nothing is left from the row before. The
        // three elements set next do not make a true rotation with the rest, so the text must
        // depend on these three alone.
        m = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        m.m[2] = c.m2;
        m.m[5] = c.m5;
        m.m[8] = c.m8;
        EXPECT_EQ(scanHeadingText(ship), c.text) << c.what;
    }
    EXPECT_STREQ(scanHeadingText(nullptr), "");
    Object3D* object = ship->object;
    // A ship without its object has to give an empty text just like a null ship. The object is put
    // back because the ship still belongs to the world that TearDown takes down.
    ship->object = nullptr;
    EXPECT_STREQ(scanHeadingText(ship), "");
    ship->object = object;
}

// The masses agree with a sphere that has the size as its diameter, times a density. For 2000k the
// radius is 1000 and the volume about 4188.79 million; twice that, in millions and cut to a whole
// number, is 8377u. K and G stand for a further thousand and million. Values that no table knows
// leave the label with nothing behind it, so the number of lines stays the same.
TEST_F(ScanTest, BodyLines) {
    // Packs a body word: three fields from bits 24, 20 and 16, the size index from bit 8 and the
    // type in the low byte. Fields must stay below 16, or they run into the one above.
    auto word = [](u32 high, u32 middle, u32 low, u32 size, u32 type) {
        return high << 24 | middle << 20 | low << 16 | size << 8 | type;
    };
    struct Case {
        const char* what;
        int type;
        u32 word;
        float radius;
        std::vector<std::string> lines;
    } cases[] = {
        {"a main-sequence G sun",
         kSun,
         word(0, 0, 0, 4, 6),
         0.0f,
         {"Mass: 70685Gu", "Size: 1500000k", "Class: Main sequence", "Spectrum: G",
          "Surface: 5500K", ""}},
        {"a sun of index 7: string 144 and 30000K",
         kSun,
         word(0, 0, 0, 6, 7),
         0.0f,
         {"Mass: 65449Ku", "Size: 5000k", "Class: White dwarf", "Spectrum: None", "Surface: 30000K",
          ""}},
        {"a sun of an unknown index",
         kSun,
         word(0, 0, 0, 7, 9),
         0.0f,
         {"Mass: 8377u", "Size: 2000k", "Class: ", "Spectrum: ", "Surface: ", ""}},
        {"a planet of class 9: first group",
         kPlanet,
         word(0, 0, 0, 9, 10),
         0.0f,
         {"Mass: 42411u", "Size: 3000k", "Class: Ice world", "Air: Carbon dioxide", "Life: Lichens",
          ""}},
        {"a planet of class 7 counts as the first",
         kPlanet,
         word(0, 0, 0, 7, 8),
         0.0f,
         {"Mass: 8377u", "Size: 2000k", "Class: Ice world", "Air: Thin", "Life: Barren", ""}},
        {"a gas giant moon: second group",
         kMoon,
         word(0, 0, 0, 11, 12),
         0.0f,
         {"Mass: 50265Ku", "Size: 40000k", "Class: Small gas giant", "Air: Ammonia",
          "Life: Microbes", ""}},
        {"a planet without description",
         kPlanet,
         word(0, 0, 0, 5, 30),
         0.0f,
         {"Mass: 4188Gu", "Size: 200000k", "Class: ", "Air: ", "Life: ", ""}},
        {"an asteroid by its radius",
         kAsteroid,
         word(0, 0, 0, 14, 8),
         50.0f,
         {"Mass: 15u", "Size: 100k", "Class: Rock", "Air: None", "Life: None", ""}},
    };
    for (const Case& c : cases) {
        // The radius matters for the asteroid, whose size is twice 50 and not taken from the word.
        // The other rows pass 0 and still get a size, which shows that theirs comes from the size
        // index.
        const char* const* lines = scanBodyLines(body(c.type, "Body", c.word, 0.0f, c.radius));
        // The strings are compared by content. The conversion reads through all kScanBodyLines
        // pointers, so unused lines have to be empty strings and not null.
        EXPECT_EQ(std::vector<std::string>(lines, lines + kScanBodyLines), c.lines) << c.what;
    }
    // The mass of a supergiant passes 32 bits: printed whole.
    const char* const* giant = scanBodyLines(body(kSun, "Giant", word(0, 0, 0, 0, 0)));
    // Thirteen digits, where 32 bits end at ten. The check takes the first six digits and the
    // total length, which leaves the low digits free to differ by rounding.
    const std::string mass = giant[0];
    EXPECT_EQ(mass.rfind("Mass: 654498", 0), 0u) << mass;
    EXPECT_EQ(mass.size(), std::string("Mass: 6544984694978Gu").size()) << mass;
}

// A field of 0 prints no line and the next one moves up, so "Settled" stands in row 6 when it is
// alone. A value beyond its table is different: it prints the line with the text of entry 0,
// "None". These lines appear up to band 5. At 15010 the squared gap is 15010 * 15010 - 100 =
// 225300000, just over the limit of 2.25e8, which makes it band 6.
TEST_F(ScanTest, CelestialReadoutsWithNearRangeLines) {
    auto word = [](u32 high, u32 middle, u32 low) {
        return high << 24 | middle << 20 | low << 16 | 10u << 8 | 9u;
    };
    struct Case {
        const char* what;
        int type;
        u32 word;
        float x;                        // the distance of the body's centre
        std::vector<std::string> tail;  // the lines after the body's five
    } cases[] = {
        {"all three fields",
         kPlanet,
         word(3, 2, 1),
         1000.0f,
         {"6: Resources: Plentiful", "7: Settled: Colony", "8: Minerals: Traces"}},
        {"values past the tables use entry 0",
         kMoon,
         word(5, 9, 5),
         1000.0f,
         {"6: Resources: None", "7: Settled: None", "8: Minerals: None"}},
        {"zero fields print nothing", kPlanet, word(0, 3, 0), 1000.0f, {"6: Settled: Settled"}},
        {"band 6 and beyond: none", kPlanet, word(3, 2, 1), 15010.0f, {}},
        {"a sun: none", kSun, word(3, 2, 1), 1000.0f, {}},
    };
    for (const Case& c : cases) {
        ScanReadout r;
        scanCelestialReadout(observer, body(c.type, "Aveline", c.word, c.x, 0.0f), &r);
        const std::vector<std::string> lines = described(r);
        // Title, range and five body lines come before the part compared below. The ASSERT stops
        // the test here if they are missing, since begin() + 7 would otherwise lie past the end.
        ASSERT_GE(lines.size(), 7u) << c.what;
        EXPECT_EQ(lines[0], "Aveline") << c.what;
        EXPECT_EQ(lines[1].rfind("0: Range: ", 0), 0u) << c.what;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()), c.tail) << c.what;
    }
    // Without its record: a debug line and no near-range lines.
    SpaceObject* bare = body(kPlanet, "Bare", word(3, 2, 1), 1000.0f, 0.0f);
    // Takes the record off the object without freeing it; the fixture still owns it. The readout
    // then ends after the range and the five body lines, six in all.
    objmgrSetPlanetData(bare, nullptr);
    ScanReadout r;
    scanCelestialReadout(observer, bare, &r);
    EXPECT_EQ(r.count, 6);
    EXPECT_NE(wintest::debugLog().find("scan.c:  warning...no user data available for O_PLANET.\n"),
              std::string::npos);
    // Blind sensors: only the red pair.
    observer->sensors->flags = kResEnabled;
    // The same readout is filled again while it holds six lines, so the match below also needs the
    // count to start over.
    scanCelestialReadout(observer, bare, &r);
    EXPECT_EQ(described(r), (std::vector<std::string>{"Sensors down", "0c: [1 0 0] Sensors",
                                                      "1c: [1 0 0] unavailable *"}));
}

// Readings appear as the band falls: range from band 8, speed and heading at 7, mass and size at
// 5, the system's name at 3, its colour and state at 1. Where the list stops short, a centred red
// pair follows in the next two rows. Ranges are the root of the gap without its fraction: the root
// of 4e9 is 63245.55 and shows as 63245.
TEST_F(ScanTest, ShipReadoutsStopAtTheirBand) {
    ShipRecord* target = nullptr;
    ShipResource* shields = nullptr;
    struct Case {
        const char* what;
        float d2;
        std::vector<std::string> lines;
    } cases[] = {
        {"band 9: nothing but the warning",
         2e10f,
         {"Unidentified", "0c: [1 0 0] Sensors", "1c: [1 0 0] unavailable *"}},
        {"band 8: the range",
         4e9f,
         {"Target class", "0: Range: 63245", "1c: [1 0 0] Contact", "2c: [1 0 0] too far *"}},
        {"band 7: speed and heading",
         1e9f,
         {"Target class", "0: Range: 31622", "1: Speed: 13/s", "2: Heading: 000-mark-0",
          "3c: [1 0 0] No reading", "4c: [1 0 0] of the mass *"}},
        {"band 5: mass and size",
         1.5e8f,
         {"Target class", "0: Range: 12247", "1: Speed: 13/s", "2: Heading: 000-mark-0",
          "3: Mass: 75u", "4: Size: 20", "5c: [1 0 0] No reading", "6c: [1 0 0] of the hull *"}},
        {"band 3: the system's name",
         5e7f,
         {"Target class", "0: Range: 7071", "1: Speed: 13/s", "2: Heading: 000-mark-0",
          "3: Mass: 75u", "4: Size: 20", "5: Shields:", "6c: [1 0 0] No reading",
          "7c: [1 0 0] at this range *"}},
        {"band 1: the system in its colour",
         1e6f,
         // The range: the float gap's root, truncated.
         {"Target class", "0: Range: 999", "1: Speed: 13/s", "2: Heading: 000-mark-0",
          "3: Mass: 75u", "4: Size: 20", "5: [0 1 0] Shields:", "6:  Raised",
          "7:  Strength: 100%"}},
    };
    for (const Case& c : cases) {
        // A fresh target for each row, as the gap is set when the ship is made.
        target = shipAt("Target", c.d2);
        // The speed is the length of this vector: the root of 144 + 25 is 13.
        target->object->localVelocity = Point3D{0.0f, 12.0f, 5.0f};
        shields = addResource(target, "Shields", kResEnabled | kResOn);
        ScanReadout r;
        // The systems go in as an array with its count, followed by the index of the one to show.
        // The calls without a system pass null, 0 and -1.
        scanShipReadout(observer, target, &shields, 1, 0, &r);
        EXPECT_EQ(described(r), c.lines) << c.what;
    }
    // The observer itself: its name, no range, the full readout.
    ScanReadout r;
    // Without the range line the others move up a row. That leaves title, speed, heading, mass and
    // size, the five entries that the following tests skip.
    scanShipReadout(observer, observer, nullptr, 0, -1, &r);
    EXPECT_EQ(described(r),
              (std::vector<std::string>{"Valiant", "0: Speed: 0/s", "1: Heading: 000-mark-0",
                                        "2: Mass: 75u", "3: Size: 20"}));
}

// The name picks the wording and the flags pick the state. Without kResEnabled a system is "Not
// installed", or "Breached" for a hull. Enabled but not on reads "Offline", "Off" or "Lowered" in
// blue. For working systems the colour follows the health: 40% is red, 60% yellow and 80% green.
// Impulse shows 100% while no power is asked of it, even at a health of 0.3, whereas warp shows
// its health at level 0 as well.
TEST_F(ScanTest, SystemFormatters) {
    ShipRecord* ship = observer;  // its own readout: band 0
    struct Case {
        const char* what;
        const char* name;
        u32 flags;
        float health;
        i32 level;                       // the requested power (Impulse)
        std::vector<std::string> lines;  // after mass and size
    } cases[] = {
        {"a weapon not installed",
         "Zeltors",
         0,
         1.0f,
         0,
         {"4: [1 0 0] Zeltors:", "5:  Not installed"}},
        {"a weapon off", "photons", kResEnabled, 1.0f, 0, {"4: [0 0 1] photons:", "5:  Offline"}},
        {"warp at 60%",
         "Warp",
         kResEnabled | kResOn,
         0.6f,
         0,
         {"4: [1 1 0.355] Warp:", "5:  On", "6:  Efficiency: 60%"}},
        {"a repair pending",
         "Tractor Beam",
         kResEnabled | kResOn | kResRepairQueued,
         0.4f,
         0,
         {"4: [1 0 0] Tractor Beam:", "5:  On", "6:  Efficiency: 40%", "7:  Under repair"}},
        {"shields lowered",
         "Shields",
         kResEnabled,
         1.0f,
         0,
         {"4: [0 0 1] Shields:", "5:  Lowered"}},
        {"another name: its strength",
         "Probe",
         kResEnabled,
         0.9f,
         0,
         {"4: [0 0 1] Probe:", "5:  Strength: 0%"}},
        {"another name not installed",
         "Probe",
         0,
         0.9f,
         0,
         {"4: [1 0 0] Probe:", "5:  Not installed"}},
        {"impulse at rest counts as whole",
         "Impulse",
         kResEnabled | kResOn,
         0.3f,
         0,
         {"4: [0 1 0] Impulse:", "5:  On", "6:  Efficiency: 100%"}},
        {"impulse asked for power: its health",
         "Impulse",
         kResEnabled | kResOn,
         0.6f,
         50,
         {"4: [1 1 0.355] Impulse:", "5:  On", "6:  Efficiency: 60%"}},
        {"impulse off", "Impulse", kResEnabled, 0.6f, 50, {"4: [0 0 1] Impulse:", "5:  Off"}},
        {"a hull breached", "Hull", 0, 1.0f, 0, {"4: [1 0 0] Hull:", "5:  Breached"}},
        {"a hull without conditions: its own",
         "Hull",
         kResEnabled | kResOn,
         0.8f,
         0,
         {"4: [0 1 0] Hull:", "5:  Integrity: 80%"}},
    };
    for (const Case& c : cases) {
        // The resources pile up on the observer over the rows, several with the same name. The
        // readout is handed just the new one, so the earlier ones do not show.
        ShipResource* r = addResource(ship, c.name, c.flags, c.health);
        r->level = c.level;
        ScanReadout readout;
        scanShipReadout(observer, ship, &r, 1, 0, &readout);
        const std::vector<std::string> lines = described(readout);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()), c.lines) << c.what;
    }
}

TEST_F(ScanTest, AHullHoldsAsWellAsItsDeathConditions) {
    ShipResource* hull = addResource(observer, "Hull", kResEnabled | kResOn, 1.0f);
    addResource(observer, "Core", kResEnabled | kResOn | kResDeathCondition, 0.5f, hull);
    addResource(observer, "Bridge", kResEnabled | kResOn | kResDeathCondition, 0.9f, hull);
    addResource(observer, "Galley", kResEnabled | kResOn, 0.0f, hull);  // not a condition
    ScanReadout r;
    scanShipReadout(observer, observer, &hull, 1, 0, &r);
    const std::vector<std::string> lines = described(r);
    // The colour follows the average of all its parts (0.47: red); the
    // integrity only the conditions.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()),
              (std::vector<std::string>{"4: [1 0 0] Hull:", "5:  Integrity: 70%"}));
}

TEST_F(ScanTest, ALongTranslatedLabelIsCutToTheLine) {
    const std::string label(60, 'R');
    std::string listing = readoutTexts();
    // Replaces exactly the eight characters of "73=Range" and leaves the rest of the listing
    // alone. If readoutTexts() lost that entry, find would return npos and replace would throw.
    listing.replace(listing.find("73=Range"), 8, "73=" + label);
    useTexts(listing);
    ShipRecord* target = shipAt("Target", 1e6f);
    ScanReadout r;
    scanShipReadout(observer, target, nullptr, 0, -1, &r);
    // One place of the line is kept for the closing zero. The check needs kScanLineSize to be at
    // most 61; with longer lines the range behind the label would show and the label would have to
    // grow.
    EXPECT_EQ(std::string(r.lines[0].text), label.substr(0, kScanLineSize - 1));
}

// The three readouts are drawn one after another in the same window, and the order matters: the
// planet's title follows the red pair of the far ship and would come out red if the style were not
// reset.
TEST_F(ScanTest, ReadoutsAsDrawn) {
    ShipRecord* target = shipAt("Target", 1e6f);
    target->object->localVelocity = Point3D{0.0f, 120.0f, 50.0f};
    ShipResource* warp = addResource(target, "Warp", kResEnabled | kResOn | kResRepairQueued, 0.6f);
    // The window has to be selected before the fill and the texts, which name no window
    // themselves.
    windowSelectIndex(fullscreen);
    windowFill(0.2f, 0.2f, 0.2f);
    scanShipText(observer, target, &warp, 1, 0);
    EXPECT_MATCHES_REFERENCE("station/scan_ship_readout.png", readoutPicture());

    // The red pair resets the text style: the next title is white again.
    ShipRecord* far = shipAt("Distant", 2e10f);
    scanShipText(observer, far, nullptr, 0, -1);
    EXPECT_MATCHES_REFERENCE("station/scan_far_readout.png", readoutPicture());

    // The layout of the words in the tests above: fields 3, 2 and 1, size index 9, type 10. At
    // 2000 with a radius of 100 the squared gap is 4000000 - 12100, well inside band 1, so the
    // three near-range lines are in the picture too.
    const u32 word = 3u << 24 | 2u << 20 | 1u << 16 | 9u << 8 | 10u;
    scanCelestialText(observer, body(kPlanet, "Aveline", word, 2000.0f, 100.0f));
    EXPECT_MATCHES_REFERENCE("station/scan_planet_readout.png", readoutPicture());
}

}  // namespace
}  // namespace stationtest
