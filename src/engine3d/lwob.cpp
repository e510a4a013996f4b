/*
 * Builds an Object3D from a LightWave file in two stages. walkForm first hands each known chunk to
 * its reader, which fills the object's points and polygons and gathers the surfaces, with their
 * polygon lists, in g_lwob. lwobBuildSurfaces then copies the surface settings onto the polygons,
 * loads the pictures and computes texture coordinates; it looks up points through the polygon
 * indices, so it may run only after walkForm has checked them. The readers share g_lwob, so one
 * load must end before another starts. SRFS has to precede POLS and SURF, or their references to
 * surfaces find nothing.
 */
#include "engine3d/lwob.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/lib3d.h"
#include "engine3d/texture.h"
#include "host/process.h"
#include "krx/core/bytes.h"

namespace {

// Puts the first character in the highest byte, so the value equals what be32 reads from the file:
// "FORM" gives 0x464F524D. Being constexpr, it can serve as a case label.
constexpr u32 tag(const char (&s)[5]) {
    return (u32(u8(s[0])) << 24) | (u32(u8(s[1])) << 16) | (u32(u8(s[2])) << 8) | u32(u8(s[3]));
}

constexpr u32 kForm = tag("FORM");
constexpr u32 kLwob = tag("LWOB");
constexpr u32 kPnts = tag("PNTS");
constexpr u32 kSrfs = tag("SRFS");
constexpr u32 kPols = tag("POLS");
constexpr u32 kSurf = tag("SURF");

constexpr int kMaxSurfaces = 0x7FFF;  // POLS surface numbers above this mean detail polygons
constexpr double kPi = 3.14159265358979323846;

// State of the one load in progress; cleared when the file is done.
struct LwobState {
    Object3D* object = nullptr;
    // Owned by this state until lwobLoad hands the array to the object as its last step, so a
    // refused load has to release it separately from the object.
    Surface3D* surfaces = nullptr;
    int surfaceCount = 0;
    int surfaceCapacity = 0;
    int polygonCount = 0;
    char textureDirectory[260] = {};
    // Borrowed from lwobLoad's caller; damaged prints it, so it is set before any chunk is read.
    const char* path = nullptr;
};

LwobState g_lwob;

// Ends the program after the message that the caller printed.
[[noreturn]] void fatal() { host::exitProcess(1); }

// Refuses the file: one line on the print hook, false to the caller.
bool damaged(const char* why) {
    lib3dPrintf("%s: damaged model file: %s\n", g_lwob.path, why);
    return false;
}

// A zero-terminated string padded to an even length; the text is cut to fit
// out. Returns the bytes consumed, or -1 when no terminator is found.
int lwobReadString(ByteReader& r, char* out, size_t outSize) {
    size_t start = r.pos();
    // Counts every character, even those that no longer fit in out, so an overlong name is cut but
    // the reader still ends up behind it.
    size_t len = 0;
    for (;;) {
        if (r.atEnd()) return -1;
        u8 c = r.u8v();
        if (!c) break;
        if (len + 1 < outSize) out[len] = static_cast<char>(c);
        ++len;
    }
    out[len + 1 < outSize ? len : outSize - 1] = 0;
    // The terminator counts toward the even length: "Hull" takes 5 bytes and a pad byte, "Red"
    // takes 4 and none. A pad byte missing at the very end of the data is accepted.
    if ((r.pos() - start) & 1) {
        if (!r.atEnd()) r.skip(1);
    }
    return static_cast<int>(r.pos() - start);
}

// The comparison is exact and case-sensitive. If SRFS lists a name twice, the first entry gets the
// SURF settings and the second keeps its defaults.
int lwobFindSurface(const char* name) {
    for (int i = 0; i < g_lwob.surfaceCount; ++i)
        if (std::strcmp(g_lwob.surfaces[i].name, name) == 0) return i;
    return -1;
}

// Surface numbers in POLS start at 1, so number 1 is entry 0. A number outside the names read so
// far is ignored: the polygon stays in the object but receives no surface settings. The list holds
// indices rather than pointers, so it does not depend on where the polygon array lies.
void lwobAddSurfacePolygon(int surfaceNumber, int polygonIndex) {
    if (surfaceNumber <= 0 || surfaceNumber > g_lwob.surfaceCount) return;
    Surface3D& s = g_lwob.surfaces[surfaceNumber - 1];
    if (s.polygonCount == s.polygonCapacity) {
        s.polygonCapacity += 4;
        s.polygonList = static_cast<i32*>(
            LIB3D_REALLOC(s.polygonList, sizeof(i32) * static_cast<size_t>(s.polygonCapacity)));
    }
    s.polygonList[s.polygonCount++] = polygonIndex;
}

bool lwobReadPoints(ByteReader& r, Object3D* o) {
    size_t size = r.size();
    // A point is three 4-byte floats. Checking the size first means the loop below can neither run
    // short nor leave bytes over.
    if (size % 12) return damaged("PNTS size is not a whole number of points");
    size_t count = size / 12;
    if (count > 0xFFFF) return damaged("too many points");
    // A later PNTS chunk replaces the earlier points instead of adding to them, so the old arrays
    // go first. Polygon indices are compared with the final count at the end of walkForm.
    objectReleasePoints(o->points);
    o->points = objectAllocPoints(static_cast<int>(count));
    o->pointCount = static_cast<u16>(count);
    LIB3D_FREE(o->pointLight);
    o->pointLight = nullptr;
    if (count) {
        o->pointLight = static_cast<float*>(LIB3D_MALLOC(sizeof(float) * count));
        std::memset(o->pointLight, 0, sizeof(float) * count);
    }
    // The same divisor is applied to texture centres and sizes in lwobReadSurface; changing it in
    // one place only would shift and stretch the image maps.
    float divisor = static_cast<float>(objectGetLoadDivisor());
    for (size_t i = 0; i < count; ++i) {
        Point3D& p = o->points[i];
        p.x = r.beFloat() / divisor;
        p.y = r.beFloat() / divisor;
        p.z = r.beFloat() / divisor;
    }
    return r.ok();
}

bool lwobReadSurfaceNames(ByteReader& r) {
    // The order of the names matters: the position in this list, counted from 1, is the number by
    // which POLS refers to a surface. A further SRFS chunk continues the numbering.
    while (!r.atEnd()) {
        char name[kSurfaceNameSize];
        if (lwobReadString(r, name, sizeof name) < 0) return damaged("unterminated surface name");
        if (g_lwob.surfaceCount >= kMaxSurfaces) return damaged("too many surfaces");
        if (g_lwob.surfaceCount == g_lwob.surfaceCapacity) {
            g_lwob.surfaceCapacity += 4;
            g_lwob.surfaces = g_lwob.surfaces
                                  ? objectResizeSurfaces(g_lwob.surfaces, g_lwob.surfaceCapacity)
                                  : objectAllocSurfaces(g_lwob.surfaceCapacity);
        }
        Surface3D& s = g_lwob.surfaces[g_lwob.surfaceCount++];
        // Clears the polygon list pointer and its counts too, which lwobAddSurfacePolygon relies
        // on when it grows the list for the first time.
        std::memset(&s, 0, sizeof s);
        std::memcpy(s.name, name, sizeof s.name);
        s.colour = lib3dColourFromRgb15(0x7FFF);
        // Kept when the SURF chunk has no REFL; lwobBuildSurfaces copies it into each polygon's
        // diffuse, where 0 would replace the 1.0 set by the POLS reader.
        s.reflection = 1.0f;
    }
    return true;
}

// The chunk is taken by value so that it can be read twice. The first pass checks every record and
// sizes one index block for all polygons; the second can then fill it without further bounds
// checks. A triangle takes 10 bytes in the file (count, three indices, surface) and 6 in the
// block.
bool lwobReadPolygons(ByteReader chunk, Object3D* o) {
    // First pass: count the polygons and the index bytes.
    ByteReader r = chunk;
    size_t added = 0, heapBytes = 0;
    while (!r.atEnd()) {
        u16 n = r.be16();
        if (n > kMaxPolygonVertices) {
            lib3dPrintf("Too many points %d!!!\n", n);
            fatal();
        }
        r.skip(2u * n);
        u16 surface = r.be16();
        if (!r.ok()) return damaged("POLS record runs past its chunk");
        if (surface >= 0x8000) {
            lib3dPrintf("Surface polygons not yet supported\n");
            fatal();
        }
        ++added;
        heapBytes += 2u * n;
    }
    // The polygons hold pointers into this block, so growing it could move it away from under
    // them.
    if (o->indexHeap) {
        lib3dPrintf("Can't realloc polyPointHeap!\n");
        fatal();
    }
    size_t first = static_cast<size_t>(g_lwob.polygonCount);
    // The object's polygon count is 16 bits wide; a larger total would be cut when it is stored
    // below.
    if (first + added > 0xFFFF) return damaged("too many polygons");
    size_t total = first + added;
    o->polygons = o->polygons ? objectResizePolygons(o->polygons, static_cast<int>(total))
                              : objectAllocPolygons(static_cast<int>(total));
    o->indexHeap = objectAllocBytes(static_cast<u32>(heapBytes));
    o->indexHeapSize = static_cast<u32>(heapBytes);
    g_lwob.polygonCount = static_cast<int>(total);
    o->polygonCount = static_cast<u16>(total);

    // Second pass: fill them.
    r = chunk;
    auto* cursor = reinterpret_cast<u16*>(o->indexHeap);
    for (size_t i = first; i < total; ++i) {
        Polygon3D& p = o->polygons[i];
        std::memset(&p, 0, sizeof p);
        u16 n = r.be16();
        if (!n) lib3dPrintf("zero vertex count\n");
        // Each polygon's indices follow directly after those of the one before, in file order; the
        // object's block owns the memory, not the polygon.
        p.indices = cursor;
        p.vertexCount = n;
        p.specular = 1.0f;
        p.diffuse = 1.0f;
        for (u16 v = 0; v < n; ++v) cursor[v] = r.be16();
        cursor += n;
        u16 surface = r.be16();
        lwobAddSurfacePolygon(surface, static_cast<int>(i));
    }
    return r.ok();
}

bool textIs(const u8* data, size_t size, const char* text) {
    // The terminator is part of the comparison, so a longer text that merely begins with the
    // wanted one does not match.
    size_t n = std::strlen(text) + 1;
    return size >= n && std::memcmp(data, text, n) == 0;
}

// An unknown projection gives 0, and mapVertex then treats the surface as spherical, its last
// case.
u32 mapKind(const u8* data, size_t size) {
    if (textIs(data, size, "Planar Image Map")) return kMapPlanar;
    if (textIs(data, size, "Spherical Image Map")) return kMapSpherical;
    if (textIs(data, size, "Cylindrical Image Map")) return kMapCylindrical;
    return 0;
}

bool lwobReadSurface(ByteReader& r) {
    char name[kSurfaceNameSize];
    if (lwobReadString(r, name, sizeof name) < 0) return damaged("unterminated SURF name");
    int index = lwobFindSurface(name);
    if (index < 0) return true;  // not named in SRFS: skipped
    Surface3D& s = g_lwob.surfaces[index];
    // True while the sub-chunks being read belong to a colour or diffuse texture. TIMG, TFLG, TCTR
    // and TSIZ do not say which texture they describe; they go with the last texture header before
    // them.
    bool texture = false;
    float divisor = static_cast<float>(objectGetLoadDivisor());
    while (!r.atEnd()) {
        u32 id = r.be32();
        u16 size = r.be16();
        const u8* data = r.take(size);
        if (!r.ok()) return damaged("SURF sub-chunk runs past its chunk");
        ByteReader d(data, size);
        switch (id) {
            case tag("COLR"): {
                u8 red = d.u8v(), green = d.u8v(), blue = d.u8v();
                // Keeps the top 5 bits of each channel: 255, 128, 0 becomes 31, 16, 0, which packs
                // to 0x7E00.
                u32 rgb15 = (u32(red >> 3) << 10) | (u32(green >> 3) << 5) | u32(blue >> 3);
                s.colour = lib3dColourFromRgb15(rgb15);
                break;
            }
            case tag("FLAG"): {
                u16 f = d.be16();
                if (f & 0x1) s.flags |= kSurfLuminous;
                if (f & 0x4) s.flags |= kSurfSmooth;
                if (f & 0x100) s.flags |= kSurfDoubleSided;
                break;
            }
            case tag("LUMI"): {
                u16 v = d.be16();
                // Full luminosity is held just below 1: 256 is stored as 255 / 256, about 0.996.
                if (v == 256) v = 255;
                s.luminosity = v / 256.0f;
                if (v) s.flags |= kSurfLuminous;
                break;
            }
            case tag("SPEC"):
                s.specular = d.be16() / 256.0f;
                break;
            case tag("REFL"):
                s.reflection = d.be16() / 256.0f;
                break;
            case tag("TRAN"):
                if (d.be16()) s.flags |= kSurfTranslucent;
                break;
            case tag("CTEX"):
                s.flags |= kSurfColourTexture;
                texture = true;
                s.mapFlags |= mapKind(data, size);
                break;
            case tag("DTEX"):
            case tag("TTEX"):
                s.flags |= kSurfDiffuseTexture;
                texture = true;
                s.mapFlags |= mapKind(data, size);
                break;
            case tag("BTEX"):
            case tag("LTEX"):
            case tag("STEX"):
                // The settings that follow one of these headers must not overwrite the picture,
                // centre and size of the colour or diffuse texture, which share one set of fields.
                texture = false;
                break;
            case tag("TIMG"):
                if (texture) {
                    char image[256];
                    if (lwobReadString(d, image, sizeof image) < 0)
                        return damaged("unterminated TIMG");
                    lwobPictureName(image, s.textureName, sizeof s.textureName);
                }
                break;
            case tag("TFLG"):
                // Only the low three bits, the projection axis, are taken; the projection kind is
                // kept in other bits of the same field.
                if (texture) s.mapFlags |= d.be16() & 7u;
                break;
            case tag("TCTR"):
            case tag("TSIZ"):
                if (texture) {
                    Point3D& v = id == tag("TCTR") ? s.textureCentre : s.textureSize;
                    v.x = d.beFloat() / divisor;
                    v.y = d.beFloat() / divisor;
                    v.z = d.beFloat() / divisor;
                }
                break;
            default:
                break;
        }
        // Reads past the end only mark the reader as failed, so this one test covers all the cases
        // above. Ignored sub-chunks read nothing and pass.
        if (!d.ok()) return damaged("SURF sub-chunk too short");
    }
    return true;
}

// A zero texture size gives 0 instead of a division by zero, so the planar coordinate lands in the
// middle of the picture, at 0.5.
float safeRatio(float d, float s) { return s != 0.0f ? d / s : 0.0f; }

// u, v in texture widths for one vertex offset d from the texture centre.
void mapVertex(const Surface3D& s, const Point3D& d, float* u, float* v) {
    const Point3D& size = s.textureSize;
    u32 axis = s.mapFlags & 7;
    // The X bit wins over Y, and with neither set the projection runs along Z.
    int along = (axis & kMapAxisX) ? 0 : (axis & kMapAxisY) ? 1 : 2;
    // The offset is measured from the centre, hence the 0.5: with a size of 2, an x offset of -1
    // gives u = 0 and +1 gives u = 1. v is subtracted, so it falls as the offset rises.
    if (s.mapFlags & kMapPlanar) {
        switch (along) {
            case 0:
                *u = safeRatio(d.z, size.z) + 0.5f;
                *v = 0.5f - safeRatio(d.y, size.y);
                break;
            case 1:
                *u = safeRatio(d.x, size.x) + 0.5f;
                *v = 0.5f - safeRatio(d.z, size.z);
                break;
            default:
                *u = safeRatio(d.x, size.x) + 0.5f;
                *v = 0.5f - safeRatio(d.y, size.y);
                break;
        }
        return;
    }
    // Turns the offset so that q lies along the projection axis and p and r span the plane around
    // it; the angle functions then need no case for each axis.
    float p, q, r;
    switch (along) {
        case 0:
            p = d.z, q = d.x, r = -d.y;
            break;
        case 1:
            p = -d.x, q = d.y, r = d.z;
            break;
        default:
            p = -d.x, q = d.z, r = -d.y;
            break;
    }
    const float twoPi = static_cast<float>(2.0 * kPi);
    if (s.mapFlags & kMapCylindrical) {
        // The angle runs from -pi/2 to just under 3 pi/2, so u lies between about 0.25 and 1.25.
        // The texture size matters only for v, along the axis.
        float a = lwobCylinderAngle(p, q, r);
        *u = 1.0f - a / twoPi;
        float ratio = along == 0   ? safeRatio(d.x, size.x)
                      : along == 1 ? safeRatio(d.y, size.y)
                                   : safeRatio(d.z, size.z);
        *v = 0.5f - ratio;
    } else {
        float longitude, latitude;
        lwobSphereAngles(p, q, r, &longitude, &latitude);
        *u = 1.0f - longitude / twoPi;
        *v = 0.5f - latitude / static_cast<float>(kPi);
    }
}

// A vertex exactly on the seam of a round map gets u = 1.25 although its neighbour may lie near
// 0.3, which would squeeze almost the whole picture into that edge. Moving it down to 0.25 puts
// both on the same side. Each edge is tested in turn, the closing one last.
void closeSeam(float* uv, int n) {
    auto fix = [](float& a, float& b) {
        if (a >= 1.25f && b < 0.5f)
            a -= 1.0f;
        else if (b >= 1.25f && a < 0.5f)
            b -= 1.0f;
    };
    for (int j = 0; j + 1 < n; ++j) fix(uv[2 * j], uv[2 * (j + 1)]);
    if (n > 1) fix(uv[2 * (n - 1)], uv[0]);
}

// Moves a coordinate of every vertex by whole texture sizes so that the
// most negative one is at least 0.
void shiftIntoRange(float* uv, int n, int component, int size) {
    float lowest = 0.0f;
    bool negative = false;
    for (int j = 0; j < n; ++j) {
        float c = uv[2 * j + component];
        if (c < 0.0f && (!negative || c < lowest)) {
            lowest = c;
            negative = true;
        }
    }
    if (!negative) return;
    // With size 64 and a lowest value of -70, (64 + 70 - 1) / 64 truncates to 2, so 128 is added
    // and the vertex lands on 58. One shift for all vertices keeps the mapping's shape.
    double k = std::trunc((size - double(lowest) - 1.0) / size);
    if (!(k < 1e7)) k = 1e7;  // damaged sizes cannot overflow the shift
    for (int j = 0; j < n; ++j) uv[2 * j + component] += static_cast<float>(k * size);
}

void texturePolygon(Object3D* o, Polygon3D& p, const Surface3D& s, u32 handle, int width,
                    int height, u8*& cursor) {
    p.flags |= kPolyTextured;
    p.texCoords = reinterpret_cast<float*>(cursor);
    // Two floats per vertex. The advance must match the sum made in lwobBuildSurfaces, or the last
    // polygons would write past the block.
    cursor += 8u * p.vertexCount;
    // Every textured polygon holds its own reference, besides the one held by its surface.
    p.texture = textureAddRef(handle);
    // Size minus one works as a wrapping mask for powers of two, and 8 bits hold it up to a size
    // of 256, where it is 255.
    p.uMask = static_cast<u8>(width - 1);
    p.vMask = static_cast<u8>(height - 1);
    p.textureData = textureGetData(handle);
    float* uv = p.texCoords;
    int n = p.vertexCount;
    for (int j = 0; j < n; ++j) {
        const Point3D& pt = o->points[p.indices[j]];
        Point3D d{pt.x - s.textureCentre.x, pt.y - s.textureCentre.y, pt.z - s.textureCentre.z};
        mapVertex(s, d, &uv[2 * j], &uv[2 * j + 1]);
    }
    // Has to come before the scaling below, since closeSeam's limits are in texture widths, not in
    // texels.
    if (!(s.mapFlags & kMapPlanar)) closeSeam(uv, n);
    const float step = 1.0f / 65536.0f;
    for (int j = 0; j < n; ++j) {
        float& u = uv[2 * j];
        float& v = uv[2 * j + 1];
        u *= static_cast<float>(width);
        v *= static_cast<float>(height);
        // Damaged map sizes must not leave coordinates the rasterizers
        // cannot convert.
        if (!std::isfinite(u)) u = 0.0f;
        if (!std::isfinite(v)) v = 0.0f;
        // A coordinate exactly on the far edge would name the texel after the last one and wrap to
        // the first; 64 becomes 63.99998 for a width of 64.
        if (u == static_cast<float>(width)) u -= step;
        if (v == static_cast<float>(height)) v -= step;
    }
    shiftIntoRange(uv, n, 0, width);
    shiftIntoRange(uv, n, 1, height);
}

void lwobBuildSurfaces(Object3D* o) {
    u32 heap = 0;
    for (int i = 0; i < g_lwob.surfaceCount; ++i) {
        const Surface3D& s = g_lwob.surfaces[i];
        if (!(s.flags & (kSurfDiffuseTexture | kSurfColourTexture))) continue;
        // Space is reserved for every surface that asks for a texture, before it is known whether
        // its picture loads, so the block may end up larger than what is used.
        for (int k = 0; k < s.polygonCount; ++k)
            heap += 8u * o->polygons[s.polygonList[k]].vertexCount;
    }
    if (o->texCoordHeap) {
        lib3dPrintf("Already have textureHeap!!!\n");
        fatal();
    }
    if (heap) {
        o->texCoordHeap = objectAllocBytes(heap);
        o->texCoordHeapSize = heap;
    }
    u8* cursor = o->texCoordHeap;
    for (int i = 0; i < g_lwob.surfaceCount; ++i) {
        Surface3D& s = g_lwob.surfaces[i];
        u32 handle = 0;
        int width = 0, height = 0;
        if (s.flags & (kSurfDiffuseTexture | kSurfColourTexture)) {
            char path[sizeof g_lwob.textureDirectory + kSurfaceImageSize];
            std::snprintf(path, sizeof path, "%s%s", g_lwob.textureDirectory, s.textureName);
            if (s.flags & kSurfDiffuseTexture) {
                // Colour and diffuse textures are drawn the same way from here on, so the diffuse
                // flag becomes the colour flag.
                s.flags &= ~kSurfDiffuseTexture;
                s.flags |= kSurfColourTexture;
            }
            // When the picture cannot be loaded, the texture flags are cleared and the surface
            // falls back to its plain colour, flat or smooth.
            handle = textureLoad(path, &width, &height, 2);
            if (handle)
                s.texture = textureAddRef(handle);
            else
                s.flags &= ~(kSurfDiffuseTexture | kSurfColourTexture);
        }
        for (int k = 0; k < s.polygonCount; ++k) {
            Polygon3D& p = o->polygons[s.polygonList[k]];
            p.colour = s.colour;
            p.specular = s.specular;
            p.diffuse = s.reflection;
            p.polyLuminosity = s.luminosity;
            // The later tests override the earlier ones: flat, smooth, textured, translucent. A
            // smooth, textured, translucent polygon ends as the translucent kind but keeps the
            // flags of all three.
            p.kind = kKindFlat;
            if (s.flags & kSurfDoubleSided) p.flags |= kPolyDoubleSided;
            if (s.flags & kSurfSmooth) {
                p.flags |= kPolySmooth;
                p.kind = kKindSmooth;
            }
            if (s.flags & kSurfLuminous) p.flags |= kPolyLuminous;
            if (s.flags & (kSurfDiffuseTexture | kSurfColourTexture)) p.kind = kKindTextured;
            if (s.flags & kSurfTranslucent) {
                p.flags |= kPolyTranslucent;
                p.kind = kKindTranslucent;
            }
            if (handle) texturePolygon(o, p, s, handle, width, height, cursor);
        }
        // Gives up the reference from textureLoad. It comes last so that the surface and its
        // polygons have taken theirs while the texture was certainly still held.
        if (handle) textureRelease(handle);
    }
}

void setTextureDirectory(const char* path, const char* directory) {
    char* out = g_lwob.textureDirectory;
    size_t size = sizeof g_lwob.textureDirectory;
    out[0] = 0;
    if (!directory) {
        const char* slash = std::strrchr(path, '/');
        const char* back = std::strrchr(path, '\\');
        // Both kinds of slash may occur in one path, and the later one counts. The separator is
        // kept, so "models/ship.lwo" gives "models/" and the picture name can be appended
        // directly; a path without one leaves the directory empty.
        const char* last = !slash ? back : !back ? slash : (slash > back ? slash : back);
        if (last) {
            size_t n = static_cast<size_t>(last - path) + 1;
            if (n >= size) n = size - 1;
            std::memcpy(out, path, n);
            out[n] = 0;
        }
        return;
    }
    size_t n = std::strlen(directory);
    bool ends = n && (directory[n - 1] == '/' || directory[n - 1] == '\\');
    std::snprintf(out, size, "%s%s", directory, ends || !n ? "" : "/");
}

// Frees nothing: the surface array must have been handed over or released before this is called.
void clearState() { g_lwob = LwobState{}; }

// Walks the form's chunks; false when the file is damaged.
bool walkForm(ByteReader& form, u32 formSize, Object3D* o) {
    // The form's size includes the 4-byte type, which lwobLoad has already skipped. If the form
    // claims more than the file holds, the next chunk header fails and the file is refused.
    u64 position = 4;
    while (position < formSize) {
        u32 id = form.be32();
        u32 size = form.be32();
        if (!form.ok()) return damaged("chunk header runs past the file");
        const u8* data = form.take(size);
        if (!data) return damaged("chunk runs past the form");
        ByteReader chunk(data, size);
        bool ok = true;
        switch (id) {
            case kPnts:
                ok = lwobReadPoints(chunk, o);
                break;
            case kSrfs:
                ok = lwobReadSurfaceNames(chunk);
                break;
            case kPols:
                ok = lwobReadPolygons(chunk, o);
                break;
            case kSurf:
                ok = lwobReadSurface(chunk);
                break;
            default:
                break;
        }
        if (!ok) return false;
        // Eight header bytes plus the data: a PNTS chunk with two points moves on by 32. The sum
        // is 64 bits wide, so a huge size cannot wrap it and keep the loop going.
        position += u64(size) + 8;
    }
    // Every polygon's points must exist.
    for (int i = 0; i < o->polygonCount; ++i) {
        // Tested only after all chunks, because the points may follow the polygons or be replaced
        // by a later PNTS.
        const Polygon3D& p = o->polygons[i];
        for (int v = 0; v < p.vertexCount; ++v)
            if (p.indices[v] >= o->pointCount) return damaged("polygon names a missing point");
    }
    return true;
}

}  // namespace

Object3D* lwobLoad(const char* path, const char* textureDirectory) {
    clearState();
    g_lwob.path = path;
    setTextureDirectory(path, textureDirectory);
    size_t fileSize = 0;
    u8* file = lib3dReadWholeFile(path, kLwobMaxFileBytes, &fileSize);
    if (!file) {
        clearState();
        return nullptr;
    }
    ByteReader header(file, fileSize);
    u32 form = header.be32();
    u32 formSize = header.be32();
    u32 type = header.be32();
    if (!header.ok() || form != kForm || type != kLwob) {
        LIB3D_FREE(file);
        clearState();
        return nullptr;
    }
    size_t end = fileSize;
    // Bytes behind the form are left out of reach. The sum is made in 64 bits because a size near
    // the 32-bit limit would wrap to a tiny one.
    if (u64(formSize) + 8 < end) end = static_cast<size_t>(formSize) + 8;
    ByteReader body(file, end);
    body.seek(12);

    Object3D* o = objectCreate();
    g_lwob.object = o;
    bool ok = walkForm(body, formSize, o);
    // The readers copy whatever they keep, so the file can go before the surfaces are built.
    LIB3D_FREE(file);
    if (!ok) {
        objectReleaseSurfaces(g_lwob.surfaces, g_lwob.surfaceCount);
        objectFree(o);
        clearState();
        return nullptr;
    }
    lwobBuildSurfaces(o);
    o->surfaces = g_lwob.surfaces;
    o->surfaceCount = g_lwob.surfaceCount;
    clearState();
    return o;
}

// Measures the angle around the axis q. Splitting by the sign of r extends atan over the full
// circle: p = 0 gives 0 for positive r and pi for negative r. On the line r = 0 the sign of p
// decides, and a point on the axis itself gets 0.
float lwobCylinderAngle(float p, float /*q*/, float r) {
    if (r > 0.0f) return static_cast<float>(-std::atan(double(p) / r));
    if (r < 0.0f) return static_cast<float>(kPi - std::atan(double(p) / r));
    if (p > 0.0f) return static_cast<float>(-kPi / 2);
    if (p < 0.0f) return static_cast<float>(kPi / 2);
    return 0.0f;
}

void lwobSphereAngles(float p, float q, float r, float* longitude, float* latitude) {
    // On the axis the longitude has no value; pi places the point at u = 0.5, the middle of the
    // picture. This also keeps 0 / 0 out of the latitude below.
    if (p == 0.0f && r == 0.0f) {
        *longitude = static_cast<float>(kPi);
        *latitude = q == 0.0f ? 0.0f : static_cast<float>(q > 0.0f ? kPi / 2 : -kPi / 2);
        return;
    }
    *longitude = lwobCylinderAngle(p, q, r);
    *latitude = static_cast<float>(std::atan(double(q) / std::sqrt(double(p) * p + double(r) * r)));
}

void lwobPictureName(const char* imageName, char* out, size_t outSize) {
    const char* base = imageName;
    for (const char* c = imageName; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':') base = c + 1;
    // Looks for the first dot of the base name, so "hull.v2.tga" gives "hull.pcx" and
    // "C:asteroid_big.iff" gives "asteroid.pcx".
    const char* dot = std::strchr(base, '.');
    // With an extension the base is cut to 8 characters; without one it is
    // cut only to leave room for ".pcx".
    size_t limit = dot ? 8 : (outSize > 5 ? outSize - 5 : 0);
    size_t n = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
    if (n > limit) n = limit;
    std::snprintf(out, outSize, "%.*s.%s", static_cast<int>(n), base, "pcx");
}
