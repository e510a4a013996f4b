/*
 * Builds a small galaxy in a temporary directory for the map tests, then starts the object manager
 * and the space world on it. Pictures, animations, objects, star systems and the grid are
 * described in memory or as text, encoded by their writers and stored below the fixture's
 * directory. SetUp runs the station fixture first, installs screen, palette and library hooks,
 * writes the files, and only then scans the objects and installs the systems. Tests add ships and
 * pictures and feed mouse and Shift state through the helpers.
 */
#include "map_fixture.h"

#include <cstdio>
#include <string>

#include "engine3d/lib3d.h"
#include "engine3d/sprite3d.h"
#include "flc/flc_writer.h"
#include "krx/core/alloc.h"
#include "krx/gfx/color.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "objdir/objdir_writer.h"
#include "panel_fixture.h"
#include "pcx/pcx_writer.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "space/world/galaxy.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"
#include "space/world/starsys.h"
#include "support/scene_loading.h"
#include "support/test_support.h"
#include "sys/sys_writer.h"
#include "toolkit/icon.h"
#include "toolkit/window.h"

namespace stationtest {

namespace {

void writeSquare(testsupport::TempDir& dir, const std::string& path, int size, u8 colour) {
    pcxwriter::Picture p;
    p.width = p.height = size;
    // A square with a hole in the middle: the hit test sees the hole.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Size 20 leaves columns and rows 6 to 13 open, size 6 leaves 2 and 3. Anything
            // smaller than 6 stays solid.
            const bool hole = size >= 6 && x >= size / 3 && x < size - size / 3 && y >= size / 3 &&
                              y < size - size / 3;
            p.pixels.push_back(hole ? 0 : colour);
        }
    cubePalette(p.palette);
    std::string error;
    dir.write(path, pcxwriter::encode(p, {}, &error));
    EXPECT_EQ(error, "") << path;
}

struct HotSpotLook {
    const char* name;
    int r, g, b;  // 0-255
    float size;
};
constexpr HotSpotLook kHotSpots[] = {
    {"npx", 255, 0, 0, 0.3f},   {"npy", 255, 0, 0, 0.3f},      {"npz", 255, 0, 0, 0.3f},
    {"sb0", 0, 255, 255, 0.7f}, {"sb1", 255, 255, 0, 0.7f},    {"cb0", 0, 102, 255, 0.9f},
    {"cb1", 255, 0, 255, 0.9f}, {"xbox", 255, 255, 255, 0.5f},
};

// The last six location numbers are the sector and the system. They have to agree with the
// constants in the header, which the tests compare against: Orvel's 3 2 1 5 6 7 is kOrvelSector
// followed by kOrvelSystem.
const char* kKessra =
    "name Kessra\nlocation 0 0 0 0 0 0 0 0 0\n"
    "sun 0 0 0 1030 pl10 Kessra\n"
    "plan 40000 0 0 2573 pl8 Aveline 40000 40000 0 0 0 8640000\n"
    "moon 54000 0 0 1802 pl2 Tessa 14000 14000 0.2 0 0 2592000\n"
    "plan 90000 0 0 3080 pl9 Corwen 90000 80000 0.3 0.5 0 17280000\n";
const char* kBrandt = "name Brandt\nlocation 0 0 0 0 0 0 4 4 4\nsun 0 0 0 1031 pl10 Brandt\n";
const char* kOrvel =
    "name Orvel\nlocation 0 0 0 3 2 1 5 6 7\nsun 0 0 0 1029 pl10 Orvel\n"
    "plan 30000 0 0 2573 pl8 Orvel_Prime 30000 30000 0 0 0 4320000\n";

void writeSystem(testsupport::TempDir& dir, const char* file, const char* text) {
    systool::System system;
    std::string error;
    // A failed parse leaves only this function, with no file written, and SetUp goes on to the
    // next system. GoogleTest still skips the test body after a fatal failure during SetUp.
    ASSERT_TRUE(systool::parseSystem(text, &system, &error)) << error;
    const std::vector<u8> bytes = systool::writeSystem(system);
    dir.write(std::string("systems/") + file, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

// Levels are not checked: (0, 5, 0) gives 30 and (5, 5, 5) gives 215, the highest index, but a
// level of 6 would carry into the next channel.
u8 cubeColour(int r, int g, int b) { return static_cast<u8>(r * 36 + g * 6 + b); }

// The callback is asked row by row from the top left, and its result is stored as a palette index,
// so it may also return indices above the cube's 215.
void writeCubePicture(testsupport::TempDir& dir, const std::string& name, int width, int height,
                      const std::function<u8(int x, int y)>& pixel) {
    pcxwriter::Picture p;
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels.push_back(pixel(x, y));
    cubePalette(p.palette);
    std::string error;
    dir.write("gfx/" + name + ".pcx", pcxwriter::encode(p, {}, &error));
    EXPECT_EQ(error, "") << name;
}

void writeStripes(testsupport::TempDir& dir, const std::string& name, int width, int height,
                  u8 colour) {
    std::vector<flcwriter::Frame> frames;
    for (int f = 0; f < 2; ++f) {
        std::vector<u8> pixels(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<size_t>(y) * width + x] = ((x + y + f * 3) / 3) % 2 ? colour : 0;
        frames.push_back({{flcwriter::byteRun(pixels.data(), width, height)}});
    }
    dir.write("anims/" + name + ".flc", flcwriter::build(width, height, 70, frames));
}

void writeHotSpotObjects(testsupport::TempDir& dir) {
    for (const HotSpotLook& h : kHotSpots) {
        const std::string n = h.name;
        char box[96];
        // %g prints 0.3f as 0.3, where std::to_string would give 0.300000.
        std::snprintf(box, sizeof box, "box Mark 0 0 0 %g %g %g\n", h.size, h.size, h.size);
        // One model serves three scenes. The scene names must match the files named in the
        // animation lines, so a change to the suffixes _def, _sel or _plot has to be made in both
        // places.
        const std::string text =
            "directory " + n + "\nobj Name: " + n + "\nobj animation: default:" + n +
            "_def.lws\nobj animation: select:" + n + "_sel.lws\nobj animation: plotcourse:" + n +
            "_plot.lws\nmodel " + n + "\nsurface Mark colour " + std::to_string(h.r) + " " +
            std::to_string(h.g) + " " + std::to_string(h.b) + " luminous double\n" + box +
            "end\nscene " + n + "_def 0 0 " + n + "\nscene " + n + "_sel 0 3 " + n + "\nscene " +
            n + "_plot 0 3 " + n + "\n";
        objdirtool::ObjectDirectory d;
        std::string error;
        ASSERT_TRUE(objdirtool::parse(text, &d, &error)) << error;
        ASSERT_TRUE(objdirtool::write(d, dir.path(), &error)) << error;
    }
}

void MapTest::SetUp() {
    StationTest::SetUp();
    windowSetScreenSize(640, 480);
    windowSelect("fullscreen");
    useColourCube();
    lib3dSetAllocHooks(trackedMalloc, trackedRealloc, trackedFree);
    pictureSetNameHook(gameResolvePath);
    testsupport::installGameSceneLoading();
    dir.mkdir("gfx");
    dir.mkdir("gfx/icons");
    dir.mkdir("anims");
    dir.mkdir("systems");
    writeSquare(dir, "gfx/shipicon.pcx", 20, cubeColour(0, 5, 0));
    writeSquare(dir, "gfx/def0000.pcx", 6, cubeColour(5, 5, 0));
    writeHotSpotObjects(dir);
    writeSystem(dir, "kessra.sys", kKessra);
    writeSystem(dir, "brandt.sys", kBrandt);
    writeSystem(dir, "orvel.sys", kOrvel);
    // The first two rows start with the sectors of Kessra and Orvel; the others lie in sectors
    // without a catalogued system.
    std::vector<u8> grid;
    std::string error;
    ASSERT_TRUE(
        systool::parseGrid("0 0 0 3\n3 2 1 2\n8 8 8 6\n15 0 4 1\n2 9 12 255\n", &grid, &error))
        << error;
    const std::vector<u8> qad = systool::writeGrid(grid);
    dir.write("systems/quadrant.dat", std::string(qad.begin(), qad.end()));
    objmgrScanObjects();
    objmgrInit();
    spaceInstallSystems();
    spaceResetLocation();
}

void MapTest::TearDown() {
    // Shift may still be held when a test ends early; letting it go here keeps the key from
    // leaking into the next test.
    kb_key_event(0x2A | 0x80);
    StationTest::TearDown();
}

ShipRecord* MapTest::iconShip(const char* name, Point3D at) {
    ShipRecord* ship = makeShip(name, at.x, at.y, at.z);
    ship->icons = iconMgrLoad(0, "shipicon.gfx", 0.0f, 0.0f, 0.0f, 3.0f);
    // A missing icon is reported but the ship is still returned, so a test goes on with null
    // icons.
    EXPECT_NE(ship->icons, nullptr);  // the ship model frees it with the ship
    return ship;
}

std::vector<i32> MapTest::sectorMap(const i32 sector[3]) {
    const i32 quadrant[3] = {0, 0, 0};
    i32* map = spaceGetSectorMap(quadrant, sector);
    // The space world hands over an allocated block of 16 x 16 x 16 entries. It is copied before
    // being freed, so the caller owns nothing but the vector.
    std::vector<i32> out(map, map + 4096);
    TRACKED_FREE(map);
    return out;
}

void MapTest::mouseAt(int viewX, int viewY, int x, int y, bool down) {
    mouse_set_position(viewX + x, viewY + y);
    mouse_apply(0, 0, down ? 1 : 0);
}

// Bit 0x80 marks the release of a key: 0x2A goes down, 0xAA comes up.
void MapTest::shift(bool down) { kb_key_event(down ? 0x2A : 0x2A | 0x80); }

}  // namespace stationtest
