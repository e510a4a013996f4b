// The software display and 3D devices that both back-ends use: surfaces in
// memory, palettes, flips by exchanging buffers, a video memory budget, and
// a 3D device that rasterizes execute buffers (raster3d). The back-ends
// differ only in the presenter: the sdl back-end shows the front surface
// in a window, the headless one has none and tests read the surfaces.
//
// The system also carries what tests need: its configuration (drivers,
// 3D devices, texture formats, modes, video memory), planned faults that
// make a chosen call fail, a trace of the calls that create, release,
// flip and draw, and a view of the display objects it made.
#pragma once

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/device3d.h"
#include "host/display.h"

namespace host {

// Surface memory from calloc, its elements left as calloc gives them (zero)
// when a vector grows: a large surface's pages stay the system's shared
// zero page until first written, so a surface not drawn yet (a z-buffer
// before the first 3D frame) takes no resident memory. Only for vectors
// sized once from empty: growing back after a shrink would leave the old
// values in place of zeros.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(size_t n) {
        void* p = std::calloc(n, sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    void construct(U*) noexcept {  // calloc's zero is the value
        static_assert(std::is_trivially_default_constructible_v<U>);
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(ZeroedAllocator, ZeroedAllocator) { return true; }
};

// Shows the front surface. Called after every flip, after writes into a
// primary surface (unlock, copy, fill) and after a primary's palette
// changes. `palette` is the attached palette of an 8-bit primary, else null.
class Presenter {
public:
    virtual ~Presenter() = default;
    virtual void modeChanged(int width, int height, int bits) = 0;
    virtual void present(const LockedSurface& front, const PaletteEntry* palette) = 0;
    // The call the display makes: `changed` bounds every pixel of the front
    // surface that may differ from the previous call's (the whole surface
    // after a flip, a palette change or a new primary; empty when the
    // writes since changed nothing). Presenters that look at the whole
    // frame leave it to present().
    virtual void presentChanged(const LockedSurface& front, const PaletteEntry* palette,
                                const SurfaceRect& changed) {
        (void)changed;
        present(front, palette);
    }
};

// Calls that a planned fault can make fail.
enum class SoftOp : u8 {
    ListDrivers,
    CreateDisplay,
    Caps,
    SetCooperativeLevel,
    SetMode,
    CreateSurface,
    AttachedSurface,
    AttachSurface,
    Describe,
    Lock,
    CopyRect,
    Flip,
    Restore,
    CreatePalette,
    SetPaletteEntries,
    PaletteEntries,
    AttachPalette,
    Open3d,
    ListDevices,
    CreateDevice,
    ListTextureFormats,
    BeginScene,
    EndScene,
    CreateViewport,
    AddViewport,
    SetViewport,
    SetBackground,
    Clear,
    CreateMaterial,
    SetMaterial,
    MaterialHandle,
    TextureOf,
    LoadTexture,
    TextureHandle,
    CreateExecuteBuffer,
    LockExecuteBuffer,
    UnlockExecuteBuffer,
    SetExecuteData,
    Execute,
    Count
};

struct SoftDriver {
    DriverInfo info;
    u32 capsFlags = kDisplayHas3d;
};

struct SoftConfig {
    std::vector<SoftDriver> drivers;   // listed in this order
    std::vector<DeviceEntry> devices;  // 3D devices of every display object
    std::vector<PixelFormat> textureFormats;
    std::vector<DisplayMode> modes;
    u32 videoMemory = 16u << 20;  // bytes of video memory per display object
    // When false, texture surfaces do not lower the free video memory (as
    // when a driver puts them in system memory behind the caller's back).
    bool texturesUseVideoMemory = true;
};

// The configuration the back-ends start with: the primary display driver
// (3D-capable), one hardware RGB device (the software rasterizer), texture
// formats palette-8, RGB 565, ARGB 1555 and ARGB 4444, the 8-bit modes
// 320x200 to 1280x1024 and 640x480 at 16 bits.
SoftConfig defaultSoftConfig();
DeviceEntry softwareDeviceEntry();

class SoftDisplay;

// State shared by the system and every display object it made, so a
// display object may outlive the system that created it.
struct SoftShared {
    SoftConfig config = defaultSoftConfig();
    Presenter* presenter = nullptr;
    std::vector<std::string> trace;
    bool tracing = true;
    u64 presents = 0;
    std::vector<SoftDisplay*> displays;  // live display objects, oldest first

    struct Fault {
        SoftOp op;
        Result result;
        int skip;   // calls to let through first
        int times;  // calls to fail after that (-1: every one)
    };
    std::vector<Fault> faults;
    // The result a planned fault gives the call, or Ok.
    Result check(SoftOp op);
    void note(std::string event) {
        if (tracing) trace.push_back(std::move(event));
    }
};

class SoftDisplaySystem final : public DisplaySystem {
public:
    SoftDisplaySystem();
    Result listDrivers(std::vector<DriverInfo>& out) override;
    Result create(u32 driverId, std::unique_ptr<DisplayDevice>& out) override;

    SoftConfig& config() { return shared_->config; }
    void setPresenter(Presenter* p) { shared_->presenter = p; }
    // Makes the call fail with `result` after `skip` successful calls, for
    // `times` calls (-1: from then on).
    void failAt(SoftOp op, Result result, int skip = 0, int times = 1);
    void clearFaults() { shared_->faults.clear(); }
    std::vector<std::string>& trace() { return shared_->trace; }
    u64 presents() const { return shared_->presents; }
    // The newest display object still alive, or null.
    SoftDisplay* display();
    const std::shared_ptr<SoftShared>& shared() { return shared_; }

private:
    std::shared_ptr<SoftShared> shared_;
};

class Soft3D;

class SoftDisplay final : public DisplayDevice {
public:
    SoftDisplay(std::shared_ptr<SoftShared> shared, const SoftDriver& driver);
    ~SoftDisplay() override;

    Result caps(DisplayCaps& out) override;
    Result setCooperativeLevel(u32 flags) override;
    Result listModes(std::vector<DisplayMode>& out) override;
    Result setMode(int width, int height, int bits) override;
    Result restoreMode() override;
    Result createSurface(const SurfaceDesc& desc, SurfaceId& out) override;
    Result attachedSurface(SurfaceId s, u32 caps, SurfaceId& out) override;
    Result attachSurface(SurfaceId s, SurfaceId zbuffer) override;
    Result describe(SurfaceId s, SurfaceDesc& out) override;
    Result lock(SurfaceId s, LockedSurface& out, bool wait) override;
    Result unlock(SurfaceId s) override;
    Result unlockChanged(SurfaceId s, const SurfaceRect& changed) override;
    u64 writeStamp(SurfaceId s) override;
    Result copyRect(SurfaceId dst, int x, int y, SurfaceId src, const SurfaceRect& rect,
                    bool wait) override;
    Result fillRect(SurfaceId dst, const SurfaceRect* rect, u32 value) override;
    Result flip(SurfaceId primary, bool wait) override;
    Result isLost(SurfaceId s) override;
    Result restore(SurfaceId s) override;
    Result release(SurfaceId s) override;
    Result createPalette(u32 flags, const PaletteEntry* entries256, PaletteId& out) override;
    Result setPaletteEntries(PaletteId p, int first, int count,
                             const PaletteEntry* entries) override;
    Result paletteEntries(PaletteId p, int first, int count, PaletteEntry* out) override;
    Result attachPalette(SurfaceId s, PaletteId p) override;
    Result releasePalette(PaletteId p) override;
    Result open3d(Graphics3D*& out) override;
    u32 setPresentInterval(u32 ms) override;
    void flushPresent() override;

    // ---- For tests and the 3D device ----
    u32 driverId() const { return driver_.info.id; }
    const DisplayMode& mode() const { return mode_; }
    u32 cooperativeLevel() const { return coop_; }
    // Marks every surface lost, as a mode change by another program would.
    void loseSurfaces();
    // The current primary surface (0 when there is none).
    SurfaceId primary() const;
    // Copies a surface's pixels out (rows of width × bytes per pixel).
    std::vector<u8> pixels(SurfaceId s);
    // The front surface as RGB 565 values, row by row (width × height).
    std::vector<u16> frontPixels565();
    int liveSurfaces() const;
    int livePalettes() const;
    int live3dObjects() const;
    u32 videoMemoryUsed() const { return videoUsed_; }

    struct Surface {
        u32 caps = 0;
        int width = 0;
        int height = 0;
        PixelFormat format;
        int pitch = 0;
        std::vector<u8, ZeroedAllocator<u8>> pixels;
        bool locked = false;
        bool lost = false;
        SurfaceId back = 0;     // primary: its back buffer
        SurfaceId owner = 0;    // back buffer: its primary
        SurfaceId zbuffer = 0;  // attached z-buffer
        PaletteId palette = 0;
        u32 videoBytes = 0;
        u64 stamp = 0;  // see writeStamp()
    };
    struct Palette {
        std::array<PaletteEntry, 256> entries{};
        u32 flags = 0;
    };
    Surface* surface(SurfaceId s);
    Palette* palette(PaletteId p);
    SoftShared& shared() { return *shared_; }
    // Takes the video memory of a surface made with kSurfaceAllocOnLoad.
    Result chargeVideoMemory(SurfaceId s);
    // Notes a write of the 3D device into a surface: a new write stamp, and
    // when it is the primary, the next present includes `r`.
    void noteWritten(SurfaceId s, const SurfaceRect& r);

private:
    // Shows the front surface now, or, with a present interval, marks it
    // for the next flushPresent.
    void present();
    void showFront();
    // Presents after a write of `r` into s (the whole surface by default)
    // when s is the primary.
    void presentIfPrimary(SurfaceId s, const SurfaceRect* r = nullptr);
    // Presents with the whole primary changed (a flip, its palette).
    void presentAll();
    Result allocate(int width, int height, const PixelFormat& format, u32 caps, SurfaceId& out);
    // Counts a surface against the video memory budget if it belongs there
    // and is not counted yet.
    Result charge(Surface& s);

    std::shared_ptr<SoftShared> shared_;
    SoftDriver driver_;
    u32 coop_ = 0;
    DisplayMode mode_{};
    u32 videoUsed_ = 0;
    u32 presentInterval_ = 0;
    u32 lastPresent_ = 0;  // host tick of the last present
    bool presentPending_ = false;
    // What may have changed on the primary since the last present, and the
    // primary then (another one is new to the presenter: changed whole).
    SurfaceRect changed_{};
    SurfaceId shownPrimary_ = 0;
    struct Tables;
    std::unique_ptr<Tables> tables_;
    std::unique_ptr<Soft3D> graphics_;
};

}  // namespace host
