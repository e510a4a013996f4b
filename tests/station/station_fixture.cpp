/*
 * Builds the surroundings the station tests share and the small helpers that fill them. SetUp
 * writes texts, a font and sounds into the test directory and starts the modules that load them,
 * so files come before the loading that needs them. The helpers then make ships with resources
 * attached, swap the texts or the palette, and cut the readout out of the full-screen window for
 * comparison.
 */
#include "station_fixture.h"

#include "engine3d/object.h"
#include "krx/core/textfield.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/readable_font.h"
#include "media/sound.h"
#include "png/png_writer.h"
#include "sdb/sdb_writer.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "station/scan.h"
#include "support/test_support.h"
#include "upper_fake.h"

namespace stationtest {

// The listing is one "number=text" line per entry, with gaps in the numbering. It ends in a
// newline, so a test can append lines of its own, as the science tests do with 679.
const std::string& readoutTexts() {
    static const std::string texts = R"(69=No sensors
70=Sensors down
71=Unidentified
72=Unknown object
73=Range
74=Speed
75=Heading
76=Mass
77=Size
78=Minerals
79=Not installed
80=Offline
81=Ready
82=Efficiency
83=Under repair
86=Lowered
87=Raised
88=Strength
89=Breached
90=Integrity
91=Class
92=Air
94=Life
95=Spectrum
96=Surface
97=Resources
98=Settled
99=No reading
100=at this range
101=of the hull
102=of the mass
107=Contact
108=too far
109=Sensors
110=unavailable
111=Supergiant
112=Bright giant
113=Giant
114=Subgiant
115=Main sequence
116=Dwarf
117=White dwarf
118=Ice world
119=Rock
120=Terrestrial
121=Small gas giant
122=Gas giant
123=Large gas giant
124=Huge gas giant
125=Thin hydrogen
126=Hydrogen
127=Methane
128=Ammonia
129=None
130=None
131=Microbes
132=Spores
133=Unknown
134=None
135=Thin
136=Breathable
137=Carbon dioxide
138=Sulphur
139=Barren
140=Lichens
141=None
142=Microbes
144=None
145=Traces
146=Ores
147=Rich veins
148=Abundant
149=Sparse
150=Moderate
151=Plentiful
152=Vast
153=Outpost
154=Colony
155=Settled
156=Populous
157=Industrial
158=Core world
159=Capital
160=Abandoned
419=On
420=Off
)";
    return texts;
}

void StationTest::SetUp() {
    WindowFixture::SetUp();
    useTexts(readoutTexts());
    // The hook is set before stringsInit because that is what looks up the database file.
    stringsSetResolveHook(gameResolvePath);
    ASSERT_EQ(stringsInit(), 1);
    dir.write("font8.fon", wmtest::readableFontFile());
    ASSERT_TRUE(textLoadFontFile(8));
    ASSERT_EQ(soundInit(8, 16384, 22050), 0);
    optionsSetEfxVolume(20000);
    for (const char* name :
         {"navback.efx", "weaback.efx", "comback.efx", "sciback.efx", "engback.efx"})
        dir.write(name, std::string(4000, '\x10'));
    installUpperLayersFake();
    // Comes after stringsInit, since the scan readout takes its texts from the loaded database.
    scanInitStrings();
    fullscreen = windowCreate("fullscreen", 0, 0, 640, 480, 0, 0);
    ASSERT_GE(fullscreen, 0);
}

void StationTest::TearDown() { WindowFixture::TearDown(); }

// Replaces the database file without touching texts already loaded; after stringsInit a caller has
// to close and reopen the strings.
void StationTest::useTexts(const std::string& listing) {
    std::vector<std::string> texts;
    std::string error;
    ASSERT_TRUE(sdbtool::parseListing(listing, &texts, &error)) << error;
    dir.write("Strings/ZOR_EN.SDB", sdbtool::writeStringDatabase(texts, &error));
    ASSERT_EQ(error, "");
}

// Index i stands for levels i / 36, i / 6 % 6 and i % 6 in steps of 51: 100 gives 2, 4, 4 and so
// 102, 204, 204. Entries 216 to 255 stay black.
void StationTest::useColourCube() {
    std::vector<u8> cube(768);
    for (int i = 0; i < 216; ++i) {
        cube[static_cast<size_t>(i) * 3] = static_cast<u8>((i / 36) * 51);
        cube[static_cast<size_t>(i) * 3 + 1] = static_cast<u8>((i / 6 % 6) * 51);
        cube[static_cast<size_t>(i) * 3 + 2] = static_cast<u8>((i % 6) * 51);
    }
    ASSERT_EQ(color_build_inverse_map(cube.data(), nullptr), 0);
}

ShipRecord* StationTest::makeShip(const char* name, float x, float y, float z, float radius) {
    ShipRecord* ship = shipAlloc();
    copyTextField(ship->name, name);
    copyTextField(ship->className, (std::string(name) + " class").c_str());
    ship->object = objectCreate();
    ship->object->position = Point3D{x, y, z};
    ship->object->radius = radius;
    ship->radius = radius;
    return ship;
}

// With a parent the resource is attached to that parent alone, not to the ship's own list. The
// ship pointer is set in both cases.
ShipResource* StationTest::addResource(ShipRecord* ship, const char* name, u32 flags, float health,
                                       ShipResource* parent) {
    ShipResource* r = resourceCreate(name, 0, health, 2, 0, nullptr, nullptr);
    r->flags = flags;
    r->ship = ship;
    if (parent)
        resourceAddSubResource(parent, r);
    else
        shipAddResource(ship, r);
    return r;
}

// The efficiency asked for is stored as the record's health.
ShipResource* StationTest::giveSensors(ShipRecord* ship, float efficiency) {
    ship->sensors = addResource(ship, "Sensors", kResEnabled | kResOn, efficiency);
    return ship->sensors;
}

std::vector<u8> StationTest::readoutPicture() {
    const std::vector<u8> b = buffer(fullscreen);
    // Cuts 110 by 112 pixels with the corner at x 514, y 219; 640 is the step from row to row.
    return pngwriter::encodeGrey(b.data() + static_cast<size_t>(219) * 640 + 514, 110, 112, 640);
}

}  // namespace stationtest
