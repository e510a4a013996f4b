/*
 * Builds small LWOB models, runs them through objectLoad() and compares the resulting Object3D
 * with what went in. Models are usually described with the lwobwriter types, encoded to bytes and,
 * where a test needs damage, edited at computed chunk offsets. The bytes reach the loader by one
 * of two routes: the fixture's load() and loadBytes() write a file in a temporary directory, while
 * loadFromMemory() swaps in file hooks that read a global buffer. The tests also touch state
 * outside the object, such as the inverse colour map, the file and print hooks, the load divisor
 * and the texture pages. Objects that load are freed in the test, and several tests then check
 * that no memory blocks or texture pages remain.
 */
#include "engine3d/lwob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d_fixture.h"
#include "krx/core/bytes.h"
#include "krx/gfx/color.h"
#include "lwob/lwob_writer.h"

namespace {

using e3dtest::Engine3dTest;
namespace lw = lwobwriter;

// A step of 2^-16, exactly representable just below 64 in a float, so the expected value 64 - kEps
// does not round up to 64.
constexpr float kEps = 1.0f / 65536.0f;

// Compares names exactly, including case, and returns the first match, or -1 when no surface has
// the name. Callers must rule out -1 before using the result as an index.
int surfaceIndex(const Object3D* o, const char* name) {
    for (int i = 0; i < o->surfaceCount; ++i)
        if (std::strcmp(o->surfaces[i].name, name) == 0) return i;
    return -1;
}

// Goes through the surface's polygonList, whose entries are indices into o->polygons, not polygons
// themselves. The surface must exist and own at least one polygon. The reference points into the
// object, so it must not be used after objectFree().
const Polygon3D& firstPolygonOf(const Object3D* o, const char* name) {
    int s = surfaceIndex(o, name);
    EXPECT_GE(s, 0) << name;
    EXPECT_GT(o->surfaces[s].polygonCount, 0) << name;
    return o->polygons[o->surfaces[s].polygonList[0]];
}

// A triangle in the XY plane at z, on the named surface.
void triangle(lw::Model& m, const std::string& surface, float z = 0) {
    // Each call adds three new points rather than sharing old ones, so a model with five triangles
    // has fifteen points and the indices of one triangle never depend on another.
    u16 a = m.addPoint({0, 0, z}), b = m.addPoint({0, 1, z}), c = m.addPoint({1, 0, z});
    m.addPolygon(surface, {a, b, c});
}

// A model file held in memory, read through the library's file hooks (the
// many-variant tests would spend their time on the disk otherwise).
std::vector<u8> g_memoryFile;
// Read position within g_memoryFile. memOpen() resets it and memRead() advances it by what was
// copied, so it never passes the end of the buffer.
size_t g_memoryPos;
// Ignores the name, so any path opens the same buffer, and rewinds it so that every load starts at
// byte 0. There is one shared position, hence one usable open file at a time.
int memOpen(const char*, int) {
    g_memoryPos = 0;
    return 1;
}
int memClose(int) { return 0; }
// Copies what is left when less than size remains and returns that count, so a read at the end
// gives 0. With 10 bytes left, a request for 12 returns 10. This short count is how a truncated
// file shows itself to the loader.
int memRead(int, void* buffer, int size) {
    size_t n = std::min(static_cast<size_t>(size), g_memoryFile.size() - g_memoryPos);
    // An empty buffer may have a null data(), which memcpy must not be given even for zero bytes;
    // the truncation test does start with an empty file.
    if (n) std::memcpy(buffer, g_memoryFile.data() + g_memoryPos, n);
    g_memoryPos += n;
    return static_cast<int>(n);
}

// The buffer has to be filled before objectLoad() opens it, and the host file functions are put
// back before returning, whether or not the load succeeded, so that later loads in the same test
// read the disk again. The caller frees a non-null result.
Object3D* loadFromMemory(std::vector<u8> bytes) {
    g_memoryFile = std::move(bytes);
    lib3dSetFileHooks(memOpen, memClose, memRead, nullptr, nullptr, nullptr);
    Object3D* o = objectLoad("memory.lwo", nullptr);
    lib3dUseHostFiles();
    return o;
}

class LwobTest : public Engine3dTest {
protected:
    // The base fixture is set up before the temporary directory is chosen. load() and loadBytes()
    // write through tmp and then open the same relative name, so the directory has to be in place
    // before either is called.
    void SetUp() override {
        Engine3dTest::SetUp();
        useTempDir();
    }
    // Writes the encoded model and loads it under the name as given. Only the path used for
    // writing has its separators changed: "a\\b/c\\m.lwo" is stored as a/b/c/m.lwo, while the
    // loader still sees the backslashes, which is what the texture directory test depends on. A
    // null texdir leaves the directory to be taken from the model's path.
    Object3D* load(const lw::Model& m, const char* name = "model.lwo",
                   const char* texdir = nullptr) {
        std::string hostName = name;  // the game's '\\' separators are '/' on the disk
        std::replace(hostName.begin(), hostName.end(), '\\', '/');
        tmp.write(hostName, lw::encode(m));
        return objectLoad(name, texdir);
    }
    // Writes the bytes untouched, which lets a test hand the loader headers and sizes that the
    // encoder would not produce. Repeated calls reuse the one file name.
    Object3D* loadBytes(const std::vector<u8>& bytes) {
        tmp.write("raw.lwo", bytes);
        return objectLoad("raw.lwo", nullptr);
    }
};

TEST_F(LwobTest, BoxLoadsWithOutwardFacingPolygons) {
    lw::Model m;
    // The arguments are centre and size: 1 ± 1, 2 ± 2 and 3 ± 3 give the box from (0, 0, 0) to (2,
    // 4, 6) expected below.
    lw::addBox(m, "Body", {1, 2, 3}, {2, 4, 6});
    Object3D* o = load(m);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->pointCount, 8);
    EXPECT_EQ(o->polygonCount, 6);
    ASSERT_EQ(o->surfaceCount, 1);
    EXPECT_STREQ(o->surfaces[0].name, "Body");
    EXPECT_EQ(o->surfaces[0].polygonCount, 6);
    EXPECT_VEC_NEAR(o->boxMin, 0, 0, 0, 1e-6f);
    EXPECT_VEC_NEAR(o->boxMax, 2, 4, 6, 1e-6f);
    for (int i = 0; i < o->polygonCount; ++i) {
        const Polygon3D& p = o->polygons[i];
        EXPECT_EQ(p.vertexCount, 4);
        EXPECT_EQ(p.kind, kKindFlat);
        // The vector from the box's centre (1, 2, 3) to the polygon's centre. A positive dot
        // product with the normal means the polygon faces outwards; reversed winding would make it
        // negative.
        Point3D out{p.centre.x - 1, p.centre.y - 2, p.centre.z - 3};
        EXPECT_GT(p.normal.x * out.x + p.normal.y * out.y + p.normal.z * out.z, 0) << i;
    }
    objectFree(o);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

// A model spelled out byte by byte from the format (not by our writer):
// one triangle on a surface "Hull" with colour, flags, luminosity,
// specular, reflection and transparency; a second surface without a SURF.
TEST_F(LwobTest, AHandWrittenModelLoadsAsTheFormatSays) {
    // Numbers are big-endian. The form size 152 counts what follows the first 8 bytes: 4 for LWOB,
    // 44 for PNTS, 22 for SRFS, 18 for POLS and 64 for SURF. Names end in a zero and are padded to
    // an even length, so "Hull" takes 6 bytes and "Backing" 8. Surface numbers in POLS start at 1,
    // so the 1 here means "Hull".
    const std::vector<u8> bytes = {
        'F',  'O',  'R', 'M', 0,    0,    0,    152,  'L',  'W',  'O', 'B', 'P', 'N',
        'T',  'S',  0,   0,   0,    36,   0,    0,    0,    0,    0,   0,   0,   0,
        0,    0,    0,   0,                                                // (0, 0, 0)
        0x3F, 0x80, 0,   0,   0,    0,    0,    0,    0xC0, 0x20, 0,   0,  // (1, 0, -2.5)
        0,    0,    0,   0,   0x40, 0x40, 0,    0,    0,    0,    0,   0,  // (0, 3, 0)
        'S',  'R',  'F', 'S', 0,    0,    0,    14,   'H',  'u',  'l', 'l', 0,   0,
        'B',  'a',  'c', 'k', 'i',  'n',  'g',  0,    'P',  'O',  'L', 'S', 0,   0,
        0,    10,   0,   3,   0,    0,    0,    1,    0,    2,    0,   1,  // 3 points, surface 1
        'S',  'U',  'R', 'F', 0,    0,    0,    56,   'H',  'u',  'l', 'l', 0,   0,
        'C',  'O',  'L', 'R', 0,    4,    0xFF, 0x08, 0x00, 0,  // red 255, green 8
        'F',  'L',  'A', 'G', 0,    2,    0x01, 0x04,           // smooth, double-sided
        'L',  'U',  'M', 'I', 0,    2,    0x01, 0x00,           // 256
        'S',  'P',  'E', 'C', 0,    2,    0x00, 0x80,           // 128
        'R',  'E',  'F', 'L', 0,    2,    0x00, 0x40,           // 64
        'T',  'R',  'A', 'N', 0,    2,    0x00, 0x01,
    };
    // The form size plus its 8-byte header, 152 + 8. A slip in the table stops the test here
    // rather than looking like a loader failure.
    ASSERT_EQ(bytes.size(), 160u);
    color_inverse_map[0x7FFF] = 99;                   // white
    // The map is indexed by a 15-bit colour with 5 bits for each channel. COLR's 255, 8, 0 become
    // 31, 1, 0 after dropping three bits each, which gives this index. The values 77 and 99 merely
    // have to differ.
    color_inverse_map[(31u << 10) | (1u << 5)] = 77;  // the red of COLR
    Object3D* o = loadBytes(bytes);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->pointCount, 3);
    EXPECT_VEC_NEAR(o->points[1], 1, 0, -2.5f, 0);
    EXPECT_VEC_NEAR(o->points[2], 0, 3, 0, 0);
    ASSERT_EQ(o->surfaceCount, 2);
    EXPECT_STREQ(o->surfaces[0].name, "Hull");
    EXPECT_STREQ(o->surfaces[1].name, "Backing");
    // A surface named in SRFS but given no SURF chunk keeps the defaults: white, found through
    // entry 0x7FFF, and full reflection.
    EXPECT_EQ(o->surfaces[1].colour, 99);
    EXPECT_FLOAT_EQ(o->surfaces[1].reflection, 1.0f);
    ASSERT_EQ(o->polygonCount, 1);
    const Polygon3D& p = o->polygons[0];
    ASSERT_EQ(p.vertexCount, 3);
    EXPECT_EQ(p.indices[0], 0);
    EXPECT_EQ(p.indices[1], 1);
    EXPECT_EQ(p.indices[2], 2);
    EXPECT_EQ(p.colour, 77);
    // Settings are fractions of 256: 128 gives 0.5, and the reflection of 64 arrives as the
    // polygon's diffuse value, 0.25. Luminosity 256 would be 1.0 but is held at 255/256.
    EXPECT_FLOAT_EQ(p.specular, 0.5f);
    EXPECT_FLOAT_EQ(p.diffuse, 0.25f);
    EXPECT_FLOAT_EQ(p.polyLuminosity, 255.0f / 256.0f);
    EXPECT_EQ(p.flags & (kPolyDoubleSided | kPolySmooth | kPolyLuminous | kPolyTranslucent),
              kPolyDoubleSided | kPolySmooth | kPolyLuminous | kPolyTranslucent);
    // The surface is both smooth and transparent. Both flags are kept, but the kind has room for
    // one answer and translucent wins.
    EXPECT_EQ(p.kind, kKindTranslucent);
    objectFree(o);
}

TEST_F(LwobTest, SurfaceSettingsReachThePolygons) {
    // The colour module's inverse map.
    const u8* inverse = color_inverse_map;
    // Fills the map with a pattern that tells the tested colours apart: white (32767) maps to 255
    // and the red below (31778) to 157. Losing the blue part would give 156, so a dropped channel
    // shows up.
    for (int i = 0; i < 32768; ++i) color_inverse_map[i] = static_cast<u8>((i * 7) >> 3);

    lw::Model m;
    triangle(m, "Plain");
    m.surface("Plain").hasColour = false;
    triangle(m, "Red");
    lw::Surface& red = m.surface("Red");
    // Reduced to five bits a channel these become 31, 1 and 2, the index used in the "Red" row of
    // the table.
    red.red = 255, red.green = 8, red.blue = 16;
    red.flags = lw::kFlagSmooth;
    red.specular = 128;
    red.reflection = 64;
    triangle(m, "Glow");
    m.surface("Glow").luminosity = 256;
    m.surface("Glow").hasColour = false;
    triangle(m, "Glass");
    m.surface("Glass").transparency = 1;
    m.surface("Glass").hasColour = false;
    m.surface("Glass").flags = lw::kFlagDoubleSided | lw::kFlagLuminous;
    triangle(m, "Unlisted");
    // Leaves the surface in the name list but writes no SURF chunk for it, so its row has to match
    // that of "Plain", which has a chunk without colour.
    m.surface("Unlisted").omitChunk = true;

    Object3D* o = load(m);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->surfaceCount, 5);
    const u8 white = inverse[0x7FFF];
    struct Case {
        const char* name;
        u8 colour;
        u32 kind, flags;
        float specular, diffuse, luminosity;
    };
    // "Glow" becomes luminous from its luminosity alone, without the flag, whereas "Glass" has the
    // flag and keeps luminosity 0. "Glass" also shows that any transparency, even 1, makes the
    // polygon translucent. Flags are compared whole, so an extra bit fails too.
    const Case cases[] = {
        {"Plain", white, kKindFlat, 0, 0, 1, 0},
        {"Red", inverse[(31 << 10) | (1 << 5) | 2], kKindSmooth, kPolySmooth, 0.5f, 0.25f, 0},
        {"Glow", white, kKindFlat, kPolyLuminous, 0, 1, 255.0f / 256},
        {"Glass", white, kKindTranslucent, kPolyLuminous | kPolyDoubleSided | kPolyTranslucent, 0,
         1, 0},
        {"Unlisted", white, kKindFlat, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Polygon3D& p = firstPolygonOf(o, c.name);
        EXPECT_EQ(p.colour, c.colour);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_FLOAT_EQ(p.specular, c.specular);
        EXPECT_FLOAT_EQ(p.diffuse, c.diffuse);
        EXPECT_FLOAT_EQ(p.polyLuminosity, c.luminosity);
        EXPECT_EQ(p.texCoords, nullptr);
    }
    EXPECT_EQ(o->surfaces[surfaceIndex(o, "Unlisted")].reflection, 1.0f);
    objectFree(o);
}

TEST_F(LwobTest, ShipHullCarriesItsMountSurfaces) {
    lw::Model m;
    // Length 40 puts the ends at z = -20 and 20, as checked against the bounding box. The 2 and 1
    // match the two Zeltor mounts and the one Photon mount in the names.
    lw::addShipHull(m, 40, 2, 1);
    Object3D* o = load(m, "ships/cruiser/high/hull.lwo");
    ASSERT_NE(o, nullptr);
    const char* names[] = {"Hull",         "Engine",        "Bridge",      "decal_top",
                           "decal_bottom", "ZeltorStart 1", "ZeltorDir 1", "ZeltorStart 2",
                           "ZeltorDir 2",  "PhotonStart 1", "PhotonDir 1", "TractorStart"};
    for (const char* name : names) EXPECT_GE(surfaceIndex(o, name), 0) << name;
    // Together with the twelve lookups above, this rules out surfaces the list does not name.
    EXPECT_EQ(o->surfaceCount, 12);

    // A mount is the first vertex of its surface's first polygon.
    for (const char* name : {"ZeltorStart 2", "PhotonDir 1", "TractorStart"}) {
        const Polygon3D& p = firstPolygonOf(o, name);
        // The loaded polygon number is used to index the writer's own list, which works only while
        // the loader keeps polygons in file order. The same holds for points, and the comparison
        // with zero tolerance requires their coordinates to come through unchanged.
        const lw::Polygon& written = m.polygons[o->surfaces[surfaceIndex(o, name)].polygonList[0]];
        const lw::Vec& v = m.points[written.indices[0]];
        SCOPED_TRACE(name);
        EXPECT_VEC_NEAR(o->points[p.indices[0]], v.x, v.y, v.z, 0);
        EXPECT_EQ(p.flags & kPolyHidden, kPolyHidden);  // one-point polygons are never drawn
    }
    const Polygon3D& dir = firstPolygonOf(o, "ZeltorDir 1");
    const Polygon3D& start = firstPolygonOf(o, "ZeltorStart 1");
    EXPECT_GT(o->points[dir.indices[0]].z, o->points[start.indices[0]].z);  // fires forward
    EXPECT_EQ(firstPolygonOf(o, "Hull").kind, kKindSmooth);
    EXPECT_EQ(firstPolygonOf(o, "Engine").flags & kPolyLuminous, kPolyLuminous);
    EXPECT_NEAR(o->boxMax.z, 20.0f, 1e-5f);
    EXPECT_NEAR(o->boxMin.z, -20.0f, 1e-5f);

    // Every hull polygon faces away from the hull's axis.
    int s = surfaceIndex(o, "Hull");
    for (int k = 0; k < o->surfaces[s].polygonCount; ++k) {
        const Polygon3D& p = o->polygons[o->surfaces[s].polygonList[k]];
        // The hull's axis is z, so the outward direction at a polygon is its centre's x and y, and
        // z is left out of the product. A polygon lying on an end cap around the axis would give 0
        // and fail.
        EXPECT_GT(p.normal.x * p.centre.x + p.normal.y * p.centre.y, 0);
    }
    objectFree(o);
}

TEST_F(LwobTest, ShieldMeshHasTheSixSections) {
    lw::Model m;
    lw::addShield(m, {10, 5, 20}, 12, 8);
    Object3D* o = load(m);
    ASSERT_NE(o, nullptr);
    for (const char* name : {"ShieldFore", "ShieldAft", "ShieldStarboard", "ShieldPort",
                             "ShieldTop", "ShieldBottom"}) {
        int s = surfaceIndex(o, name);
        ASSERT_GE(s, 0) << name;
        EXPECT_GT(o->surfaces[s].polygonCount, 0) << name;
        EXPECT_EQ(firstPolygonOf(o, name).kind, kKindTranslucent);
    }
    const Polygon3D& fore = firstPolygonOf(o, "ShieldFore");
    // Forward is +z, the same direction in which the ship's mounts fire.
    EXPECT_GT(fore.centre.z, 0);
    objectFree(o);
}

// Returns a model with one polygon on the surface "Skin", which carries the given image map. The
// corners need not form a square; their order becomes the vertex order, and so the order of the u,
// v pairs in texCoords.
lw::Model texturedSquare(const char* chunk, const char* kind, int axis, const char* image,
                         lw::Vec size, std::vector<lw::Vec> corners) {
    lw::Model m;
    lw::Surface& s = m.surface("Skin");
    s.textureChunk = chunk;
    s.mapKind = kind;
    s.axis = axis;
    s.image = image;
    s.hasSize = true;
    s.size = size;
    std::vector<u16> idx;
    for (lw::Vec v : corners) idx.push_back(m.addPoint(v));
    m.addPolygon("Skin", idx);
    return m;
}

TEST_F(LwobTest, PlanarMapCoordinates) {
    // The map is 2 units wide and the square runs from -1 to 1, so the image covers it exactly
    // once. The Windows path and the .iff ending are there to be dropped from the texture's name.
    lw::Model m = texturedSquare("CTEX", "Planar Image Map", 4, "C:\\art\\t64x64.iff", {2, 2, 2},
                                 {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}});
    Object3D* o = load(m, "models/sq.lwo");
    ASSERT_NE(o, nullptr);
    const Polygon3D& p = o->polygons[0];
    EXPECT_EQ(p.kind, kKindTextured);
    EXPECT_EQ(p.flags & kPolyTextured, kPolyTextured);
    // The masks are the image's width and height less one, which wraps a coordinate with a bitwise
    // AND when the size is a power of two.
    EXPECT_EQ(p.uMask, 63);
    EXPECT_EQ(p.vMask, 63);
    TextureRecord* r = textureFind(p.texture);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "models/t64x64.pcx");  // in the model's own directory
    EXPECT_EQ(p.textureData, r->serial);
    EXPECT_EQ(r->useCount, 2);  // the surface and the polygon
    // With u = (x / 2 + 0.5) * 64 and v = (0.5 - y / 2) * 64, the first corner (-1, -1) gives 0
    // and 64. The table puts the far edges at 64 - kEps, just inside the image, since a 64 would
    // wrap to 0. v runs downwards, so the corners with y = 1 get 0.
    const float expected[] = {0, 64 - kEps, 0, 0, 64 - kEps, 0, 64 - kEps, 64 - kEps};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(p.texCoords[i], expected[i]) << i;
    objectFree(o);
    // Freeing the object has to release both the surface's and the polygon's use of the texture
    // for the page to go.
    EXPECT_EQ(texturePageCount(), 0);
}

TEST_F(LwobTest, PlanarAxesAndShiftsIntoRange) {
    struct Case {
        int axis;
        std::vector<lw::Vec> corners;
        std::vector<float> uv;
    };
    // On a 64-pixel map of size 1, x = -2 gives u = (-2 + 0.5) * 64 = -96, and adding 128 gives
    // the 32 in the first row. The same shift goes to all vertices of the polygon, so -32 becomes
    // 96 and the picture is not torn. Row two's smallest u is exactly -64 and must end at 0, not
    // 64.
    const Case cases[] = {
        // u from x, v from y (Z axis); u_min -1.5 widths: two widths added.
        {4, {{-2, 0, 0}, {-1, 0.25f, 0}, {-1, 0, 0}}, {32, 32, 96, 16, 96, 32}},
        // u_min exactly -1 width: one width added, to 0.
        {4, {{-1.5f, 0, 0}, {-1.5f, 0.25f, 0}, {0, 0, 0}}, {0, 32, 0, 16, 96, 32}},
        // v below zero is shifted by whole heights the same way.
        {4, {{0, 1, 0}, {0.25f, 0, 0}, {0, 0, 0}}, {32, 32, 48, 96, 32, 96}},
        // X axis: u from z, v from y.
        {1, {{0, 0, 0.25f}, {0, 0.25f, 0}, {0, 0, 0}}, {48, 32, 32, 16, 32, 32}},
        // Y axis: u from x, v from z.
        {2, {{0.25f, 0, 0}, {0, 0, 0.25f}, {0, 0, 0}}, {48, 32, 32, 16, 32, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        lw::Model m =
            texturedSquare("CTEX", "Planar Image Map", c.axis, "t64x64.pcx", {1, 1, 1}, c.corners);
        Object3D* o = load(m);
        ASSERT_NE(o, nullptr);
        ASSERT_NE(o->polygons[0].texCoords, nullptr);
        for (size_t i = 0; i < c.uv.size(); ++i)
            EXPECT_NEAR(o->polygons[0].texCoords[i], c.uv[i], 1e-4f) << i;
        objectFree(o);
    }
}

TEST_F(LwobTest, DiffuseAndColourCylindricalMapsAgree) {
    lw::Model m;
    // The chunk id doubles as the surface name, so the two surfaces differ in nothing but the
    // chunk that carries the map. Each pass adds its own three points at the same places.
    for (const char* chunk : {"DTEX", "CTEX"}) {
        lw::Surface& s = m.surface(chunk);
        s.textureChunk = chunk;
        s.mapKind = "Cylindrical Image Map";
        s.axis = 2;
        s.image = "c32x32.pcx";
        s.hasSize = true;
        s.size = {4, 4, 4};
        u16 a = m.addPoint({1, 0, 1}), b = m.addPoint({1, 1, -1}), c = m.addPoint({-1, 1, -1});
        m.addPolygon(chunk, {a, b, c});
    }
    Object3D* o = load(m);
    ASSERT_NE(o, nullptr);
    const Polygon3D& d = firstPolygonOf(o, "DTEX");
    const Polygon3D& c = firstPolygonOf(o, "CTEX");
    ASSERT_NE(d.texCoords, nullptr);
    ASSERT_NE(c.texCoords, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.texCoords[i], c.texCoords[i]);
    // A diffuse texture chunk is stored as a colour texture, so the low two flag bits are the same
    // as a CTEX chunk would set.
    EXPECT_EQ(o->surfaces[surfaceIndex(o, "DTEX")].flags & 3u, kSurfColourTexture);
    // Axis Y: (p, q, r) = (-x, y, z); the first vertex at angle -atan(-1/1).
    float u0 = (1.0f - static_cast<float>(std::atan(1.0) / (2 * 3.14159265358979))) * 32;
    EXPECT_NEAR(d.texCoords[0], u0, 1e-4f);
    EXPECT_NEAR(d.texCoords[1], 16.0f, 1e-4f);  // v = 0.5 - y / sy
    EXPECT_NEAR(d.texCoords[3], 8.0f, 1e-4f);
    objectFree(o);
}

TEST_F(LwobTest, TexturedPlanetWithASphericalMap) {
    lw::Model m;
    lw::Surface& s = m.surface("Planet");
    s.textureChunk = "CTEX";
    s.mapKind = "Spherical Image Map";
    s.axis = 2;
    s.image = "p64x64.pcx";
    lw::addSphere(m, "Planet", {0, 0, 0}, {100, 100, 100}, 16, 8);
    Object3D* o = load(m, "planet.lwo", "maps");
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(textureFind(o->polygons[0].texture)->name, "maps/p64x64.pcx");
    // One use for the surface and one for each polygon.
    EXPECT_EQ(textureFind(o->polygons[0].texture)->useCount, 1 + o->polygonCount);
    for (int i = 0; i < o->polygonCount; ++i) {
        const Polygon3D& p = o->polygons[i];
        ASSERT_NE(p.texCoords, nullptr);
        for (int v = 0; v < p.vertexCount; ++v) {
            EXPECT_GE(p.texCoords[2 * v], 0.0f);
            // The bound for u is two image widths, but for v one height. A polygon across the
            // seam, where the longitude jumps, needs u values above 64 to keep its vertices next
            // to each other.
            EXPECT_LT(p.texCoords[2 * v], 128.0f);
            EXPECT_GE(p.texCoords[2 * v + 1], 0.0f);
            EXPECT_LT(p.texCoords[2 * v + 1], 64.0f);
        }
    }
    objectFree(o);
    EXPECT_EQ(texturePageCount(), 0);
}

TEST_F(LwobTest, MissingTexturesLeaveTheSurfacePlain) {
    lw::Model m = texturedSquare("DTEX", "Planar Image Map", 4, "nothing.iff", {1, 1, 1},
                                 {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    Object3D* o = load(m);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->polygons[0].kind, kKindFlat);
    EXPECT_EQ(o->polygons[0].texCoords, nullptr);
    // The texture bits are cleared when the image cannot be found, which makes the polygon plain
    // and flat, but the derived picture name stays on the surface.
    EXPECT_EQ(o->surfaces[0].flags & 3u, 0u);
    EXPECT_STREQ(o->surfaces[0].textureName, "nothing.pcx");
    objectFree(o);
}

TEST_F(LwobTest, PictureNamesAndMapAngles) {
    struct Name {
        const char* in;
        const char* out;
    };
    // The name starts after the last '/', '\\' or ':' and ends at its first dot, so "skin.x.y"
    // gives "skin". With a dot, the base is cut to eight characters; without one it may be longer,
    // as the eleven of "noextension" show, and is shortened only to leave room for ".pcx".
    const Name names[] = {
        {"C:\\maps\\textures\\longbasename1234.tga", "longbase.pcx"},
        {"images/hull.iff", "hull.pcx"},
        {"drive:skin.x.y", "skin.pcx"},
        {"noextension", "noextension.pcx"},
        {"averyveryveryveryveryverylongnamewithoutdot", "averyveryveryveryveryverylo.pcx"},
    };
    for (const Name& n : names) {
        char out[kSurfaceImageSize];
        lwobPictureName(n.in, out, sizeof out);
        EXPECT_STREQ(out, n.out);
    }
    const float pi = 3.14159265f;
    struct Angle {
        float p, r, expected;
    };
    // The angle is -atan(p / r), with half a turn added when r is negative: p = 1, r = -1 gives
    // pi/4 + pi. When r is 0 the division is impossible, so the sign of p chooses -pi/2 or pi/2,
    // and 0 over 0 gives 0.
    const Angle angles[] = {{1, 1, -pi / 4}, {1, -1, pi + pi / 4},
                            {1, 0, -pi / 2}, {-1, 0, pi / 2},
                            {0, 0, 0},       {0, 2, 0}};
    for (const Angle& a : angles) EXPECT_NEAR(lwobCylinderAngle(a.p, 5, a.r), a.expected, 1e-6f);
    float lon, lat;
    // On the axis itself the latitude is a quarter turn with the sign of the middle coordinate.
    // The origin has no direction, and its latitude must be exactly 0 rather than a NaN.
    lwobSphereAngles(0, 3, 0, &lon, &lat);
    EXPECT_NEAR(lon, pi, 1e-6f);
    EXPECT_NEAR(lat, pi / 2, 1e-6f);
    lwobSphereAngles(0, -3, 0, &lon, &lat);
    EXPECT_NEAR(lat, -pi / 2, 1e-6f);
    lwobSphereAngles(0, 0, 0, &lon, &lat);
    EXPECT_EQ(lat, 0.0f);
    lwobSphereAngles(1, 1, 0, &lon, &lat);
    EXPECT_NEAR(lon, -pi / 2, 1e-6f);
    EXPECT_NEAR(lat, pi / 4, 1e-6f);
}

TEST_F(LwobTest, TextureDirectoryFromThePathOrGiven) {
    struct Case {
        const char* path;
        const char* directory;
        const char* textureName;
    };
    // With no directory given, the model's path up to its last separator of either kind is used as
    // written. A given directory replaces it and gets a '/' only if it does not already end in a
    // separator. An empty string differs from null: it means no directory at all, even for
    // "a/m.lwo".
    const Case cases[] = {
        {"m.lwo", nullptr, "t8x8.pcx"},           {"a\\b/c\\m.lwo", nullptr, "a\\b/c\\t8x8.pcx"},
        {"a/b\\m.lwo", nullptr, "a/b\\t8x8.pcx"}, {"a/m.lwo", "maps", "maps/t8x8.pcx"},
        {"a/m.lwo", "maps/", "maps/t8x8.pcx"},    {"a/m.lwo", "", "t8x8.pcx"},
    };
    lw::Model m = texturedSquare("CTEX", "Planar Image Map", 4, "t8x8.pcx", {1, 1, 1},
                                 {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Object3D* o = load(m, c.path, c.directory);
        ASSERT_NE(o, nullptr);
        // Texture number 0 stands for no texture, so this has to hold before the lookup's result
        // is used.
        ASSERT_NE(o->polygons[0].texture, 0u);
        EXPECT_STREQ(textureFind(o->polygons[0].texture)->name, c.textureName);
        objectFree(o);
    }
}

TEST_F(LwobTest, LongImageNamesAreCutToEightCharacters) {
    lw::Model m = texturedSquare("CTEX", "Planar Image Map", 4, "D:\\art\\ab32x32xlongname.tga",
                                 {1, 1, 1}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    Object3D* o = load(m, "m.lwo", "tex\\");
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->polygons[0].texture, 0u);
    // The first eight characters of the base name are "ab32x32x". The directory already ends in a
    // backslash, so no '/' is put after it.
    EXPECT_STREQ(textureFind(o->polygons[0].texture)->name, "tex\\ab32x32x.pcx");
    objectFree(o);
}

TEST_F(LwobTest, LoadDivisorScalesPoints) {
    // The divisor is set outside the object and must be in force before the load: the points are
    // divided as they are read, so (4, 8, 12) arrives as (1, 2, 3).
    objectSetLoadDivisor(4);
    lw::Model m;
    m.addPoint({4, 8, 12});
    Object3D* o = load(m);
    ASSERT_NE(o, nullptr);
    EXPECT_VEC_NEAR(o->points[0], 1, 2, 3, 0);
    EXPECT_EQ(o->pointLight[0], 0.0f);
    objectFree(o);
}

// Inserts a chunk of another id right after PNTS.
std::vector<u8> withForeignChunk(std::vector<u8> bytes) {
    // The form header takes 12 bytes, so the PNTS size is at 16 and its data starts at 20. A box
    // has 8 points of 12 bytes, which puts the new chunk at 20 + 96 = 116. Both sizes are even, so
    // no padding is needed.
    u32 pntsSize = loadBe32(bytes.data() + 16);
    size_t at = 20 + pntsSize;
    const u8 chunk[] = {'C', 'R', 'A', 'P', 0, 0, 0, 6, 1, 2, 3, 4, 5, 6};
    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), chunk, chunk + sizeof chunk);
    // The form size must grow with the insertion; otherwise the file's last bytes would lie
    // outside the form.
    storeBe32(bytes.data() + 4, static_cast<u32>(bytes.size() - 8));
    return bytes;
}

TEST_F(LwobTest, ForeignChunksAreSkipped) {
    lw::Model m;
    lw::addBox(m, "Body", {0, 0, 0}, {1, 1, 1});
    Object3D* o = loadBytes(withForeignChunk(lw::encode(m)));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->pointCount, 8);
    EXPECT_EQ(o->polygonCount, 6);
    EXPECT_EQ(o->surfaceCount, 1);
    objectFree(o);
}

TEST_F(LwobTest, WrongHeadersGiveNothing) {
    lw::Model m;
    triangle(m, "S");
    std::vector<u8> bytes = lw::encode(m);
    std::vector<u8> notForm = bytes;
    // One byte spoils the FORM id here, and byte 11 below is the last letter of LWOB. Such files
    // and absent ones count as not being models and fail silently, unlike damaged ones, which
    // print a message.
    notForm[0] = 'X';
    EXPECT_EQ(loadBytes(notForm), nullptr);
    std::vector<u8> notLwob = bytes;
    notLwob[11] = 'X';
    EXPECT_EQ(loadBytes(notLwob), nullptr);
    EXPECT_EQ(objectLoad("absent.lwo", nullptr), nullptr);
    EXPECT_EQ(e3dtest::printed(), "");  // no message for these
}

TEST_F(LwobTest, ThirtyTwoVerticesAreTheMost) {
    lw::Model m;
    std::vector<u16> idx;
    for (int i = 0; i < 32; ++i) {
        double a = 2 * 3.14159265358979 * i / 32;
        idx.push_back(
            m.addPoint({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0}));
    }
    m.addPolygon("Disc", idx);
    Object3D* o = load(m);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->polygons[0].vertexCount, 32);
    // The model has one polygon, so this is 32 vertices times 2.
    EXPECT_EQ(o->indexHeapSize, 64u);
    objectFree(o);
}

// Sends the library's messages to stderr, because that is the stream a death test matches its
// pattern against.
int toStderr(const char* text) {
    std::fputs(text, stderr);
    return 0;
}

using LwobDeathTest = LwobTest;

// These limits end the process instead of returning null, so each load runs in a child process
// through EXPECT_EXIT, which checks exit code 1 and the message. GoogleTest runs suites whose
// names end in DeathTest before the others, which is the use of the alias.
TEST_F(LwobDeathTest, FormatLimitsEndTheProgram) {
    lib3dSetPrintHook(toStderr);
    lw::Model big;
    std::vector<u16> idx;
    for (int i = 0; i < 33; ++i)
        idx.push_back(big.addPoint({static_cast<float>(i), static_cast<float>(i * i), 0}));
    big.addPolygon("S", idx);
    tmp.write("big.lwo", lw::encode(big));
    EXPECT_EXIT(objectLoad("big.lwo", nullptr), testing::ExitedWithCode(1),
                "Too many points 33!!!");

    lw::Model detail;
    triangle(detail, "S");
    // The top bit is set, so the surface number is negative when read as a signed 16-bit value,
    // which the loader reports as a detail polygon.
    detail.polygons[0].surface = 0x8001;
    tmp.write("detail.lwo", lw::encode(detail));
    EXPECT_EXIT(objectLoad("detail.lwo", nullptr), testing::ExitedWithCode(1),
                "Surface polygons not yet supported");

    // Two POLS chunks.
    lw::Model two;
    triangle(two, "S");
    std::vector<u8> bytes = lw::encode(two);
    // Finds each chunk from the one before: 8 header bytes plus its size. Here PNTS holds 36
    // bytes, so SRFS is at 56, POLS at 66 and its end at 84.
    u32 pnts = loadBe32(bytes.data() + 16);
    size_t srfsAt = 20 + pnts;
    size_t polsAt = srfsAt + 8 + loadBe32(bytes.data() + srfsAt + 4);
    size_t polsEnd = polsAt + 8 + loadBe32(bytes.data() + polsAt + 4);
    // The copy is needed because a vector may not insert a range of its own elements into itself.
    std::vector<u8> pols(bytes.begin() + static_cast<ptrdiff_t>(polsAt),
                         bytes.begin() + static_cast<ptrdiff_t>(polsEnd));
    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(polsEnd), pols.begin(), pols.end());
    storeBe32(bytes.data() + 4, static_cast<u32>(bytes.size() - 8));
    tmp.write("two.lwo", bytes);
    EXPECT_EXIT(objectLoad("two.lwo", nullptr), testing::ExitedWithCode(1),
                "Can't realloc polyPointHeap!");
}

TEST_F(LwobTest, EveryTruncationIsRefused) {
    lw::Model m;
    lw::addBox(m, "Body", {0, 0, 0}, {1, 1, 1});
    m.surface("Body").textureChunk = "CTEX";
    m.surface("Body").mapKind = "Planar Image Map";
    m.surface("Body").image = "t8x8.pcx";
    m.surface("Body").hasSize = true;
    m.surface("Body").size = {1, 1, 1};
    std::vector<u8> bytes = lw::encode(m);
    // Tries every length from the empty file to one byte short, so cuts fall in headers, names,
    // sizes and the texture settings alike.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<u8> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
        EXPECT_EQ(loadFromMemory(cut), nullptr) << n;
    }
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
    // The uncut file has to load; otherwise the refusals above could come from the model itself
    // rather than from the cuts.
    Object3D* whole = loadFromMemory(bytes);
    ASSERT_NE(whole, nullptr);
    objectFree(whole);
}

// A named way to spoil a correct file. apply edits the bytes in place and receives the offsets of
// the four chunk headers in the undamaged file; the lambdas capture nothing, so they convert to
// this plain function pointer.
struct Damage {
    const char* name;
    void (*apply)(std::vector<u8>& bytes, size_t pnts, size_t srfs, size_t pols, size_t surf);
};

TEST_F(LwobTest, DamagedFilesAreRefused) {
    lw::Model m;
    triangle(m, "Skin");
    m.surface("Skin").specular = 10;
    // Offsets of the chunks in the written file.
    std::vector<u8> good = lw::encode(m);
    // The chunks follow the 12-byte form header in this order. For this model the offsets are 12,
    // 56, 70 and 88.
    size_t pnts = 12;
    size_t srfs = pnts + 8 + loadBe32(good.data() + pnts + 4);
    size_t pols = srfs + 8 + loadBe32(good.data() + srfs + 4);
    size_t surf = pols + 8 + loadBe32(good.data() + pols + 4);

    // Each entry breaks one rule. The index entry writes 3 as the polygon's second index, where 0
    // to 2 exist. The polygon entry claims 30 vertices, which needs 64 bytes in a chunk of 10; 30
    // stays under the limit of 32, so the load is refused rather than ending the program.
    const Damage damages[] = {
        {"point index beyond the points", [](std::vector<u8>& b, size_t, size_t, size_t pols,
                                             size_t) { storeBe16(b.data() + pols + 8 + 4, 3); }},
        {"chunk longer than the form", [](std::vector<u8>& b, size_t pnts, size_t, size_t,
                                          size_t) { storeBe32(b.data() + pnts + 4, 5000); }},
        {"points not whole",
         [](std::vector<u8>& b, size_t pnts, size_t, size_t, size_t) {
             // 35 is no multiple of the 12 bytes of a point. The spare byte is removed and the
             // form size rewritten, so the chunk after it is still found and the odd point size is
             // what remains wrong.
             storeBe32(b.data() + pnts + 4, 35);
             b.erase(b.begin() + static_cast<ptrdiff_t>(pnts + 8 + 35));
             storeBe32(b.data() + 4, static_cast<u32>(b.size() - 8));
         }},
        {"surface name without its end",
         [](std::vector<u8>& b, size_t, size_t srfs, size_t, size_t) {
             // Overwrites the ending zero and the padding along with the name, so no terminator is
             // left inside the chunk.
             for (size_t i = srfs + 8; i < srfs + 8 + loadBe32(b.data() + srfs + 4); ++i)
                 b[i] = 'x';
         }},
        {"sub-chunk past its chunk",
         [](std::vector<u8>& b, size_t, size_t, size_t, size_t surf) {
             // Skips the 8-byte chunk header, the 6 bytes of the padded name "Skin" and the 4-byte
             // id to reach the size field.
             storeBe16(b.data() + surf + 8 + 6 + 4, 400);  // COLR size
         }},
        {"sub-chunk too short",
         [](std::vector<u8>& b, size_t, size_t, size_t, size_t surf) {
             // COLR with two of its four bytes, every size kept consistent.
             u8* c = b.data() + surf + 8 + 6;
             storeBe16(c + 4, 2);
             b.erase(b.begin() + static_cast<ptrdiff_t>(surf + 8 + 6 + 6 + 2),
                     b.begin() + static_cast<ptrdiff_t>(surf + 8 + 6 + 6 + 4));
             // Two bytes have gone, so the sizes of the SURF chunk and the form both drop by 2.
             storeBe32(b.data() + surf + 4, loadBe32(b.data() + surf + 4) - 2);
             storeBe32(b.data() + 4, static_cast<u32>(b.size() - 8));
         }},
        {"polygon record past its chunk", [](std::vector<u8>& b, size_t, size_t, size_t pols,
                                             size_t) { storeBe16(b.data() + pols + 8, 30); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<u8> bytes = good;
        d.apply(bytes, pnts, srfs, pols, surf);
        // Emptied for each case, so the message found below must come from this load and not from
        // an earlier one.
        e3dtest::printed().clear();
        EXPECT_EQ(loadBytes(bytes), nullptr);
        EXPECT_NE(e3dtest::printed().find("damaged model file"), std::string::npos)
            << e3dtest::printed();
    }
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

TEST_F(LwobTest, FlippedBytesInSurfaceChunksNeverReadOutOfBounds) {
    lw::Model m;
    lw::addBox(m, "Body", {0, 0, 0}, {1, 1, 1});
    lw::Surface& s = m.surface("Body");
    s.flags = lw::kFlagSmooth;
    s.luminosity = 12;
    s.textureChunk = "CTEX";
    s.mapKind = "Cylindrical Image Map";
    s.image = "t16x16.pcx";
    s.axis = 2;
    s.hasCentre = s.hasSize = true;
    s.size = {1, 1, 1};
    std::vector<u8> good = lw::encode(m);
    size_t surf = 12;
    // Steps over PNTS, SRFS and POLS to reach the SURF header.
    for (int chunk = 0; chunk < 3; ++chunk) surf += 8 + loadBe32(good.data() + surf + 4);
    for (size_t i = surf + 8; i < good.size(); ++i) {
        // Flips all bits, the lowest and the highest, turning a small size or count into a huge
        // one, an off-by-one or a negative one.
        for (u8 mask : {u8(0xFF), u8(0x01), u8(0x80)}) {
            std::vector<u8> bytes = good;
            bytes[i] ^= mask;
            Object3D* o = loadFromMemory(bytes);
            // Both outcomes are allowed: a changed colour byte still makes a valid model, while a
            // changed size may not. What matters is that the load returns, and that any texture it
            // took is given back, as the page count shows at the end.
            if (o) objectFree(o);
        }
    }
    EXPECT_EQ(texturePageCount(), 0);
}

TEST_F(LwobTest, DescriptionsWriteModelsThatLoad) {
    const char* text =
        "# a small body\n"
        "surface Hull colour 200 10 10 smooth spec 64\n"
        "box Hull 0 0 0 2 2 2\n"
        "marker \"ZeltorStart 1\" 1 2 3\n"
        "point 5 5 5\n"
        "point 6 5 5\n"
        "point 5 6 5\n"
        "polygon Fin 9 10 11\n"
        "sphere Moon 10 0 0 1 6 4\n";
    lw::Model m;
    std::string error;
    ASSERT_TRUE(lw::parseDescription(text, m, &error)) << error;
    ASSERT_TRUE(lw::writeFile(m, tmp.file("desc.lwo")));
    Object3D* o = objectLoad("desc.lwo", nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->surfaceCount, 4);
    // The box takes points 0 to 7 and the marker point 8, so the three explicit points are 9, 10
    // and 11, as the polygon line names them. The sphere has two poles and three inner rings of
    // six points.
    EXPECT_EQ(o->pointCount, 8 + 1 + 3 + 2 + 3 * 6);
    // Six box sides, the marker's one-point polygon, the fin, and four bands of six polygons on
    // the sphere.
    EXPECT_EQ(o->polygonCount, 6 + 1 + 1 + 6 * 4);
    const Polygon3D& mount = firstPolygonOf(o, "ZeltorStart 1");
    EXPECT_VEC_NEAR(o->points[mount.indices[0]], 1, 2, 3, 0);
    EXPECT_FLOAT_EQ(firstPolygonOf(o, "Hull").specular, 0.25f);
    objectFree(o);

    struct Bad {
        const char* text;
        const char* line;
    };
    const Bad bad[] = {
        {"box Hull 0 0 0 1 1\n", "line 1"},
        {"point 1 2 3\npolygon S 0 4\n", "names point 4"},
        {"surface S texture CTEX wavy x a.pcx\n", "line 1"},
        {"\n\nfrobnicate\n", "line 3"},
        {"marker \"unterminated 1 2 3\n", "line 1"},
    };
    for (const Bad& b : bad) {
        lw::Model bm;
        EXPECT_FALSE(lw::parseDescription(b.text, bm, &error)) << b.text;
        EXPECT_NE(error.find(b.line), std::string::npos) << error;
    }
}

}  // namespace
