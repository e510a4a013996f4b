// The Direct3D-path layer: everything that exists only while the display
// runs its 16-bit mode. It chooses the display driver and the 3D device,
// makes the render surface (the back buffer of the flip chain, or an
// off-screen surface), the z-buffer, the device, the viewport with its
// background material and the table of texture formats, and keeps the log
// "errlog.txt". A failing call is logged with its result text and the
// operation returns 0; the layer never stops the program.
#pragma once

#include <bit>
#include <cstdio>
#include <memory>

#include "host/device3d.h"
#include "host/display.h"
#include "host/types.h"

// The description the frame glue and the screen read (14 words).
struct D3DDeviceInfo {
    host::SurfaceId renderSurface = 0;
    host::SurfaceId frontSurface = 0;
    host::SurfaceId zBufferSurface = 0;
    host::DeviceId device = 0;
    host::ViewportId viewport = 0;
    int hardware = 0;
    int alphaBlend = 0;
    int flatAlphaOnly = 0;
    int lineCaps = 0;
    int lineCaps2 = 0;
    int transparencyMode = 0;
    int squareOnly = 0;
    int vertexFog = 0;
    int tableFog = 0;
};

// The index of a colour mask's lowest set bit (the channel's shift); 0 for
// an empty mask.
inline int maskShift(u32 mask) { return mask ? std::countr_zero(mask) : 0; }

// One entry of the texture format table.
struct TextureFormat {
    char description[256] = {};
    int redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    int paletteSize = 0;  // 256, 16, or 0 for direct colour
    host::PixelFormat format;
    u32 redShift = 0, greenShift = 0, blueShift = 0, alphaShift = 0;
    u32 redScale = 0, greenScale = 0, blueScale = 0, alphaScale = 0;
};

constexpr int kD3DMaxTextureFormats = 32;
constexpr int kD3DFormatKinds = 5;

// The layer's module state. The execute-buffer builder and the texture
// cache read it; everything else goes through the functions below.
struct D3DState {
    host::DisplayDevice* display = nullptr;  // the DirectDraw object given to d3d_Init
    host::Graphics3D* d3d = nullptr;
    u32 deviceId = 0;
    host::DeviceDesc hardwareDesc;
    host::DeviceDesc emulationDesc;
    host::SurfaceId renderSurface = 0;
    host::SurfaceId frontSurface = 0;
    host::SurfaceId zBuffer = 0;
    host::DeviceId device = 0;
    host::ViewportId viewport = 0;
    host::MaterialId background = 0;
    host::PaletteId texturePalette = 0;

    // Capability values.
    int hardware = 0;
    int perspective = 0;
    int alphaBlend = 0;
    int flatAlphaOnly = 0;
    int zBufferDepth = 0;
    u32 maxBufferSize = 0;
    u32 maxVertexCount = 0;
    int transparencyMode = 0;
    int squareOnly = 0;
    int powerOfTwo = 0;
    int lineCaps = 0;
    int vertexFog = 0;
    int tableFog = 0;

    TextureFormat formats[kD3DMaxTextureFormats];
    int formatCount = 0;
    int chosenFormat[kD3DFormatKinds] = {};  // index into formats
    bool formatFound[kD3DFormatKinds] = {};

    std::FILE* log = nullptr;
    u32 lastResult = 0;
};

D3DState& d3dState();

int d3d_CreateDirectDraw(std::unique_ptr<host::DisplayDevice>& out);
int d3d_Init(host::DisplayDevice* object);
int d3d_CreateSurface(int width, int height);
int d3d_SetBackground(float red, float green, float blue);
void d3d_GetInfo(D3DDeviceInfo* out);
void d3d_Release();

void d3d_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void d3d_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void d3d_ReportError(const char* message);
const char* d3d_ErrorText(u32 code);

// Stores a call's result as the last result; true when it succeeded.
bool d3dCheck(host::Result r);

// Registers the layer with the screen module, which drives its start and
// end in the 16-bit display mode.
void d3dRegisterWithScreen();
