/*
 * Builds LWOB models in memory and writes them as big-endian chunk files. A Model gathers points,
 * surfaces and polygons; the shape functions add to it through addPoint(), addPolygon() and
 * addFacing(), and parseDescription() calls them from lines of text. Polygons refer to points by
 * index and to surfaces by number, so the order in which both were added is part of the model.
 * encode() does not test those references: check() does, and belongs between building and
 * encoding.
 */
#include "lwob/lwob_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/line_reader.h"
#include "krx/core/bytes.h"

namespace lwobwriter {

namespace {

constexpr double kPi = 3.14159265358979323846;

Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - b.y * a.z, b.x * a.z - a.x * b.z, a.x * b.y - b.x * a.y};
}
Vec normalised(Vec v) {
    float l = std::sqrt(dot(v, v));
    return l > 0 ? Vec{v.x / l, v.y / l, v.z / l} : v;
}

// A zero-terminated string padded to an even length.
void paddedString(ByteWriter& w, const std::string& s) {
    w.text(s);
    w.u8v(0);
    if ((s.size() + 1) & 1) w.u8v(0);
}

// Must agree with paddedString(), because the size is written ahead of the text: "Box" takes 4
// bytes and "Hull" takes 6.
size_t paddedSize(const std::string& s) { return (s.size() + 2) & ~size_t(1); }

// Writes 0 as the size and reports where it stands, so that endChunk() can fill it in once the
// contents are written. `id` must have at least four characters.
void beginChunk(ByteWriter& w, const char* id, size_t* sizeAt) {
    w.text(std::string_view(id, 4));
    *sizeAt = w.size();
    w.be32(0);
}

void endChunk(ByteWriter& w, size_t sizeAt) {
    // The size leaves out the id and the size field itself, so PNTS with one point says 12. The
    // contents written here have even lengths, so no padding byte follows.
    w.patchBe32(sizeAt, static_cast<u32>(w.size() - sizeAt - 4));
}

void subChunk16(ByteWriter& w, const char* id, u16 value) {
    w.text(std::string_view(id, 4));
    w.be16(2);
    w.be16(value);
}

void subChunkText(ByteWriter& w, const char* id, const std::string& text) {
    w.text(std::string_view(id, 4));
    w.be16(static_cast<u16>(paddedSize(text)));
    paddedString(w, text);
}

void subChunkVec(ByteWriter& w, const char* id, Vec v) {
    w.text(std::string_view(id, 4));
    w.be16(12);
    w.beFloat(v.x);
    w.beFloat(v.y);
    w.beFloat(v.z);
}

// Negative numbers and empty strings stand for settings that were not given; those are left out
// instead of being written as 0.
void writeSurface(ByteWriter& w, const Surface& s) {
    size_t at;
    beginChunk(w, "SURF", &at);
    paddedString(w, s.name);
    if (s.hasColour) {
        w.text("COLR");
        w.be16(4);
        w.u8v(s.red);
        w.u8v(s.green);
        w.u8v(s.blue);
        w.u8v(0);
    }
    if (s.flags) subChunk16(w, "FLAG", s.flags);
    if (s.luminosity >= 0) subChunk16(w, "LUMI", static_cast<u16>(s.luminosity));
    if (s.specular >= 0) subChunk16(w, "SPEC", static_cast<u16>(s.specular));
    if (s.reflection >= 0) subChunk16(w, "REFL", static_cast<u16>(s.reflection));
    if (s.transparency >= 0) subChunk16(w, "TRAN", static_cast<u16>(s.transparency));
    // The sub-chunks that follow describe this texture, so it has to come first. Without a
    // texture, the image, axis, centre and size are dropped.
    if (!s.textureChunk.empty()) {
        subChunkText(w, s.textureChunk.c_str(), s.mapKind);
        if (!s.image.empty()) subChunkText(w, "TIMG", s.image);
        if (s.axis >= 0) subChunk16(w, "TFLG", static_cast<u16>(s.axis));
        if (s.hasCentre) subChunkVec(w, "TCTR", s.centre);
        if (s.hasSize) subChunkVec(w, "TSIZ", s.size);
    }
    endChunk(w, at);
}

}  // namespace

u16 Model::addPoint(Vec p) {
    points.push_back(p);
    return static_cast<u16>(points.size() - 1);
}

// Numbers start at 1 and follow the order of first use, which is also the order of the names in
// SRFS. An unknown name is added, so asking for a number can change the model.
u16 Model::surfaceNumber(const std::string& name) {
    for (size_t i = 0; i < surfaces.size(); ++i)
        if (surfaces[i].name == name) return static_cast<u16>(i + 1);
    Surface s;
    s.name = name;
    surfaces.push_back(s);
    return static_cast<u16>(surfaces.size());
}

// Finish with the reference before naming another surface: a new name appends to `surfaces`, which
// may move the entries.
Surface& Model::surface(const std::string& name) { return surfaces[surfaceNumber(name) - 1]; }

void Model::addPolygon(const std::string& surfaceName, std::vector<u16> indices) {
    Polygon p;
    p.indices = std::move(indices);
    p.surface = surfaceNumber(surfaceName);
    polygons.push_back(std::move(p));
}

// Turns the polygon so that its normal points towards `outward`. For box corners 0, 2, 3, 1 the
// edges are (0, 1, 0) and (1, 0, 0) and their cross product is (0, 0, -1), so with `outward` (0,
// 0, -1) the order stays. Lists of fewer than three points are added as they are.
void Model::addFacing(const std::string& surfaceName, std::vector<u16> indices, Vec outward) {
    // The normal as the reader finds it: from the first run of three
    // vertices that are not in line.
    for (size_t k = 0; k + 2 < indices.size(); ++k) {
        Vec e1 = normalised(sub(points[indices[k + 1]], points[indices[k]]));
        Vec e2 = normalised(sub(points[indices[k + 2]], points[indices[k + 1]]));
        float d = dot(e1, e2);
        // Unit edges with a dot product of 1 or -1 lie in line and give no normal, so the next
        // corner is tried. If none serves, the order stays as given.
        if (d == 1.0f || d == -1.0f) continue;
        if (dot(cross(e1, e2), outward) < 0) std::reverse(indices.begin(), indices.end());
        break;
    }
    addPolygon(surfaceName, std::move(indices));
}

// An empty model gives 36 bytes: 12 for the form header and 8 for each of the three empty chunks.
std::vector<u8> encode(const Model& model) {
    ByteWriter w;
    w.text("FORM");
    w.be32(0);
    w.text("LWOB");
    size_t at;
    beginChunk(w, "PNTS", &at);
    for (const Vec& p : model.points) {
        w.beFloat(p.x);
        w.beFloat(p.y);
        w.beFloat(p.z);
    }
    endChunk(w, at);
    beginChunk(w, "SRFS", &at);
    for (const Surface& s : model.surfaces) paddedString(w, s.name);
    endChunk(w, at);
    beginChunk(w, "POLS", &at);
    for (const Polygon& p : model.polygons) {
        w.be16(static_cast<u16>(p.indices.size()));
        for (u16 i : p.indices) w.be16(i);
        w.be16(p.surface);
    }
    endChunk(w, at);
    // A surface with omitChunk set is still named in SRFS, so the surface numbers in POLS do not
    // shift.
    for (const Surface& s : model.surfaces)
        if (!s.omitChunk) writeSurface(w, s);
    w.patchBe32(4, static_cast<u32>(w.size() - 8));
    return w.data();
}

bool writeFile(const Model& model, const std::string& hostPath) {
    std::vector<u8> bytes = encode(model);
    std::ofstream out(hostPath, std::ios::binary);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Reports the first limit broken. `error` may be null and is left alone on success.
bool check(const Model& model, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (model.points.size() > 0xFFFF) return fail("more than 65535 points");
    if (model.polygons.size() > 0xFFFF) return fail("more than 65535 polygons");
    for (size_t i = 0; i < model.polygons.size(); ++i) {
        const Polygon& p = model.polygons[i];
        if (p.indices.size() > 32)
            return fail("polygon " + std::to_string(i) + " has more than 32 vertices");
        for (u16 v : p.indices)
            if (v >= model.points.size())
                return fail("polygon " + std::to_string(i) + " names point " + std::to_string(v));
        // Surface numbers start at 1, so 0 stands for none and the highest valid number equals the
        // count.
        if (p.surface == 0 || p.surface > model.surfaces.size())
            return fail("polygon " + std::to_string(i) + " has no surface");
    }
    for (const Surface& s : model.surfaces)
        if (s.name.size() > 63) return fail("surface name longer than 63 characters: " + s.name);
    return true;
}

// ---- shapes -------------------------------------------------------------------

void addBox(Model& m, const std::string& surface, Vec c, Vec size) {
    float hx = size.x / 2, hy = size.y / 2, hz = size.z / 2;
    u16 base = static_cast<u16>(m.points.size());
    // The bits of `i` pick the corner: bit 0 for x, bit 1 for y, bit 2 for z, so corner 5 lies at
    // +x, -y, +z. The face lists below depend on this numbering.
    for (int i = 0; i < 8; ++i)
        m.addPoint(
            {c.x + ((i & 1) ? hx : -hx), c.y + ((i & 2) ? hy : -hy), c.z + ((i & 4) ? hz : -hz)});
    auto p = [&](int i) { return static_cast<u16>(base + i); };
    m.addFacing(surface, {p(0), p(2), p(3), p(1)}, {0, 0, -1});
    m.addFacing(surface, {p(4), p(5), p(7), p(6)}, {0, 0, 1});
    m.addFacing(surface, {p(0), p(1), p(5), p(4)}, {0, -1, 0});
    m.addFacing(surface, {p(2), p(6), p(7), p(3)}, {0, 1, 0});
    m.addFacing(surface, {p(0), p(4), p(6), p(2)}, {-1, 0, 0});
    m.addFacing(surface, {p(1), p(3), p(7), p(5)}, {1, 0, 0});
}

namespace {

// The points of an ellipsoid: the top pole, rings - 1 circles, the bottom
// pole. Returns the index of the top pole.
u16 ellipsoidPoints(Model& m, Vec c, Vec r, int segments, int rings) {
    // With 8 segments and 4 rings this adds 1 + 3 * 8 + 1 = 26 points. Their order must stay,
    // because ellipsoidFaces() computes point numbers from `top`, `segments` and `rings`.
    u16 top = m.addPoint({c.x, c.y + r.y, c.z});
    for (int ring = 1; ring < rings; ++ring) {
        // `phi` runs down from the top pole. The poles are left out of the loop, since a whole
        // circle would fall on one point there.
        double phi = kPi * ring / rings;
        for (int s = 0; s < segments; ++s) {
            double theta = 2 * kPi * s / segments;
            m.addPoint({c.x + static_cast<float>(r.x * std::sin(phi) * std::cos(theta)),
                        c.y + static_cast<float>(r.y * std::cos(phi)),
                        c.z + static_cast<float>(r.z * std::sin(phi) * std::sin(theta))});
        }
    }
    m.addPoint({c.x, c.y - r.y, c.z});
    return top;
}

Vec faceCentre(const Model& m, const std::vector<u16>& idx) {
    Vec s;
    for (u16 i : idx) {
        s.x += m.points[i].x;
        s.y += m.points[i].y;
        s.z += m.points[i].z;
    }
    float n = static_cast<float>(idx.size());
    return {s.x / n, s.y / n, s.z / n};
}

// Every face of an ellipsoid with the surface chosen per face.
template <class SurfaceOf>
void ellipsoidFaces(Model& m, Vec c, int segments, int rings, u16 top, SurfaceOf surfaceOf) {
    // Right only if ellipsoidPoints() added the points with the same counts. The faces come to
    // segments * rings, which is 32 for 8 by 4.
    u16 bottom = static_cast<u16>(top + 1 + (rings - 1) * segments);
    auto ringPoint = [&](int ring, int s) {
        // The remainder closes the circle: with 8 segments, s = 8 is the same point as s = 0.
        return static_cast<u16>(top + 1 + (ring - 1) * segments + (s % segments));
    };
    auto add = [&](std::vector<u16> idx) {
        // The direction from the ellipsoid's centre to the face is used twice, to choose the
        // surface and to turn the face outwards.
        Vec centre = faceCentre(m, idx);
        Vec outward = sub(centre, c);
        m.addFacing(surfaceOf(outward), std::move(idx), outward);
    };
    for (int s = 0; s < segments; ++s) {
        add({top, ringPoint(1, s), ringPoint(1, s + 1)});
        for (int ring = 1; ring + 1 < rings; ++ring)
            add({ringPoint(ring, s), ringPoint(ring + 1, s), ringPoint(ring + 1, s + 1),
                 ringPoint(ring, s + 1)});
        add({ringPoint(rings - 1, s), bottom, ringPoint(rings - 1, s + 1)});
    }
}

}  // namespace

void addSphere(Model& m, const std::string& surface, Vec centre, Vec radii, int segments,
               int rings) {
    segments = std::max(segments, 3);
    // With one ring there would be no circle between the poles, and the faces would name points
    // that were not added.
    rings = std::max(rings, 2);
    u16 top = ellipsoidPoints(m, centre, radii, segments, rings);
    ellipsoidFaces(m, centre, segments, rings, top, [&](Vec) { return surface; });
}

// A polygon of a single point: it marks a position, and the surface name tells which one.
void addMarker(Model& m, const std::string& surface, Vec at) {
    u16 i = m.addPoint(at);
    m.addPolygon(surface, {i});
}

// The nose points along +z and the origin lies inside the hull. A length of 10 gives width 4 and
// height 1.5, with the nose at z = 5, a full ring at 1.67 and a ring scaled to 0.8 at -5. Six
// triangles join the nose to the middle ring, and six quads join the two rings.
void addShipHull(Model& m, float length, int beamMounts, int torpedoTubes) {
    const float half = length / 2, width = length * 0.4f, height = length * 0.15f;
    const int sides = 6;
    m.surface("Hull").flags = kFlagSmooth;
    Surface& engine = m.surface("Engine");
    engine.red = 255, engine.green = 160, engine.blue = 60;
    engine.flags = kFlagLuminous;
    engine.luminosity = 200;
    Surface& bridge = m.surface("Bridge");
    bridge.red = 150, bridge.green = 160, bridge.blue = 190;

    auto ring = [&](float z, float scale) {
        u16 first = static_cast<u16>(m.points.size());
        for (int i = 0; i < sides; ++i) {
            double a = 2 * kPi * i / sides;
            m.addPoint({static_cast<float>(width / 2 * scale * std::cos(a)),
                        static_cast<float>(height / 2 * scale * std::sin(a)), z});
        }
        return first;
    };
    u16 nose = m.addPoint({0, 0, half});
    u16 mid = ring(half / 3, 1.0f);
    u16 aft = ring(-half, 0.8f);
    for (int i = 0; i < sides; ++i) {
        u16 a = static_cast<u16>(mid + i), b = static_cast<u16>(mid + (i + 1) % sides);
        u16 c = static_cast<u16>(aft + (i + 1) % sides), d = static_cast<u16>(aft + i);
        Vec out = faceCentre(m, {a, b, c, d});
        // The centre of a side quad lies aft of the origin; dropping z leaves a purely sideways
        // direction to turn the quad by.
        out.z = 0;
        m.addFacing("Hull", {nose, a, b}, faceCentre(m, {nose, a, b}));
        m.addFacing("Hull", {a, b, c, d}, out);
    }
    std::vector<u16> cap;
    for (int i = 0; i < sides; ++i) cap.push_back(static_cast<u16>(aft + i));
    m.addFacing("Engine", cap, {0, 0, -1});

    // The box is length * 0.06 high and its centre is length * 0.03 above height / 2, so its
    // underside sits at height / 2.
    addBox(m, "Bridge", {0, height / 2 + length * 0.03f, half / 6},
           {width * 0.25f, length * 0.06f, length * 0.15f});

    // Registry decals, just off the top and bottom of the hull.
    auto decal = [&](const char* name, float y, Vec outward) {
        u16 a = m.addPoint({-width / 6, y, -half / 2});
        u16 b = m.addPoint({width / 6, y, -half / 2});
        u16 c = m.addPoint({width / 6, y, 0});
        u16 d = m.addPoint({-width / 6, y, 0});
        m.addFacing(name, {a, b, c, d}, outward);
    };
    // The six-sided ring reaches sin 60 = 0.866 of height / 2, so a factor of 0.9 keeps the decal
    // just clear of the hull. At length 10 that is 0.675 against 0.65.
    decal("decal_top", height / 2 * 0.9f, {0, 1, 0});
    decal("decal_bottom", -height / 2 * 0.9f, {0, -1, 0});

    for (int n = 1; n <= beamMounts; ++n) {
        // Spreads the mounts evenly from -0.4 to 0.4 of the width: at length 10, three stand at
        // -1.6, 0 and 1.6. A single mount needs its own case, or the fraction would be 0 / 0.
        float x = beamMounts == 1 ? 0 : width * 0.4f * (2.0f * (n - 1) / (beamMounts - 1) - 1.0f);
        Vec start{x, height / 4, half / 3};
        addMarker(m, "ZeltorStart " + std::to_string(n), start);
        // One unit further along z, so the line from ZeltorStart to ZeltorDir runs straight ahead.
        addMarker(m, "ZeltorDir " + std::to_string(n), {x, height / 4, half / 3 + 1.0f});
    }
    for (int n = 1; n <= torpedoTubes; ++n) {
        float x =
            torpedoTubes == 1 ? 0 : width * 0.1f * (2.0f * (n - 1) / (torpedoTubes - 1) - 1.0f);
        addMarker(m, "PhotonStart " + std::to_string(n), {x, -height / 8, half * 0.8f});
        addMarker(m, "PhotonDir " + std::to_string(n), {x, -height / 8, half * 0.8f + 1.0f});
    }
    addMarker(m, "TractorStart", {0, -height / 4, half / 3});
}

void addShield(Model& m, Vec radii, int segments, int rings) {
    // The lambda below picks names by position, so this order must match its indices.
    static const char* kSections[] = {"ShieldFore", "ShieldAft", "ShieldStarboard",
                                      "ShieldPort", "ShieldTop", "ShieldBottom"};
    for (const char* name : kSections) {
        Surface& s = m.surface(name);
        s.red = 80, s.green = 140, s.blue = 255;
        s.flags = kFlagDoubleSided;
        s.transparency = 128;
    }
    segments = std::max(segments, 4);
    rings = std::max(rings, 2);
    Vec c{0, 0, 0};
    u16 top = ellipsoidPoints(m, c, radii, segments, rings);
    ellipsoidFaces(m, c, segments, rings, top, [&](Vec d) -> std::string {
        // The longest axis of the direction decides, and z wins ties over x, and x over y: (3, 1,
        // -4) is ShieldAft and (2, 2, 1) is ShieldStarboard. Distances are not scaled by the
        // radii, so a flat shield gets small top and bottom sections.
        float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
        if (az >= ax && az >= ay) return d.z >= 0 ? kSections[0] : kSections[1];
        if (ax >= ay) return d.x >= 0 ? kSections[2] : kSections[3];
        return d.y >= 0 ? kSections[4] : kSections[5];
    });
}

// ---- text description -----------------------------------------------------------

namespace {

// Reads the words of a statement in turn, starting after the first, which names the statement.
// `ok` turns false on a bad or missing word and stays so, which lets callers read several values
// and test once. `w` is a reference, so the word list must outlive this object.
struct Args {
    const std::vector<std::string>& w;
    size_t i = 1;
    bool ok = true;
    bool more() const { return i < w.size(); }
    const std::string& word() {
        // Static, because the returned reference has to outlast the call.
        static const std::string kEmpty;
        if (!more()) {
            ok = false;
            return kEmpty;
        }
        return w[i++];
    }
    float f() {
        float v = 0;
        if (!toolio::parseFloat(word(), &v)) ok = false;
        return v;
    }
    Vec vec() {
        Vec v;
        v.x = f();
        v.y = f();
        v.z = f();
        return v;
    }
    long n(long lo, long hi) {
        long v = 0;
        if (!toolio::parseInteger(word(), &v, lo, hi)) ok = false;
        return v;
    }
};

// Options may come in any order, and a second statement for the same name adds to the first. Flags
// can be set here but not cleared. A failure may leave the surface half filled.
bool parseSurface(Args& a, Model& m) {
    Surface& s = m.surface(a.word());
    while (a.ok && a.more()) {
        std::string key = a.word();
        if (key == "colour" || key == "color") {
            s.hasColour = true;
            s.red = static_cast<u8>(a.n(0, 255));
            s.green = static_cast<u8>(a.n(0, 255));
            s.blue = static_cast<u8>(a.n(0, 255));
        } else if (key == "smooth") {
            s.flags |= kFlagSmooth;
        } else if (key == "luminous") {
            s.flags |= kFlagLuminous;
        } else if (key == "double") {
            s.flags |= kFlagDoubleSided;
        } else if (key == "lumi") {
            s.luminosity = static_cast<int>(a.n(0, 65535));
        } else if (key == "spec") {
            s.specular = static_cast<int>(a.n(0, 65535));
        } else if (key == "refl") {
            s.reflection = static_cast<int>(a.n(0, 65535));
        } else if (key == "tran") {
            s.transparency = static_cast<int>(a.n(0, 65535));
        } else if (key == "texture") {
            s.textureChunk = a.word();
            // writeSurface() writes this word as the four-byte id of a sub-chunk, so other words
            // are turned down here.
            if (s.textureChunk != "CTEX" && s.textureChunk != "DTEX" && s.textureChunk != "TTEX")
                return false;
            std::string kind = a.word();
            if (kind == "planar")
                s.mapKind = "Planar Image Map";
            else if (kind == "cylindrical")
                s.mapKind = "Cylindrical Image Map";
            else if (kind == "spherical")
                s.mapKind = "Spherical Image Map";
            else
                return false;
            std::string axis = a.word();
            // The axes are the single bits 1, 2 and 4 that end up in TFLG; -2 marks a word that is
            // none of them and is rejected next.
            s.axis = axis == "x" ? 1 : axis == "y" ? 2 : axis == "z" ? 4 : -2;
            if (s.axis < 0) return false;
            s.image = a.word();
        } else if (key == "centre" || key == "center") {
            s.hasCentre = true;
            s.centre = a.vec();
        } else if (key == "size") {
            s.hasSize = true;
            s.size = a.vec();
        } else {
            return false;
        }
    }
    return a.ok;
}

// `words` must not be empty. A shape is added once its values have been read, but a leftover word
// is noticed after that, so a false result can leave the shape in the model.
bool parseStatement(const std::vector<std::string>& words, Model& m) {
    Args a{words};
    const std::string& op = words[0];
    if (op == "surface") return parseSurface(a, m);
    if (op == "point") {
        Vec p = a.vec();
        if (a.ok) m.addPoint(p);
    } else if (op == "polygon") {
        std::string surface = a.word();
        // 65534 is the last index that check() can accept, since it allows 65535 points. The
        // points keep the order written, as addPolygon() does not turn them.
        std::vector<u16> idx;
        while (a.ok && a.more()) idx.push_back(static_cast<u16>(a.n(0, 65534)));
        if (a.ok && !idx.empty()) m.addPolygon(surface, idx);
        return a.ok && !idx.empty();
    } else if (op == "box") {
        std::string surface = a.word();
        Vec c = a.vec(), s = a.vec();
        if (a.ok) addBox(m, surface, c, s);
    } else if (op == "sphere") {
        std::string surface = a.word();
        Vec c = a.vec();
        float r = a.f();
        // The largest sphere, 256 by 128, has 32514 points and 32768 polygons, so one fits the
        // limits of check() and two do not.
        long seg = a.n(3, 256), rings = a.n(2, 128);
        if (a.ok)
            addSphere(m, surface, c, {r, r, r}, static_cast<int>(seg), static_cast<int>(rings));
    } else if (op == "ellipsoid") {
        std::string surface = a.word();
        Vec c = a.vec(), r = a.vec();
        long seg = a.n(3, 256), rings = a.n(2, 128);
        if (a.ok) addSphere(m, surface, c, r, static_cast<int>(seg), static_cast<int>(rings));
    } else if (op == "marker") {
        std::string surface = a.word();
        Vec p = a.vec();
        if (a.ok) addMarker(m, surface, p);
    } else if (op == "ship") {
        float length = a.f();
        long beams = a.n(0, 16), tubes = a.n(0, 16);
        if (a.ok) addShipHull(m, length, static_cast<int>(beams), static_cast<int>(tubes));
    } else if (op == "shield") {
        Vec r = a.vec();
        long seg = a.n(4, 256), rings = a.n(2, 128);
        if (a.ok) addShield(m, r, static_cast<int>(seg), static_cast<int>(rings));
    } else {
        return false;
    }
    return a.ok && !a.more();
}

}  // namespace

bool parseDescription(std::string_view text, Model& model, std::string* error) {
    // A word that begins with '#' starts a comment; a name in quotes may
    // hold one.
    toolio::LineReader lines(text, toolio::Comments::None);
    std::vector<std::string> words;
    while (lines.next()) {
        const bool ok = toolio::splitQuotedWords(lines.line(), true, &words);
        // A line with nothing but a comment gives no words, and parseStatement() needs at least
        // one.
        if (ok && words.empty()) continue;
        if (!ok || !parseStatement(words, model))
            return lines.fail(error, "cannot read \"" + std::string(lines.line()) + "\"");
    }
    // The whole model is tested at the end, so a polygon may name a point that a later line adds.
    // Whatever `model` held before the call is tested too.
    return check(model, error);
}

}  // namespace lwobwriter
