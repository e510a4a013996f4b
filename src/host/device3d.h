// The host 3D device: device enumeration with capabilities, render devices
// on a surface, viewports, materials, textures with handles and execute
// buffers. An execute buffer holds pre-transformed, lit vertices followed by
// an instruction stream; the device interprets the stream and rasterizes
// into its render surface and the z-buffer attached to it.
//
// As with the display device, every object is a handle into a table.
// Material and texture handles are per-device numbers that go into
// instructions and render states; they are indices, never addresses.
#pragma once

#include <string>
#include <vector>

#include "host/display.h"
#include "host/types.h"

namespace host {

using DeviceId = u32;
using ViewportId = u32;
using MaterialId = u32;
using TextureId = u32;
using ExecuteBufferId = u32;
using MaterialHandle = u32;
using TextureHandle = u32;

// ---- Capabilities ---------------------------------------------------------

// Colour models.
constexpr u32 kColorModelMono = 0x1;
constexpr u32 kColorModelRgb = 0x2;

// DeviceDesc::flags: which parts of the description are valid.
constexpr u32 kDescColorModel = 0x1;
constexpr u32 kDescLineCaps = 0x2;
constexpr u32 kDescTriangleCaps = 0x4;
constexpr u32 kDescDepths = 0x8;
constexpr u32 kDescBufferLimits = 0x10;

// Bit depths (render depths and z-buffer depths).
constexpr u32 kDepth8 = 0x1;
constexpr u32 kDepth16 = 0x2;
constexpr u32 kDepth24 = 0x4;
constexpr u32 kDepth32 = 0x8;

// PrimitiveCaps::raster
constexpr u32 kRasterDither = 0x1;
constexpr u32 kRasterSubPixel = 0x2;
constexpr u32 kRasterZTest = 0x4;
constexpr u32 kRasterFogVertex = 0x8;
constexpr u32 kRasterFogTable = 0x10;

// PrimitiveCaps::zCompare and alphaCompare: one bit per compare function,
// bit (function - 1) for the functions below.
constexpr u32 compareBit(u32 function) { return 1u << (function - 1); }

// PrimitiveCaps::srcBlend and destBlend: bit (factor - 1).
constexpr u32 blendBit(u32 factor) { return 1u << (factor - 1); }

// PrimitiveCaps::shade
constexpr u32 kShadeColorFlatRgb = 0x1;
constexpr u32 kShadeColorGouraudRgb = 0x2;
constexpr u32 kShadeSpecularGouraudRgb = 0x4;
constexpr u32 kShadeAlphaFlatBlend = 0x8;
constexpr u32 kShadeAlphaFlatStippled = 0x10;
constexpr u32 kShadeAlphaGouraudBlend = 0x20;
constexpr u32 kShadeAlphaGouraudStippled = 0x40;
constexpr u32 kShadeFogFlat = 0x80;
constexpr u32 kShadeFogGouraud = 0x100;

// PrimitiveCaps::texture
constexpr u32 kTexturePerspective = 0x1;
constexpr u32 kTexturePow2 = 0x2;
constexpr u32 kTextureAlpha = 0x4;
constexpr u32 kTextureTransparency = 0x8;
constexpr u32 kTextureSquareOnly = 0x10;

// PrimitiveCaps::textureFilter
constexpr u32 kFilterNearest = 0x1;
constexpr u32 kFilterLinear = 0x2;

// PrimitiveCaps::textureBlend: bit (mode - 1) for the texture blend modes.
constexpr u32 textureBlendBit(u32 mode) { return 1u << (mode - 1); }

struct PrimitiveCaps {
    u32 misc = 0;
    u32 raster = 0;
    u32 zCompare = 0;
    u32 srcBlend = 0;
    u32 destBlend = 0;
    u32 alphaCompare = 0;
    u32 shade = 0;
    u32 texture = 0;
    u32 textureFilter = 0;
    u32 textureBlend = 0;
};

struct DeviceDesc {
    u32 flags = 0;
    u32 colorModel = 0;  // 0: the device has no such implementation
    PrimitiveCaps lineCaps;
    PrimitiveCaps triangleCaps;
    u32 renderDepths = 0;
    u32 zBufferDepths = 0;
    u32 maxBufferSize = 0;   // execute buffer bytes, 0 = no limit
    u32 maxVertexCount = 0;  // vertices per execute buffer, 0 = no limit
};

// One 3D device: a hardware and an emulation description. A device that
// is implemented in software only reports colour model 0 in its hardware
// description.
struct DeviceEntry {
    u32 id = 0;  // non-zero
    std::string description;
    std::string name;
    DeviceDesc hardware;
    DeviceDesc emulation;
};

// ---- Execute buffers ------------------------------------------------------

// The 32-byte transformed-and-lit vertex: screen position, depth 0..1,
// reciprocal of w, diffuse and specular colours (0xAARRGGBB; the specular
// alpha is the fog factor, 255 no fog) and texture coordinates.
struct TlVertex {
    float sx = 0;
    float sy = 0;
    float sz = 0;
    float rhw = 1;
    u32 color = 0;
    u32 specular = 0;
    float tu = 0;
    float tv = 0;
};
static_assert(sizeof(TlVertex) == 32);

// Instruction header: opcode, item size, item count (little-endian).
struct InstructionHeader {
    u8 opcode;
    u8 size;
    u16 count;
};
static_assert(sizeof(InstructionHeader) == 4);

constexpr u8 kOpPoint = 1;            // items: PointItem
constexpr u8 kOpLine = 2;             // items: LineItem
constexpr u8 kOpTriangle = 3;         // items: TriangleItem
constexpr u8 kOpStateRender = 8;      // items: StateItem
constexpr u8 kOpProcessVertices = 9;  // items: ProcessVerticesItem
constexpr u8 kOpExit = 11;            // no items

struct PointItem {
    u16 count;
    u16 first;
};
struct LineItem {
    u16 v1;
    u16 v2;
};
struct TriangleItem {
    u16 v1;
    u16 v2;
    u16 v3;
    u16 flags;
    bool operator==(const TriangleItem&) const = default;
};
struct StateItem {
    u32 state;
    u32 value;
};
struct ProcessVerticesItem {
    u32 flags;
    u16 start;
    u16 dest;
    u32 count;
    u32 reserved;
};
static_assert(sizeof(PointItem) == 4 && sizeof(LineItem) == 4);
static_assert(sizeof(TriangleItem) == 8 && sizeof(StateItem) == 8);
static_assert(sizeof(ProcessVerticesItem) == 16);

// ProcessVerticesItem::flags: the vertices are already transformed and lit
// and are copied as they are.
constexpr u32 kProcessCopy = 0x2;

// TriangleItem::flags: which edges are drawn in wireframe fill mode.
constexpr u16 kTriEdge1 = 0x100;
constexpr u16 kTriEdge2 = 0x200;
constexpr u16 kTriEdge3 = 0x400;

struct ExecuteData {
    u32 vertexOffset = 0;
    u32 vertexCount = 0;
    u32 instructionOffset = 0;
    u32 instructionLength = 0;
};

// execute() flags.
constexpr u32 kExecuteClipped = 0x1;
constexpr u32 kExecuteUnclipped = 0x2;

// ---- Render states --------------------------------------------------------

enum RenderState : u32 {
    kStateTextureHandle = 1,
    kStateTexturePerspective = 4,
    kStateZEnable = 7,
    kStateFillMode = 8,
    kStateShadeMode = 9,
    kStateZWriteEnable = 14,
    kStateAlphaTestEnable = 15,
    kStateLastPixel = 16,  // non-zero: the last pixel of a line is not drawn
    kStateTextureMag = 17,
    kStateTextureMin = 18,
    kStateSrcBlend = 19,
    kStateDestBlend = 20,
    kStateTextureMapBlend = 21,
    kStateCullMode = 22,
    kStateZFunc = 23,
    kStateAlphaRef = 24,
    kStateAlphaFunc = 25,
    kStateDitherEnable = 26,
    kStateBlendEnable = 27,
    kStateFogEnable = 28,
    kStateSpecularEnable = 29,
    kStateStippledAlpha = 33,
    kStateFogColor = 34,
    kStateFogTableMode = 35,
    kStateFogTableStart = 36,
    kStateFogTableEnd = 37,
    kStateFogTableDensity = 38,
    kRenderStateCount = 64,
};

// Fill modes, shade modes, cull modes.
constexpr u32 kFillPoint = 1;
constexpr u32 kFillWireframe = 2;
constexpr u32 kFillSolid = 3;
constexpr u32 kShadeFlat = 1;
constexpr u32 kShadeGouraud = 2;
constexpr u32 kCullNone = 1;
constexpr u32 kCullClockwise = 2;
constexpr u32 kCullCounterClockwise = 3;

// Compare functions (z and alpha).
constexpr u32 kCmpNever = 1;
constexpr u32 kCmpLess = 2;
constexpr u32 kCmpEqual = 3;
constexpr u32 kCmpLessEqual = 4;
constexpr u32 kCmpGreater = 5;
constexpr u32 kCmpNotEqual = 6;
constexpr u32 kCmpGreaterEqual = 7;
constexpr u32 kCmpAlways = 8;

// Blend factors.
constexpr u32 kBlendZero = 1;
constexpr u32 kBlendOne = 2;
constexpr u32 kBlendSrcColor = 3;
constexpr u32 kBlendInvSrcColor = 4;
constexpr u32 kBlendSrcAlpha = 5;
constexpr u32 kBlendInvSrcAlpha = 6;

// Texture blend modes.
constexpr u32 kTexBlendDecal = 1;
constexpr u32 kTexBlendModulate = 2;
constexpr u32 kTexBlendDecalAlpha = 3;
constexpr u32 kTexBlendModulateAlpha = 4;

// Texture filters.
constexpr u32 kTexFilterNearest = 1;
constexpr u32 kTexFilterLinear = 2;

// ---- Viewports and materials ---------------------------------------------

struct ViewportDesc {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float scaleX = 0;
    float scaleY = 0;
    float maxX = 0;
    float maxY = 0;
    float minZ = 0;
    float maxZ = 0;
};

struct ColorValue {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

struct Material {
    ColorValue diffuse;
    ColorValue ambient;
    ColorValue specular;
    ColorValue emissive;
    float power = 0;
};

// Viewport clear flags.
constexpr u32 kClearTarget = 0x1;
constexpr u32 kClearZBuffer = 0x2;

// ---- The interface ---------------------------------------------------------

// The 3D interface of one display object (DisplayDevice::open3d).
class Graphics3D {
public:
    virtual ~Graphics3D() = default;

    virtual Result listDevices(std::vector<DeviceEntry>& out) = 0;
    // A render device of the given kind on a 3D-capable surface; the device
    // draws into that surface and into the z-buffer attached to it.
    virtual Result createDevice(u32 deviceKind, SurfaceId renderSurface, DeviceId& out) = 0;
    virtual Result listTextureFormats(DeviceId device, std::vector<PixelFormat>& out) = 0;
    virtual Result beginScene(DeviceId device) = 0;
    virtual Result endScene(DeviceId device) = 0;

    virtual Result createViewport(ViewportId& out) = 0;
    virtual Result addViewport(DeviceId device, ViewportId viewport) = 0;
    virtual Result setViewport(ViewportId viewport, const ViewportDesc& desc) = 0;
    virtual Result setBackground(ViewportId viewport, MaterialHandle material) = 0;
    // Clears rectangles (null: the whole viewport) of the target to the
    // background material's colour and of the z-buffer to the far value.
    virtual Result clear(ViewportId viewport, const SurfaceRect* rects, int count, u32 flags) = 0;

    virtual Result createMaterial(MaterialId& out) = 0;
    virtual Result setMaterial(MaterialId material, const Material& m) = 0;
    virtual Result materialHandle(MaterialId material, DeviceId device, MaterialHandle& out) = 0;

    // The texture interface of a texture surface.
    virtual Result textureOf(SurfaceId surface, TextureId& out) = 0;
    // Copies the source texture's pixels (and palette) into the destination;
    // both have the same size and format.
    virtual Result loadTexture(TextureId dst, TextureId src) = 0;
    virtual Result textureHandle(TextureId texture, DeviceId device, TextureHandle& out) = 0;
    virtual Result unloadTexture(TextureId texture) = 0;

    virtual Result createExecuteBuffer(DeviceId device, u32 size, ExecuteBufferId& out) = 0;
    virtual Result lockExecuteBuffer(ExecuteBufferId buffer, u8*& data, u32& size) = 0;
    virtual Result unlockExecuteBuffer(ExecuteBufferId buffer) = 0;
    virtual Result setExecuteData(ExecuteBufferId buffer, const ExecuteData& data) = 0;
    virtual Result execute(DeviceId device, ExecuteBufferId buffer, ViewportId viewport,
                           u32 flags) = 0;
    // Whether a solid fill of some triangle with its corners among these
    // vertices (a fan, say) could set any pixel of the device: false only
    // when none can, whatever the render states. Only sx and sy are read.
    // A caller may leave out what cannot draw.
    virtual bool fillMayCoverPixel(DeviceId device, const TlVertex* vertices, u32 count) = 0;

    // Releases a device, viewport, material, texture interface or execute
    // buffer.
    virtual Result release(u32 object) = 0;
};

}  // namespace host
