// The software rasterizer of the 3D device: draws pre-transformed vertices
// into a 16-bit RGB 565 target with a 16-bit z-buffer, clipped to a
// rectangle, under the render states of the device.
//
// Conventions: pixel centres lie on integer coordinates; a triangle covers
// the pixels whose centres lie inside it, with the top-left rule for
// centres on an edge. Depth 0..1 maps to z values 0..65535 and the z-buffer
// is cleared to 65535.
//
// A primitive with a vertex whose position or depth is not a finite number
// of magnitude below 2^20 draws nothing; so does a textured one whose
// texture coordinates (or, with perspective correction, reciprocal w) are
// not. Every conversion of an interpolated value to an integer is defined
// for every float (values out of range take the processor's "indefinite"
// integer, as the packed conversions do), so no input leads to undefined
// behaviour.
#pragma once

#include <array>

#include "host/device3d.h"
#include "host/types.h"

namespace host::raster {

enum class TexelFormat { Palette8, Rgb565, Rgb555, Argb1555, Argb4444 };

struct Texture {
    const u8* texels = nullptr;
    int pitch = 0;  // bytes
    int width = 0;
    int height = 0;
    TexelFormat format = TexelFormat::Rgb565;
    bool hasAlpha = false;
    const u32* palette = nullptr;  // Palette8: 256 entries 0xAARRGGBB
};

struct Target {
    u16* color = nullptr;
    int colorPitch = 0;  // in pixels
    u16* z = nullptr;    // null: no z-buffer
    int zPitch = 0;      // in values
    SurfaceRect clip;    // pixels outside are never touched
};

// The render states decoded for drawing.
struct Pipeline {
    const Texture* texture = nullptr;
    bool perspective = false;
    bool linear = false;
    u32 textureBlend = kTexBlendModulate;
    bool zTest = false;
    bool zWrite = false;
    u32 zFunc = kCmpLessEqual;
    bool gouraud = true;
    u32 fill = kFillSolid;
    u32 cull = kCullNone;
    bool blend = false;
    u32 srcBlend = kBlendOne;
    u32 destBlend = kBlendZero;
    bool alphaTest = false;
    u32 alphaFunc = kCmpAlways;
    u32 alphaRef = 0;
    bool specular = true;
    bool fog = false;
    u32 fogColor = 0;        // 0x00RRGGBB
    bool lastPixel = false;  // true: lines leave out their last pixel
};

// Builds the pipeline from raw render-state values; the texture is given
// separately because its handle needs the device's tables.
Pipeline decodeStates(const std::array<u32, kRenderStateCount>& states, const Texture* texture);

void drawTriangle(const Target& target, const Pipeline& p, const TlVertex& a, const TlVertex& b,
                  const TlVertex& c, u16 edgeFlags);

// Whether a solid fill of some triangle with its corners among these
// vertices can cover a pixel centre: false only when the box of their
// positions, rounded to 1/16 pixel as drawTriangle rounds them, holds no
// pixel centre (so no such triangle draws anything, whatever the clip and
// states). Only the positions are read; a position that is not a usable
// number gives true.
bool fillMayCoverPixel(const TlVertex* vertices, int count);
// An attribute's steps along x and y over a triangle: nx / det and ny / det,
// each rounded to float as its own division would give it.
void gradientSteps(double nx, double ny, double det, float& dx, float& dy);
void drawLine(const Target& target, const Pipeline& p, const TlVertex& a, const TlVertex& b);
void drawPoint(const Target& target, const Pipeline& p, const TlVertex& v);

// An RGB 565 pixel from 8-bit channels.
inline u16 pack565(int r, int g, int b) {
    return static_cast<u16>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The span routines come in two forms that give the same pixels: one that
// works on eight pixels at a time with SSE2 (x86-64) and a plain one for
// other machines. The packed form is used where it was compiled, unless the
// environment variable ZOR_RASTER_PATH is "plain" when the first primitive
// is drawn, or a test chooses the plain form.
enum class Path { Packed, Plain };
void setPath(Path path);
Path currentPath();
// Back to the form the machine and the environment choose (tests).
void resetPath();

}  // namespace host::raster
