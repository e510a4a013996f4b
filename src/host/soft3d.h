// The software 3D device of a SoftDisplay: devices, viewports, materials,
// texture interfaces and execute buffers in handle tables, and the
// interpreter of execute buffers that feeds the rasterizer.
#pragma once

#include <array>
#include <vector>

#include "host/device3d.h"
#include "host/handle_table.h"
#include "host/raster3d.h"
#include "host/soft_display.h"

namespace host {

// Keeps a reference to the SoftDisplay that made it in open3d, so it must not outlive that
// display. ~SoftDisplay therefore resets graphics_ before anything else.
class Soft3D final : public Graphics3D {
public:
    explicit Soft3D(SoftDisplay& display);

    Result listDevices(std::vector<DeviceEntry>& out) override;
    Result createDevice(u32 deviceKind, SurfaceId renderSurface, DeviceId& out) override;
    Result listTextureFormats(DeviceId device, std::vector<PixelFormat>& out) override;
    Result beginScene(DeviceId device) override;
    Result endScene(DeviceId device) override;
    Result createViewport(ViewportId& out) override;
    Result addViewport(DeviceId device, ViewportId viewport) override;
    Result setViewport(ViewportId viewport, const ViewportDesc& desc) override;
    Result setBackground(ViewportId viewport, MaterialHandle material) override;
    Result clear(ViewportId viewport, const SurfaceRect* rects, int count, u32 flags) override;
    Result createMaterial(MaterialId& out) override;
    Result setMaterial(MaterialId material, const Material& m) override;
    Result materialHandle(MaterialId material, DeviceId device, MaterialHandle& out) override;
    Result textureOf(SurfaceId surface, TextureId& out) override;
    Result loadTexture(TextureId dst, TextureId src) override;
    Result textureHandle(TextureId texture, DeviceId device, TextureHandle& out) override;
    Result unloadTexture(TextureId texture) override;
    Result createExecuteBuffer(DeviceId device, u32 size, ExecuteBufferId& out) override;
    Result lockExecuteBuffer(ExecuteBufferId buffer, u8*& data, u32& size) override;
    Result unlockExecuteBuffer(ExecuteBufferId buffer) override;
    Result setExecuteData(ExecuteBufferId buffer, const ExecuteData& data) override;
    Result execute(DeviceId device, ExecuteBufferId buffer, ViewportId viewport,
                   u32 flags) override;
    bool fillMayCoverPixel(DeviceId device, const TlVertex* vertices, u32 count) override;
    // The argument carries no object kind, so the id alone has to tell which of the tables it
    // belongs to.
    Result release(u32 object) override;

    // SoftDisplay::live3dObjects passes this count on, and reports 0 itself while open3d has not
    // yet made a Soft3D.
    int liveObjects() const;
    // Render-state values of a device (tests read them).
    const std::array<u32, kRenderStateCount>* states(DeviceId device);

private:
    struct Device {
        u32 kind = 0;
        SurfaceId target = 0;
        // Value-initialized: each state of a fresh Device is 0, so any other default has to be
        // written after construction.
        std::array<u32, kRenderStateCount> states{};
        bool inScene = false;
        std::vector<TlVertex> vertices;
        // Each device has its own list, so a handle has meaning just together with its device.
        // Handle 1 is entry 0, which leaves handle 0 free.
        std::vector<MaterialId> materials;  // handle - 1 -> material
        std::vector<TextureId> textures;    // handle - 1 -> texture
    };
    struct Viewport {
        ViewportDesc desc;
        bool isSet = false;
        // An id rather than a pointer, so using it takes a lookup in devices_.
        DeviceId device = 0;
        // A handle, not a MaterialId: it has to be resolved through the materials list of a
        // device.
        MaterialHandle background = 0;
    };
    struct MaterialObject {
        Material material;
    };
    struct TextureObject {
        // The pixels stay in the display's surface; this holds just its id.
        SurfaceId surface = 0;
    };
    struct ExecuteBuffer {
        DeviceId device = 0;
        // Resizing this vector invalidates any pointer into it, so its size must stay put while
        // such a pointer is in use.
        std::vector<u8> bytes;
        bool locked = false;
        ExecuteData data;
    };

    // Render target and clip of a viewport on its device's surface.
    bool target(Device& d, const Viewport& vp, raster::Target& out);
    // The caller owns the palette array, so what is written there remains valid after the call
    // returns.
    bool textureFor(Device& d, u32 handle, raster::Texture& out, std::array<u32, 256>& palette);
    // The buffer and viewport are const and the device is not: whatever a run changes is kept in
    // the device, and the buffer can be run again unaltered.
    Result run(Device& d, const ExecuteBuffer& eb, const Viewport& vp);

    SoftDisplay& display_;
    HandleTable<Device> devices_{3};
    HandleTable<Viewport> viewports_{4};
    HandleTable<MaterialObject> materials_{5};
    HandleTable<TextureObject> textures_{6};
    HandleTable<ExecuteBuffer> buffers_{7};
    std::vector<u8> spareBytes_;  // storage of a released execute buffer
};

}  // namespace host
