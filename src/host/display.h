// The host display device: display drivers, exclusive display modes,
// surfaces (a primary surface with its flip chain, off-screen, texture and
// z-buffer surfaces), 8-bit palette objects, locks with a pitch, fast
// rectangle copies and the lost-surface protocol.
//
// Every object is named by a handle: a small number that indexes a table of
// the device, never an address. Handle 0 names nothing. A handle whose
// object has been released is refused (Result::InvalidObject) even when its
// table entry has been reused.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/types.h"

namespace host {

// Result of every display and 3D device call. The numbers are our own; the
// 3D layer keeps the last one and turns it into text for its log.
enum class Result : u32 {
    Ok = 0,
    Failed = 0x100,         // generic failure
    NotImplemented,         // the operation is not supported
    InvalidArgument,        // a parameter is out of range or inconsistent
    OutOfMemory,            // system memory exhausted
    OutOfVideoMemory,       // the video memory budget is exhausted
    InvalidObject,          // unknown or released handle
    SurfaceLost,            // the surface memory is gone; restore it
    SurfaceBusy,            // locked elsewhere and the caller would not wait
    NotLocked,              // unlock of a surface that is not locked
    AlreadyLocked,          // lock of a surface that is already locked
    NoExclusiveMode,        // setMode before the exclusive cooperative level
    UnsupportedMode,        // the requested display mode does not exist
    UnsupportedFormat,      // a pixel format the device cannot use
    NotAttached,            // no attached surface with the asked capabilities
    AlreadyAttached,        // the surface already has such an attachment
    NoPalette,              // the surface has no palette
    NoFlipChain,            // flip on a surface without a back buffer
    NoDriver,               // no display driver with that id
    ExecuteFailed = 0x200,  // execute buffer could not be run
    ExecuteLocked,          // execute buffer is still locked
    ExecuteNotLocked,       // unlock of an execute buffer that is not locked
    SceneInScene,           // beginScene inside an open scene
    SceneNotInScene,        // endScene or execute outside a scene
    TextureLoadFailed,      // source and destination textures do not match
    BadDevice,              // no 3D device with that id, or wrong render target
    ViewportNotAdded,       // viewport used before it was added to a device
    NoZBuffer,              // z-buffer clear without an attached z-buffer
};

inline bool succeeded(Result r) { return r == Result::Ok; }

using SurfaceId = u32;
using PaletteId = u32;

// Pixel format flags.
constexpr u32 kPixelRgb = 0x1;          // direct colour with the masks below
constexpr u32 kPixelPalette8 = 0x2;     // 8-bit indices into a 256-entry palette
constexpr u32 kPixelPalette4 = 0x4;     // 4-bit indices into a 16-entry palette
constexpr u32 kPixelAlphaPixels = 0x8;  // the alpha mask is meaningful
constexpr u32 kPixelZBuffer = 0x10;     // depth values of `bits` bits

struct PixelFormat {
    u32 flags = 0;
    u32 bits = 0;  // bits per pixel (depth bits for a z-buffer)
    u32 redMask = 0;
    u32 greenMask = 0;
    u32 blueMask = 0;
    u32 alphaMask = 0;
    bool operator==(const PixelFormat&) const = default;
};

constexpr PixelFormat kFormatRgb565{kPixelRgb, 16, 0xF800, 0x07E0, 0x001F, 0};
constexpr PixelFormat kFormatRgb555{kPixelRgb, 16, 0x7C00, 0x03E0, 0x001F, 0};
constexpr PixelFormat kFormatArgb1555{
    kPixelRgb | kPixelAlphaPixels, 16, 0x7C00, 0x03E0, 0x001F, 0x8000};
constexpr PixelFormat kFormatArgb4444{
    kPixelRgb | kPixelAlphaPixels, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
constexpr PixelFormat kFormatPalette8{kPixelPalette8, 8, 0, 0, 0, 0};
constexpr PixelFormat kFormatZ16{kPixelZBuffer, 16, 0, 0, 0, 0};

// Surface capabilities.
constexpr u32 kSurfacePrimary = 0x1;        // the visible display surface
constexpr u32 kSurfaceFlip = 0x2;           // part of a flip chain
constexpr u32 kSurfaceComplex = 0x4;        // created with attached surfaces
constexpr u32 kSurface3dDevice = 0x8;       // may be a 3D render target
constexpr u32 kSurfaceBackBuffer = 0x10;    // the back buffer of a flip chain
constexpr u32 kSurfaceOffscreen = 0x20;     // plain off-screen surface
constexpr u32 kSurfaceTexture = 0x40;       // texture surface
constexpr u32 kSurfaceZBuffer = 0x80;       // depth buffer
constexpr u32 kSurfaceVideoMemory = 0x100;  // counted against the video memory budget
constexpr u32 kSurfaceSystemMemory = 0x200;
constexpr u32 kSurfaceAllocOnLoad = 0x400;  // texture memory taken when loaded

struct SurfaceDesc {
    u32 caps = 0;
    int width = 0;  // ignored for a primary surface: the mode's size
    int height = 0;
    int backBuffers = 0;   // primary with kSurfaceFlip: number of back buffers (1)
    PixelFormat format{};  // bits 0: the display mode's format
    int pitch = 0;         // filled by describe()
};

struct LockedSurface {
    u8* pixels = nullptr;
    int pitch = 0;  // bytes from one row to the next
    int width = 0;
    int height = 0;
    PixelFormat format{};
};

// A rectangle of surface pixels: right and bottom are exclusive.
struct SurfaceRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct PaletteEntry {
    u8 red = 0;
    u8 green = 0;
    u8 blue = 0;
    u8 flags = 0;
    bool operator==(const PaletteEntry&) const = default;
};

// Palette creation flags.
constexpr u32 kPalette8Bit = 0x1;
constexpr u32 kPaletteAllow256 = 0x2;

// Cooperative levels.
constexpr u32 kCoopExclusive = 0x01;
constexpr u32 kCoopFullscreen = 0x10;
constexpr u32 kCoopNormal = 0x08;

// Display capability flags.
constexpr u32 kDisplayHas3d = 0x1;  // the driver can render 3D

struct DisplayCaps {
    u32 flags = 0;
    u32 videoMemoryTotal = 0;
    u32 videoMemoryFree = 0;
};

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bits = 0;
    bool operator==(const DisplayMode&) const = default;
};

// A display driver. id 0 is the primary display driver, which has no
// identifier of its own when drivers are listed (hasId false).
struct DriverInfo {
    u32 id = 0;
    bool hasId = false;
    std::string description;
    std::string name;
};

class Graphics3D;

// One display driver object: the display mode, surfaces and palettes.
class DisplayDevice {
public:
    virtual ~DisplayDevice() = default;

    virtual Result caps(DisplayCaps& out) = 0;
    virtual Result setCooperativeLevel(u32 flags) = 0;
    virtual Result listModes(std::vector<DisplayMode>& out) = 0;
    virtual Result setMode(int width, int height, int bits) = 0;
    // Gives the display mode back. Surfaces stay valid.
    virtual Result restoreMode() = 0;

    virtual Result createSurface(const SurfaceDesc& desc, SurfaceId& out) = 0;
    // The surface attached to s that has all the given capability bits.
    virtual Result attachedSurface(SurfaceId s, u32 caps, SurfaceId& out) = 0;
    // Attaches a z-buffer to a render surface.
    virtual Result attachSurface(SurfaceId s, SurfaceId zbuffer) = 0;
    virtual Result describe(SurfaceId s, SurfaceDesc& out) = 0;
    // Locks the whole surface. Without wait a surface that the display is
    // still busy with reports SurfaceBusy (ours never are).
    virtual Result lock(SurfaceId s, LockedSurface& out, bool wait) = 0;
    virtual Result unlock(SurfaceId s) = 0;
    // Unlocks after writes that changed no pixel outside `changed` (empty:
    // none changed), so that showing the surface can leave the rest alone.
    // unlock() stands for a change anywhere.
    virtual Result unlockChanged(SurfaceId s, const SurfaceRect& /*changed*/) { return unlock(s); }
    // A stamp of the surface's last write other than through unlockChanged:
    // a new value for each such write and each new surface, never given
    // twice in the process (0 for no surface). A caller that keeps track of
    // its own writes knows from it that nothing else wrote in between.
    virtual u64 writeStamp(SurfaceId s) = 0;
    // Fast copy of a source rectangle to (x, y) of the destination; both
    // surfaces have the same pixel format. The rectangle is clipped to both.
    virtual Result copyRect(SurfaceId dst, int x, int y, SurfaceId src, const SurfaceRect& rect,
                            bool wait) = 0;
    // Fills a rectangle (null: the whole surface) with a raw pixel value.
    virtual Result fillRect(SurfaceId dst, const SurfaceRect* rect, u32 value) = 0;
    // Shows the back buffer of a primary's flip chain.
    virtual Result flip(SurfaceId primary, bool wait) = 0;
    // Ok, or SurfaceLost when the surface memory has gone.
    virtual Result isLost(SurfaceId s) = 0;
    virtual Result restore(SurfaceId s) = 0;
    // Releases a surface; a primary takes its back buffers with it.
    virtual Result release(SurfaceId s) = 0;

    virtual Result createPalette(u32 flags, const PaletteEntry* entries256, PaletteId& out) = 0;
    virtual Result setPaletteEntries(PaletteId p, int first, int count,
                                     const PaletteEntry* entries) = 0;
    virtual Result paletteEntries(PaletteId p, int first, int count, PaletteEntry* out) = 0;
    virtual Result attachPalette(SurfaceId s, PaletteId p) = 0;
    virtual Result releasePalette(PaletteId p) = 0;

    // The 3D interface of this display object. It lives as long as the
    // display object; nothing needs to release it.
    virtual Result open3d(Graphics3D*& out) = 0;

    // Showing the front surface at most once every `ms` milliseconds of the
    // host clock (0, the start: after every write, as it comes). With an
    // interval, writes are shown by the next flushPresent once the interval
    // has passed since the last present; going back to 0 shows them at
    // once. The previous interval.
    virtual u32 setPresentInterval(u32 /*ms*/) { return 0; }
    virtual void flushPresent() {}
};

// The installed display system: lists the drivers and creates their objects.
class DisplaySystem {
public:
    virtual ~DisplaySystem() = default;
    virtual Result listDrivers(std::vector<DriverInfo>& out) = 0;
    // Creates the object of a driver (id 0: the primary display driver).
    virtual Result create(u32 driverId, std::unique_ptr<DisplayDevice>& out) = 0;
};

// The installed display system. Before a back-end is installed this is a
// system without drivers whose create() fails.
DisplaySystem& displaySystem();
void setDisplaySystem(DisplaySystem* d);

}  // namespace host
