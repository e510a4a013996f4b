// Writer of LightWave object files (IFF FORM "LWOB": PNTS, SRFS, POLS and
// SURF with its COLR, FLAG, LUMI, SPEC, REFL, TRAN and texture
// sub-chunks), with shape builders for the game's models: boxes, spheres
// and planets, ship hulls with their named mount and decal surfaces, and
// shield meshes split into the six shield sections. A small text
// description (lwobParseDescription) drives the same builders from the
// command-line tool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace lwobwriter {

struct Vec {
    float x = 0, y = 0, z = 0;
};

// FLAG bits.
constexpr u16 kFlagLuminous = 0x1;
constexpr u16 kFlagSmooth = 0x4;
constexpr u16 kFlagDoubleSided = 0x100;

struct Surface {
    std::string name;
    bool hasColour = true;
    u8 red = 200, green = 200, blue = 200;
    u16 flags = 0;
    // Values in 1/256 (256 = 1.0); -1 leaves the sub-chunk out.
    int luminosity = -1;
    int specular = -1;
    int reflection = -1;
    int transparency = -1;
    // Texture: the sub-chunk id ("CTEX", "DTEX" or "TTEX"; empty = none),
    // the map kind text ("Planar Image Map", "Cylindrical Image Map",
    // "Spherical Image Map"), the picture, the axis bits (1 X, 2 Y, 4 Z),
    // the centre and the size.
    std::string textureChunk;
    std::string mapKind;
    std::string image;
    int axis = -1;
    bool hasCentre = false, hasSize = false;
    Vec centre, size;
    // Names the surface in SRFS but writes no SURF chunk for it (the reader
    // then gives it the defaults).
    bool omitChunk = false;
};

struct Polygon {
    std::vector<u16> indices;
    u16 surface = 1;  // 1-based, in the order of the surfaces
};

struct Model {
    std::vector<Vec> points;
    std::vector<Surface> surfaces;
    std::vector<Polygon> polygons;

    u16 addPoint(Vec p);
    // The 1-based number of the named surface, made with defaults if new.
    u16 surfaceNumber(const std::string& name);
    Surface& surface(const std::string& name);
    void addPolygon(const std::string& surfaceName, std::vector<u16> indices);
    // Adds a polygon turned so that its normal points along `outward`.
    void addFacing(const std::string& surfaceName, std::vector<u16> indices, Vec outward);
};

// The file's bytes.
std::vector<u8> encode(const Model& model);
// Writes the file at a host path; false on failure.
bool writeFile(const Model& model, const std::string& hostPath);
// Checks what the reader requires: at most 65535 points, at most 32
// vertices a polygon, indices and surface numbers in range.
bool check(const Model& model, std::string* error);

// Shapes.
void addBox(Model& m, const std::string& surface, Vec centre, Vec size);
void addSphere(Model& m, const std::string& surface, Vec centre, Vec radii, int segments,
               int rings);
// A single-point polygon: a marker whose first vertex names a point
// (weapon mounts, emitters).
void addMarker(Model& m, const std::string& surface, Vec at);
// A ship hull pointing along +Z: surfaces "Hull", "Bridge" and "Engine",
// the decal surfaces "decal_top" and "decal_bottom", beam mounts
// "ZeltorStart n" / "ZeltorDir n", torpedo tubes "PhotonStart n" /
// "PhotonDir n" and the tractor emitter "TractorStart".
void addShipHull(Model& m, float length, int beamMounts, int torpedoTubes);
// A closed ellipsoid split into the surfaces "ShieldFore", "ShieldAft",
// "ShieldStarboard", "ShieldPort", "ShieldTop" and "ShieldBottom"
// (translucent, double-sided) by each polygon's direction from the centre.
void addShield(Model& m, Vec radii, int segments, int rings);

// Reads a text description into the model. One statement a line, '#'
// comments, names with blanks in double quotes:
//   surface NAME [colour R G B] [smooth] [luminous] [double]
//           [lumi N] [spec N] [refl N] [tran N]
//           [texture CTEX|DTEX|TTEX planar|cylindrical|spherical x|y|z IMAGE
//            [centre X Y Z] [size X Y Z]]
//   point X Y Z
//   polygon SURFACE I J K ...
//   box SURFACE CX CY CZ SX SY SZ
//   sphere SURFACE CX CY CZ RADIUS SEGMENTS RINGS
//   ellipsoid SURFACE CX CY CZ RX RY RZ SEGMENTS RINGS
//   marker SURFACE X Y Z
//   ship LENGTH BEAMS TUBES
//   shield RX RY RZ SEGMENTS RINGS
// Returns false with a message naming the line on error.
bool parseDescription(std::string_view text, Model& model, std::string* error);

}  // namespace lwobwriter
