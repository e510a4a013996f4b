/*
 * Brings up Direct3D rendering for the screen and takes it down again, with everything kept in one
 * shared state, g_d3d. The expected order is d3d_CreateDirectDraw to find a display device,
 * d3d_Init to pick a 3D device and record its abilities, d3d_CreateSurface to build the surfaces,
 * device, texture format table, viewport and caches, and finally d3d_Release. Results of the
 * display layer pass through d3dCheck, which stores the code that d3d_ReportError later turns into
 * text. Setup steps give 1 for success and 0 for failure, and the screen reaches them through the
 * hooks set by d3dRegisterWithScreen.
 */
#include "engine3d/d3d.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "engine3d/d3dexec.h"
#include "engine3d/d3dtexcache.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "krx/gfx/screen.h"

using host::Result;

namespace {

// d3dState() hands this out by reference, so other code sees and can change the live values.
// d3d_Release puts it back to its defaults.
D3DState g_d3d;

int countBits(u32 v) { return __builtin_popcount(v); }

// Fills a format table entry from an enumerated pixel format.
void describeFormat(const host::PixelFormat& f, TextureFormat& t) {
    // The slot may hold an entry from an earlier d3d_CreateSurface. The palette branches below
    // return before any shift or scale is set, so those fields keep the defaults given here.
    t = TextureFormat{};
    t.format = f;
    t.redBits = countBits(f.redMask);
    t.greenBits = countBits(f.greenMask);
    t.blueBits = countBits(f.blueMask);
    // The alpha mask counts only when the format says it has alpha; otherwise alphaBits is 0
    // whatever the mask holds.
    t.alphaBits = (f.flags & host::kPixelAlphaPixels) ? countBits(f.alphaMask) : 0;
    if (f.flags & host::kPixelPalette8) {
        t.paletteSize = 256;
        // The trailing spaces pad the name to the width of the true colour names, so the
        // "selected" marks line up in the log.
        std::snprintf(t.description, sizeof t.description, "Palette 256                ");
        return;
    }
    if (f.flags & host::kPixelPalette4) {
        t.paletteSize = 16;
        std::snprintf(t.description, sizeof t.description, "Palette 16                 ");
        return;
    }
    // The scale is the whole number of 8-bit steps in one channel step. A 5-bit channel has range
    // 31 and scale 255 / 31 = 8, so its full value scales to 248; a 4-bit channel has range 15 and
    // scale 17, which reaches 255 exactly. An empty mask takes scale 1 to avoid dividing by zero.
    auto shiftScale = [](u32 mask, u32& shift, u32& scale) {
        shift = maskShift(mask);
        u32 range = mask >> shift;
        scale = range ? 255 / range : 1;
    };
    shiftScale(f.redMask, t.redShift, t.redScale);
    shiftScale(f.greenMask, t.greenShift, t.greenScale);
    shiftScale(f.blueMask, t.blueShift, t.blueScale);
    if (t.alphaBits) {
        shiftScale(f.alphaMask, t.alphaShift, t.alphaScale);
        std::snprintf(t.description, sizeof t.description, "%2d-bit True color RGBA %d%d%d%d",
                      static_cast<int>(f.bits), t.redBits, t.greenBits, t.blueBits, t.alphaBits);
    } else {
        t.alphaShift = 0;
        t.alphaScale = 1;
        std::snprintf(t.description, sizeof t.description, "%2d-bit True color RGB  %d%d%d ",
                      static_cast<int>(f.bits), t.redBits, t.greenBits, t.blueBits);
    }
}

// The choice rules, run for each enumerated format in order.
void chooseFormat(int index) {
    // The entry must already be filled by describeFormat. The result depends on the order of
    // enumeration: with 565, 4444, 5551 as entries 0, 1, 2, kind 0 stays at entry 0, kinds 2 to 4
    // take entry 1, and kind 1 takes entry 1 first and then entry 2.
    D3DState& s = g_d3d;
    const TextureFormat& t = s.formats[index];
    auto choose = [&](int kind) {
        s.chosenFormat[kind] = index;
        s.formatFound[kind] = true;
    };
    // A 256-colour palette format replaces any earlier choice for kind 0, while a 5-bit red and
    // blue format is taken only if nothing was found yet. Green is not tested, so 565 and 555 both
    // qualify.
    if (t.paletteSize == 256)
        choose(0);
    else if (!s.formatFound[0] && t.paletteSize == 0 && t.redBits == 5 && t.blueBits == 5)
        choose(0);
    bool is4444 = t.redBits == 4 && t.greenBits == 4 && t.blueBits == 4 && t.alphaBits == 4;
    bool is5551 = t.redBits == 5 && t.greenBits == 5 && t.blueBits == 5 && t.alphaBits == 1;
    if (is4444) {
        choose(2), choose(3), choose(4);
        // 4444 only fills kind 1 when it is still open, whereas 5551 below overwrites it, so 5551
        // wins in either order.
        if (!s.formatFound[1]) choose(1);
    }
    if (is5551) choose(1);
}

bool outOfMemory(Result r) { return r == Result::OutOfMemory || r == Result::OutOfVideoMemory; }

// Releases what d3d_CreateSurface made, in the fixed order.
void releaseSurfaceObjects() {
    D3DState& s = g_d3d;
    // The 3D objects go before the surfaces, because the device was created on the render surface.
    // Each id is set to 0 afterwards, so a second call finds nothing left to release.
    if (s.display && s.texturePalette) s.display->releasePalette(s.texturePalette);
    s.texturePalette = 0;
    if (s.d3d) {
        if (s.background) s.d3d->release(s.background);
        if (s.viewport) s.d3d->release(s.viewport);
        if (s.device) s.d3d->release(s.device);
    }
    s.background = s.viewport = s.device = 0;
    if (s.display) {
        if (s.zBuffer) s.display->release(s.zBuffer);
        // With a front surface, the render surface is the back buffer attached to it and goes with
        // the chain, so only the front one is released. An off-screen render surface stands alone
        // and is released itself.
        if (s.frontSurface)
            s.display->release(s.frontSurface);
        else if (s.renderSurface)
            s.display->release(s.renderSurface);
    }
    s.zBuffer = s.frontSurface = s.renderSurface = 0;
}

// Returns 0 so that d3d_CreateSurface can report, undo its partial work and leave in one
// statement. A null message means the failure has already been reported.
int failSurface(const char* message) {
    if (message) d3d_ReportError(message);
    releaseSurfaceObjects();
    return 0;
}

}  // namespace

D3DState& d3dState() { return g_d3d; }

// Success is stored too, so lastResult belongs to the latest checked call and not to the latest
// failure. A report has to be made before the next check overwrites the code.
bool d3dCheck(Result r) {
    g_d3d.lastResult = static_cast<u32>(r);
    return r == Result::Ok;
}

// ---- Log and errors -----------------------------------------------------------

void d3d_Log(const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    // Longer text is cut to fit the buffer. The debug output gets the text even when no log file
    // is open.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    debug_puts(text);
    if (g_d3d.log) {
        std::fputs(text, g_d3d.log);
        // Flushed after each message so that the text already logged survives if the program ends
        // abruptly.
        std::fflush(g_d3d.log);
    }
}

// For failures that have no result code worth printing; d3d_ReportError is the one that adds the
// text of lastResult.
void d3d_Error(const char* format, ...) {
    static char line[512];
    va_list ap;
    va_start(ap, format);
    // Two bytes are held back for the line end: at most 509 characters are written, and the 3
    // bytes of "\r\n" with its terminator then fill the 512 exactly.
    int n = std::vsnprintf(line, sizeof line - 2, format, ap);
    va_end(ap);
    if (n < 0) n = 0;
    size_t len = std::strlen(line);
    std::memcpy(line + len, "\r\n", 3);
    // Passed as an argument and not as the format, so a percent sign in the finished text is not
    // interpreted again.
    d3d_Log("%s", line);
}

void d3d_ReportError(const char* message) {
    d3d_Log("%s\n%s", message, d3d_ErrorText(g_d3d.lastResult));
}

// A row for each result of the display device layer (host::Result), not the platform's full
// list of codes: no device here returns another, and another prints as unrecognized.
const char* d3d_ErrorText(u32 code) {
    static const char kOutOfMemory[] =
        "DirectDraw does not have enough memory to perform the operation.";
    struct Row {
        Result code;
        const char* text;
    };
    static const Row kRows[] = {
        {Result::Ok, "No error."},
        {Result::Failed, "Generic failure."},
        {Result::NotImplemented, "Action not supported."},
        {Result::InvalidArgument,
         "One or more of the parameters passed to the function are incorrect."},
        {Result::OutOfMemory, kOutOfMemory},
        {Result::OutOfVideoMemory, kOutOfMemory},
        {Result::InvalidObject,
         "The object named in the call does not exist or has been released."},
        {Result::SurfaceLost,
         "Access to this surface is being refused because the surface memory is gone. The "
         "DirectDrawSurface object representing this surface should have Restore called on it."},
        {Result::SurfaceBusy, "The surface is busy and cannot be accessed at this time."},
        {Result::NotLocked, "An attempt was made to unlock a surface that was not locked."},
        {Result::AlreadyLocked, "The surface is already locked."},
        {Result::NoExclusiveMode, "The operation requires the exclusive cooperative level."},
        {Result::UnsupportedMode, "The display mode is not supported."},
        {Result::UnsupportedFormat, "The pixel format is not supported by this operation."},
        {Result::NotAttached, "The requested surface is not attached."},
        {Result::AlreadyAttached, "The surface is already attached."},
        {Result::NoPalette, "No palette object is attached to this surface."},
        {Result::NoFlipChain, "The surface is not part of a flipping chain."},
        {Result::NoDriver, "No display driver with that identifier exists."},
        {Result::ExecuteFailed, "D3DERR_EXECUTE_FAILED"},
        {Result::ExecuteLocked, "D3DERR_EXECUTE_LOCKED"},
        {Result::ExecuteNotLocked, "D3DERR_EXECUTE_NOT_LOCKED"},
        {Result::SceneInScene, "D3DERR_SCENE_IN_SCENE"},
        {Result::SceneNotInScene, "D3DERR_SCENE_NOT_IN_SCENE"},
        {Result::TextureLoadFailed, "D3DERR_TEXTURE_LOAD_FAILED"},
        {Result::BadDevice, "D3DERR_BAD_DEVICE"},
        {Result::ViewportNotAdded, "D3DERR_VIEWPORT_NOT_ADDED"},
        {Result::NoZBuffer, "D3DERR_NO_ZBUFFER"},
    };
    for (const Row& r : kRows)
        if (static_cast<u32>(r.code) == code) return r.text;
    // This buffer is shared by all unknown codes, so the returned text lasts only until the next
    // unknown code is looked up. The texts from the table are constant.
    static char unknown[64];
    std::snprintf(unknown, sizeof unknown, "Unrecognized error value %x.", code);
    return unknown;
}

// ---- Driver, device and surfaces ------------------------------------------------

int d3d_CreateDirectDraw(std::unique_ptr<host::DisplayDevice>& out) {
    // Cleared first, so the caller holds no device after a failure.
    out.reset();
    host::DisplaySystem& system = host::displaySystem();
    std::vector<host::DriverInfo> drivers;
    if (!d3dCheck(system.listDrivers(drivers))) {
        d3d_ReportError("DirectDrawEnumerate failed.");
        return 0;
    }
    // A secondary driver that can render 3D is preferred to the primary one.
    for (const host::DriverInfo& d : drivers) {
        // Only drivers with an id are tried in this loop. The first one that can be created and
        // reports 3D wins; one that fails is dropped without a message and the search goes on.
        if (!d.hasId) continue;
        std::unique_ptr<host::DisplayDevice> candidate;
        if (!d3dCheck(system.create(d.id, candidate))) continue;
        host::DisplayCaps caps;
        if (d3dCheck(candidate->caps(caps)) && (caps.flags & host::kDisplayHas3d)) {
            out = std::move(candidate);
            return 1;
        }
    }
    // Id 0 asks for the default driver. Its 3D ability is not tested here; a lack of it shows up
    // when d3d_Init calls open3d.
    if (!d3dCheck(system.create(0, out))) {
        out.reset();
        d3d_ReportError("DirectDrawCreate failed.");
        return 0;
    }
    return 1;
}

int d3d_Init(host::DisplayDevice* object) {
    D3DState& s = g_d3d;
    // A repeated d3d_Init closes the log of the previous one before opening it anew.
    if (s.log) std::fclose(s.log);
    s.log = host::openFile("errlog.txt", "wb");
    // Only the pointer is kept and d3d_Release merely clears it, so the caller owns the device and
    // must keep it alive until then.
    s.display = object;
    s.d3d = nullptr;
    if (!object || !d3dCheck(object->open3d(s.d3d))) {
        // No call was made in this case, so a code is set by hand; otherwise the report would
        // print the result of some earlier call.
        if (!object) s.lastResult = static_cast<u32>(Result::InvalidArgument);
        s.d3d = nullptr;
        d3d_ReportError("Create of IDirect3D failed.");
        return 0;
    }

    std::vector<host::DeviceEntry> devices;
    if (!d3dCheck(s.d3d->listDevices(devices))) {
        d3d_Error("Failed to enumerate D3D devices");
        return 0;
    }
    // The last device with RGB hardware wins, and an emulated one is taken only while nothing else
    // is. For emulated A, hardware B, emulated C, hardware D the choice goes A, B, B, D. The
    // pointer refers into the local list, so the fields needed are copied below.
    const host::DeviceEntry* taken = nullptr;
    for (const host::DeviceEntry& e : devices) {
        if (e.hardware.colorModel & host::kColorModelRgb)
            taken = &e;
        else if ((e.emulation.colorModel & host::kColorModelRgb) && !taken)
            taken = &e;
    }
    if (!taken) {
        d3d_Error("Couldn't find suitable D3D device");
        return 0;
    }
    s.deviceId = taken->id;
    s.hardwareDesc = taken->hardware;
    s.emulationDesc = taken->emulation;
    // Every successful d3d_Init therefore gets past this point and has hardware set to 1, which
    // makes d3d_CreateSurface ask for video memory.
    if (s.hardwareDesc.colorModel == 0) return 0;  // emulation only

    const host::DeviceDesc& h = s.hardwareDesc;
    const host::PrimitiveCaps& tri = h.triangleCaps;
    s.hardware = 1;
    s.perspective = (tri.texture & host::kTexturePerspective) ? 1 : 0;
    // Needs all three: source alpha, inverse source alpha and Gouraud alpha blending. Since
    // flatAlphaOnly demands that Gouraud blending be absent, the two flags are never both 1.
    s.alphaBlend = (tri.srcBlend & host::blendBit(host::kBlendSrcAlpha)) &&
                           (tri.destBlend & host::blendBit(host::kBlendInvSrcAlpha)) &&
                           (tri.shade & host::kShadeAlphaGouraudBlend)
                       ? 1
                       : 0;
    s.flatAlphaOnly =
        (tri.shade & host::kShadeAlphaFlatBlend) &&
                !(tri.shade & (host::kShadeAlphaFlatStippled | host::kShadeAlphaGouraudBlend |
                               host::kShadeAlphaGouraudStippled))
            ? 1
            : 0;
    s.zBufferDepth = 0;
    const std::pair<u32, int> depths[] = {
        {host::kDepth32, 32}, {host::kDepth24, 24}, {host::kDepth16, 16}, {host::kDepth8, 8}};
    // Tried from deepest to shallowest, so a device offering 24 and 16 bits gets 24. The depth
    // stays 0 when none of the four is offered.
    for (auto [bit, depth] : depths) {
        if (h.zBufferDepths & bit) {
            s.zBufferDepth = depth;
            break;
        }
    }
    s.maxBufferSize = h.maxBufferSize;
    s.maxVertexCount = h.maxVertexCount;
    // Blending by source alpha is preferred to an alpha test. This is provisional:
    // d3d_CreateSurface lowers it when the texture formats don't support it.
    if (tri.srcBlend & host::blendBit(host::kBlendSrcAlpha))
        s.transparencyMode = 4;
    else if (tri.alphaCompare & host::compareBit(host::kCmpNotEqual))
        s.transparencyMode = 1;
    else
        s.transparencyMode = 0;
    s.squareOnly = (tri.texture & host::kTextureSquareOnly) ? 1 : 0;
    s.powerOfTwo = 1;
    s.lineCaps = (h.flags & host::kDescLineCaps) ? 1 : 0;
    // Both kinds of fog count only if the device can also shade fog in Gouraud mode.
    if (tri.shade & host::kShadeFogGouraud) {
        s.vertexFog = (tri.raster & host::kRasterFogVertex) ? 1 : 0;
        s.tableFog = (tri.raster & host::kRasterFogTable) ? 1 : 0;
    } else {
        s.vertexFog = s.tableFog = 0;
    }
    // A device with no z-buffer at all passes, and d3d_CreateSurface then skips the z-buffer. Only
    // one that lists depths of which none is known here is refused.
    if (h.zBufferDepths != 0 && s.zBufferDepth == 0) {
        d3d_Error("Unsupported z-buffer depth requested by device.");
        return 0;
    }
    return 1;
}

// A size of 0 x 0 asks for a flipping chain on the primary surface, with the back buffer as render
// target; other sizes give an off-screen render surface and no front surface.
int d3d_CreateSurface(int width, int height) {
    D3DState& s = g_d3d;
    if (!s.d3d || !s.display) {
        d3d_Error("Call d3d_Init() before d3d_CreateSurface().");
        return 0;
    }
    const u32 memory = s.hardware ? host::kSurfaceVideoMemory : host::kSurfaceSystemMemory;

    // Render surface.
    if (width == 0 && height == 0) {
        host::SurfaceDesc desc;
        desc.caps = host::kSurfacePrimary | host::kSurfaceFlip | host::kSurfaceComplex |
                    host::kSurface3dDevice | (s.hardware ? host::kSurfaceVideoMemory : 0);
        desc.backBuffers = 1;
        Result r = s.display->createSurface(desc, s.frontSurface);
        if (!d3dCheck(r)) {
            // Cleared so that failSurface doesn't try to release an id from a call that failed.
            // The other creation steps do the same.
            s.frontSurface = 0;
            return failSurface(
                outOfMemory(r)
                    ? "There was not enough video memory to create the rendering surface."
                    : "CreateSurface for render buffer failed.");
        }
        if (!d3dCheck(s.display->attachedSurface(s.frontSurface, host::kSurfaceBackBuffer,
                                                 s.renderSurface))) {
            s.renderSurface = 0;
            return failSurface("GetAttachedSurface failed to get back buffer.");
        }
        host::SurfaceDesc back;
        if (!d3dCheck(s.display->describe(s.renderSurface, back)))
            return failSurface("GetSurfaceDesc failed on back buffer.");
        // The caller gave 0 x 0, so the real size comes from the back buffer; the z-buffer and the
        // viewport below need it.
        width = back.width;
        height = back.height;
    } else {
        host::SurfaceDesc desc;
        desc.caps = host::kSurfaceOffscreen | host::kSurface3dDevice | memory;
        desc.width = width;
        desc.height = height;
        Result r = s.display->createSurface(desc, s.renderSurface);
        if (!d3dCheck(r)) {
            s.renderSurface = 0;
            return failSurface(
                outOfMemory(r)
                    ? "There was not enough video memory to create the rendering surface."
                    : "CreateSurface for render buffer failed.");
        }
    }

    // Z-buffer.
    if (s.zBufferDepth != 0) {
        host::SurfaceDesc desc;
        desc.caps = host::kSurfaceZBuffer | memory;
        desc.width = width;
        desc.height = height;
        desc.format.flags = host::kPixelZBuffer;
        desc.format.bits = static_cast<u32>(s.zBufferDepth);
        Result r = s.display->createSurface(desc, s.zBuffer);
        if (!d3dCheck(r)) {
            s.zBuffer = 0;
            return failSurface(outOfMemory(r)
                                   ? "There was not enough video memory to create the Z-buffer."
                                   : "CreateSurface for Z-buffer failed.");
        }
        // Direct3D finds the depth buffer through the render surface, so it must be attached
        // before the device is created on that surface.
        if (!d3dCheck(s.display->attachSurface(s.renderSurface, s.zBuffer)))
            return failSurface("AddAttachedBuffer failed for Z-buffer.");
    }

    // Device.
    if (!d3dCheck(s.d3d->createDevice(s.deviceId, s.renderSurface, s.device))) {
        s.device = 0;
        return failSurface("Create D3D device failed.");
    }

    // Texture formats.
    std::vector<host::PixelFormat> formats;
    if (!d3dCheck(s.d3d->listTextureFormats(s.device, formats)))
        return failSurface("could not enumerate texture formats");
    s.formatCount = 0;
    // chooseFormat keeps some earlier finds, so marks left from a previous surface would block the
    // choices for this device.
    for (int k = 0; k < kD3DFormatKinds; ++k) s.chosenFormat[k] = 0, s.formatFound[k] = false;
    for (const host::PixelFormat& f : formats) {
        // Formats beyond the table's capacity are ignored, so they are neither listed nor chosen.
        if (s.formatCount >= kD3DMaxTextureFormats) break;
        describeFormat(f, s.formats[s.formatCount]);
        chooseFormat(s.formatCount);
        ++s.formatCount;
    }
    d3d_Log("\n   Supported Texture Formats:\n");
    for (int i = 0; i < s.formatCount; ++i) {
        bool selected = s.formatFound[0] && s.chosenFormat[0] == i;
        d3d_Log("   %d) %s%s\n", i, s.formats[i].description, selected ? "  <== selected" : "");
    }
    d3d_Log("\n");
    if (s.formatCount == 0) d3d_ReportError("no texture formats found");
    // Kind 2 is found only with a 4444 format. Without one, mode 4 drops to 1 if a 5551 format
    // filled kind 1, and to 0 if there is none.
    if (s.transparencyMode != 0 && !s.formatFound[2]) s.transparencyMode = s.formatFound[1] ? 1 : 0;

    // Viewport.
    if (!d3dCheck(s.d3d->createViewport(s.viewport))) {
        s.viewport = 0;
        return failSurface("Create D3D viewport failed.");
    }
    if (!d3dCheck(s.d3d->addViewport(s.device, s.viewport)))
        return failSurface("Add D3D viewport failed.");
    host::ViewportDesc vp;
    vp.x = 0;
    vp.y = 0;
    vp.width = width;
    vp.height = height;
    // Half the size maps the range -1 to 1 onto the full view: at 640 x 480 the scales are 320 and
    // 240.
    vp.scaleX = static_cast<float>(width) / 2.0f;
    vp.scaleY = static_cast<float>(height) / 2.0f;
    vp.maxX = 1.0f;
    vp.maxY = 1.0f;
    vp.minZ = 0.0f;
    vp.maxZ = 0.0f;
    if (!d3dCheck(s.d3d->setViewport(s.viewport, vp))) return failSurface("SetViewport failed.");

    // Passes no message, because d3d_SetBackground has reported its own failure.
    if (!d3d_SetBackground(0, 0, 0)) return failSurface(nullptr);

    // The caches come last, when nothing can fail any more, so failSurface never has to undo them.
    d3dPaletteCacheCreate();
    d3dTextureCacheCreate(s.display, s.d3d, s.device);
    return 1;
}

int d3d_SetBackground(float red, float green, float blue) {
    D3DState& s = g_d3d;
    if (!s.d3d || !s.device || !s.viewport) return 0;
    // The viewport's background is a material, so each colour change builds a new one and releases
    // the old. If a later step fails, the new material stays in the state and is released by the
    // next call or with the surfaces.
    if (s.background) s.d3d->release(s.background);
    s.background = 0;
    if (!d3dCheck(s.d3d->createMaterial(s.background))) {
        s.background = 0;
        d3d_ReportError("CreateMaterial failed.");
        return 0;
    }
    host::Material m;
    m.diffuse = {red, green, blue, 0.0f};
    if (!d3dCheck(s.d3d->setMaterial(s.background, m))) {
        d3d_ReportError("SetMaterial failed.");
        return 0;
    }
    host::MaterialHandle handle = 0;
    // The handle is tied to the device, which is why the device must exist before a background can
    // be set.
    if (!d3dCheck(s.d3d->materialHandle(s.background, s.device, handle))) {
        d3d_ReportError("Material GetHandle failed.");
        return 0;
    }
    if (!d3dCheck(s.d3d->setBackground(s.viewport, handle))) {
        d3d_ReportError("Viewport SetBackground failed.");
        return 0;
    }
    return 1;
}

// Copies the values as they are now. The ids go stale after d3d_Release or a new
// d3d_CreateSurface, so they have to be fetched again.
void d3d_GetInfo(D3DDeviceInfo* out) {
    if (!out) return;
    const D3DState& s = g_d3d;
    out->renderSurface = s.renderSurface;
    out->frontSurface = s.frontSurface;
    out->zBufferSurface = s.zBuffer;
    out->device = s.device;
    out->viewport = s.viewport;
    out->hardware = s.hardware;
    out->alphaBlend = s.alphaBlend;
    out->flatAlphaOnly = s.flatAlphaOnly;
    out->lineCaps = s.lineCaps;
    out->lineCaps2 = s.lineCaps;
    out->transparencyMode = s.transparencyMode;
    out->squareOnly = s.squareOnly;
    out->vertexFog = s.vertexFog;
    out->tableFog = s.tableFog;
}

void d3d_Release() {
    D3DState& s = g_d3d;
    // The texture cache was given the display, the 3D interface and the device, so the caches are
    // destroyed while these still exist.
    d3dTextureCacheDestroy();
    d3dPaletteCacheDestroy();
    d3dExecFreeBuffers();
    releaseSurfaceObjects();
    s.d3d = nullptr;
    s.display = nullptr;
    // Closed before the reset below, which would otherwise lose the file pointer.
    if (s.log) std::fclose(s.log);
    s = D3DState{};
}

// ---- The screen's hooks ---------------------------------------------------------

namespace {

int screenCreateDisplay(std::unique_ptr<host::DisplayDevice>& out) {
    return d3d_CreateDirectDraw(out);
}
int screenInit(host::DisplayDevice* object) { return d3d_Init(object); }
int screenCreateSurface(int width, int height) { return d3d_CreateSurface(width, height); }
// The front id is 0 when rendering goes to an off-screen surface.
void screenSurfaces(host::SurfaceId& render, host::SurfaceId& front) {
    D3DDeviceInfo info;
    d3d_GetInfo(&info);
    render = info.renderSurface;
    front = info.frontSurface;
}
void screenRelease() { d3d_Release(); }

}  // namespace

// Gives the screen code its way into this layer through function pointers, so it needs no direct
// calls to the d3d functions.
void d3dRegisterWithScreen() {
    VideoLayerHooks hooks;
    hooks.createDisplay = screenCreateDisplay;
    hooks.init = screenInit;
    hooks.createSurface = screenCreateSurface;
    hooks.surfaces = screenSurfaces;
    hooks.release = screenRelease;
    video_set_layer_hooks(&hooks);
}
