/*
 * Carries out a 3D device in software: devices, viewports, materials, texture interfaces and
 * execute buffers live in tables by id, and drawing means interpreting an execute buffer into the
 * 16-bit surfaces of a SoftDisplay. Most calls first ask the display's shared state whether the
 * operation may go ahead, then look up their ids, then check the object's state. Drawing needs a
 * begun scene, a viewport added to the device and an unlocked buffer whose data ranges were set.
 * Render states and processed vertices belong to the device and carry over from one buffer to the
 * next.
 */
#include "host/soft3d.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace host {

namespace {

// The palette flag is tested before the exact comparisons, so other fields of a palettized format
// do not matter. alpha is set only for the two formats whose texels have alpha bits. On false out
// is left alone.
bool textureFormat(const PixelFormat& f, raster::TexelFormat& out, bool& alpha) {
    alpha = false;
    if (f.flags & kPixelPalette8) return out = raster::TexelFormat::Palette8, true;
    if (f == kFormatRgb565) return out = raster::TexelFormat::Rgb565, true;
    if (f == kFormatRgb555) return out = raster::TexelFormat::Rgb555, true;
    if (f == kFormatArgb1555) return alpha = true, out = raster::TexelFormat::Argb1555, true;
    if (f == kFormatArgb4444) return alpha = true, out = raster::TexelFormat::Argb4444, true;
    return false;
}

u16 pack565(const ColorValue& c) {
    auto ch = [](float v) {
        if (!(v >= 0.0f)) return 0;  // NaN too
        return static_cast<int>(std::min(v, 1.0f) * 255.0f + 0.5f);
    };
    return raster::pack565(ch(c.r), ch(c.g), ch(c.b));
}

// Copies the item out, because items lie in the buffer at any byte offset and reading them through
// a cast pointer could be misaligned. T must be a plain struct that may be copied bytewise.
template <class T>
T readItem(const u8* p) {
    T t;
    std::memcpy(&t, p, sizeof(T));
    return t;
}

// The per-device handle (slot + 1) of an object: its slot when it has one,
// else the first slot whose object has been released, else a new slot.
template <class Table>
u32 deviceHandle(std::vector<u32>& slots, u32 object, const Table& table) {
    // The whole list is searched for the object before any slot is reused, or an object could end
    // up with two handles. With slots {7, 9} and 7 released, object 9 still gets 2 and a new
    // object 12 gets 1. A handle kept from object 7 then means object 12.
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == object) return static_cast<u32>(i + 1);
    for (size_t i = 0; i < slots.size(); ++i) {
        if (!table.get(slots[i])) {
            slots[i] = object;
            return static_cast<u32>(i + 1);
        }
    }
    slots.push_back(object);
    return static_cast<u32>(slots.size());
}

}  // namespace

Soft3D::Soft3D(SoftDisplay& display) : display_(display) {}

int Soft3D::liveObjects() const {
    return devices_.live() + viewports_.live() + materials_.live() + textures_.live() +
           buffers_.live();
}

// The pointer leads into the device itself, so it shows later state changes and must not be used
// after the device is released. Null for an unknown id.
const std::array<u32, kRenderStateCount>* Soft3D::states(DeviceId device) {
    Device* d = devices_.get(device);
    return d ? &d->states : nullptr;
}

Result Soft3D::listDevices(std::vector<DeviceEntry>& out) {
    if (Result r = display_.shared().check(SoftOp::ListDevices); r != Result::Ok) return r;
    out = display_.shared().config.devices;
    return Result::Ok;
}

Result Soft3D::createDevice(u32 deviceKind, SurfaceId renderSurface, DeviceId& out) {
    out = 0;
    if (Result r = display_.shared().check(SoftOp::CreateDevice); r != Result::Ok) return r;
    const auto& devs = display_.shared().config.devices;
    if (std::none_of(devs.begin(), devs.end(),
                     [&](const DeviceEntry& e) { return e.id == deviceKind; }))
        return Result::BadDevice;
    SoftDisplay::Surface* s = display_.surface(renderSurface);
    if (!s) return Result::InvalidObject;
    if (!(s->caps & kSurface3dDevice)) return Result::InvalidArgument;
    // Everything that draws takes the target's pixels as 16-bit 565 values, clear() included, so
    // no other format can be accepted.
    if (!(s->format == kFormatRgb565)) return Result::UnsupportedFormat;
    auto d = std::make_unique<Device>();
    d->kind = deviceKind;
    d->target = renderSurface;
    auto& st = d->states;
    st[kStateTexturePerspective] = 0;
    // Depth testing starts on only if the surface has a z-buffer now. One attached later does not
    // turn it on; a state instruction has to.
    st[kStateZEnable] = display_.surface(s->zbuffer) ? 1 : 0;
    st[kStateFillMode] = kFillSolid;
    st[kStateShadeMode] = kShadeGouraud;
    st[kStateZWriteEnable] = 1;
    st[kStateTextureMag] = kTexFilterNearest;
    st[kStateTextureMin] = kTexFilterNearest;
    st[kStateSrcBlend] = kBlendOne;
    st[kStateDestBlend] = kBlendZero;
    st[kStateTextureMapBlend] = kTexBlendModulate;
    st[kStateCullMode] = kCullNone;
    st[kStateZFunc] = kCmpLessEqual;
    st[kStateAlphaFunc] = kCmpAlways;
    st[kStateSpecularEnable] = 1;
    out = devices_.add(std::move(d));
    // The table gives 0 when it cannot add, which is why 0 can stand for no object throughout.
    if (!out) return Result::OutOfMemory;
    display_.shared().note("create device");
    return Result::Ok;
}

Result Soft3D::listTextureFormats(DeviceId device, std::vector<PixelFormat>& out) {
    if (Result r = display_.shared().check(SoftOp::ListTextureFormats); r != Result::Ok) return r;
    if (!devices_.get(device)) return Result::InvalidObject;
    out = display_.shared().config.textureFormats;
    return Result::Ok;
}

Result Soft3D::beginScene(DeviceId device) {
    if (Result r = display_.shared().check(SoftOp::BeginScene); r != Result::Ok) return r;
    Device* d = devices_.get(device);
    if (!d) return Result::InvalidObject;
    // Scenes do not nest: each begin needs its own end before the next.
    if (d->inScene) return Result::SceneInScene;
    SoftDisplay::Surface* s = display_.surface(d->target);
    if (!s) return Result::InvalidObject;
    if (s->lost) return Result::SurfaceLost;
    // A z-buffer is optional, so only one that exists and is lost stops the scene.
    if (SoftDisplay::Surface* z = display_.surface(s->zbuffer); z && z->lost)
        return Result::SurfaceLost;
    d->inScene = true;
    return Result::Ok;
}

Result Soft3D::endScene(DeviceId device) {
    if (Result r = display_.shared().check(SoftOp::EndScene); r != Result::Ok) return r;
    Device* d = devices_.get(device);
    if (!d) return Result::InvalidObject;
    if (!d->inScene) return Result::SceneNotInScene;
    // Nothing is left to flush: each execute has already drawn by the time it returns.
    d->inScene = false;
    return Result::Ok;
}

Result Soft3D::createViewport(ViewportId& out) {
    out = 0;
    if (Result r = display_.shared().check(SoftOp::CreateViewport); r != Result::Ok) return r;
    out = viewports_.add(std::make_unique<Viewport>());
    if (!out) return Result::OutOfMemory;
    display_.shared().note("create viewport");
    return Result::Ok;
}

Result Soft3D::addViewport(DeviceId device, ViewportId viewport) {
    if (Result r = display_.shared().check(SoftOp::AddViewport); r != Result::Ok) return r;
    Viewport* vp = viewports_.get(viewport);
    if (!devices_.get(device) || !vp) return Result::InvalidObject;
    // A viewport serves one device at a time. Adding it again to the same device succeeds and
    // changes nothing.
    if (vp->device && vp->device != device) return Result::AlreadyAttached;
    vp->device = device;
    return Result::Ok;
}

Result Soft3D::setViewport(ViewportId viewport, const ViewportDesc& desc) {
    if (Result r = display_.shared().check(SoftOp::SetViewport); r != Result::Ok) return r;
    Viewport* vp = viewports_.get(viewport);
    if (!vp) return Result::InvalidObject;
    if (!vp->device) return Result::ViewportNotAdded;
    // Only an empty size or a negative origin is refused. A rectangle that reaches beyond the
    // surface is accepted, since target() cuts it to the surface's size on each use.
    if (desc.width <= 0 || desc.height <= 0 || desc.x < 0 || desc.y < 0)
        return Result::InvalidArgument;
    vp->desc = desc;
    vp->isSet = true;
    return Result::Ok;
}

Result Soft3D::setBackground(ViewportId viewport, MaterialHandle material) {
    if (Result r = display_.shared().check(SoftOp::SetBackground); r != Result::Ok) return r;
    Viewport* vp = viewports_.get(viewport);
    if (!vp) return Result::InvalidObject;
    if (!vp->device) return Result::ViewportNotAdded;
    Device* d = devices_.get(vp->device);
    // Handles are slot + 1 in the device's list, so the valid ones run from 1 to the list's size.
    if (!d || material == 0 || material > d->materials.size()) return Result::InvalidArgument;
    // Only the handle is kept. The material is looked up at each clear, so a later setMaterial
    // changes the colour without setting the background again.
    vp->background = material;
    return Result::Ok;
}

// Describes the device's surface to the rasteriser: where the pixels are, their pitch and the clip
// rectangle. It fails when the surface is gone, lost or locked, all of which the callers report as
// a lost surface. The pointers lead into the surfaces' own storage, so clear() and run() fetch
// them anew on each call and do not keep them.
bool Soft3D::target(Device& d, const Viewport& vp, raster::Target& out) {
    SoftDisplay::Surface* s = display_.surface(d.target);
    if (!s || s->lost || s->locked) return false;
    out.color = reinterpret_cast<u16*>(s->pixels.data());
    // Surface pitches are in bytes and the rasteriser's are in 16-bit pixels: 1280 becomes 640.
    out.colorPitch = s->pitch / 2;
    out.z = nullptr;
    // A z-buffer that is missing, lost or locked leaves z null and does not fail the call.
    if (SoftDisplay::Surface* z = display_.surface(s->zbuffer); z && !z->lost && !z->locked) {
        out.z = reinterpret_cast<u16*>(z->pixels.data());
        out.zPitch = z->pitch / 2;
    }
    SurfaceRect r{0, 0, s->width, s->height};
    if (vp.isSet) {
        // The left and top are limited as well, so a viewport wholly outside gives an empty
        // rectangle and not an inverted one: on a surface 640 wide, x 700 and width 100 give 640
        // to 640.
        r.left = std::min(vp.desc.x, s->width);
        r.top = std::min(vp.desc.y, s->height);
        r.right = std::min(vp.desc.x + vp.desc.width, s->width);
        r.bottom = std::min(vp.desc.y + vp.desc.height, s->height);
    }
    out.clip = r;
    // What is drawn there is shown by the next present of a primary target.
    display_.noteWritten(d.target, r);
    return true;
}

// Needs no scene, unlike execute(). The rectangles are in the target's coordinates, not relative
// to the viewport, and only their part inside it is filled.
Result Soft3D::clear(ViewportId viewport, const SurfaceRect* rects, int count, u32 flags) {
    if (Result r = display_.shared().check(SoftOp::Clear); r != Result::Ok) return r;
    Viewport* vp = viewports_.get(viewport);
    if (!vp) return Result::InvalidObject;
    // A viewport never added holds no device, and one whose device was released holds a dead id;
    // both end here.
    Device* d = devices_.get(vp->device);
    if (!d) return Result::ViewportNotAdded;
    raster::Target t;
    if (!target(*d, *vp, t)) return Result::SurfaceLost;
    u16 colour = 0;
    // Without a background, or when its material has been released, the colour stays 0, which is
    // black.
    if (vp->background && vp->background <= d->materials.size())
        if (MaterialObject* m = materials_.get(d->materials[vp->background - 1]))
            colour = pack565(m->material.diffuse);
    SurfaceRect whole = t.clip;
    // Without a list the whole viewport is cleared once, whatever count says. With a list, a count
    // of 0 clears nothing.
    if (!rects) count = 1;
    for (int i = 0; i < count; ++i) {
        SurfaceRect r = rects ? rects[i] : whole;
        // Cuts the rectangle to the clip: 50 to 200 against 100 to 300 leaves 100 to 200. If
        // nothing is left, either the row loop does not run or the fill gets a count of zero or
        // less and writes nothing.
        r.left = std::max(r.left, whole.left), r.top = std::max(r.top, whole.top);
        r.right = std::min(r.right, whole.right), r.bottom = std::min(r.bottom, whole.bottom);
        for (int y = r.top; y < r.bottom; ++y) {
            if (flags & kClearTarget)
                std::fill_n(t.color + static_cast<size_t>(y) * t.colorPitch + r.left,
                            r.right - r.left, colour);
            // 0xFFFF is the greatest 16-bit depth, so under the initial less-or-equal test
            // anything drawn afterwards passes.
            if ((flags & kClearZBuffer) && t.z)
                std::fill_n(t.z + static_cast<size_t>(y) * t.zPitch + r.left, r.right - r.left,
                            u16(0xFFFF));
        }
    }
    return Result::Ok;
}

Result Soft3D::createMaterial(MaterialId& out) {
    out = 0;
    if (Result r = display_.shared().check(SoftOp::CreateMaterial); r != Result::Ok) return r;
    out = materials_.add(std::make_unique<MaterialObject>());
    if (!out) return Result::OutOfMemory;
    display_.shared().note("create material");
    return Result::Ok;
}

Result Soft3D::setMaterial(MaterialId material, const Material& m) {
    if (Result r = display_.shared().check(SoftOp::SetMaterial); r != Result::Ok) return r;
    MaterialObject* mo = materials_.get(material);
    if (!mo) return Result::InvalidObject;
    mo->material = m;
    return Result::Ok;
}

Result Soft3D::materialHandle(MaterialId material, DeviceId device, MaterialHandle& out) {
    out = 0;
    if (Result r = display_.shared().check(SoftOp::MaterialHandle); r != Result::Ok) return r;
    Device* d = devices_.get(device);
    if (!d || !materials_.get(material)) return Result::InvalidObject;
    // Handles are per device: the same material may have different numbers on two devices, but
    // asking one device again gives the same number.
    out = deviceHandle(d->materials, material, materials_);
    return Result::Ok;
}

Result Soft3D::textureOf(SurfaceId surface, TextureId& out) {
    out = 0;
    if (Result r = display_.shared().check(SoftOp::TextureOf); r != Result::Ok) return r;
    SoftDisplay::Surface* s = display_.surface(surface);
    if (!s) return Result::InvalidObject;
    if (!(s->caps & kSurfaceTexture)) return Result::InvalidArgument;
    auto t = std::make_unique<TextureObject>();
    // The surface is remembered by id and looked up at each use, so once it is gone loading fails
    // and drawing goes on untextured.
    t->surface = surface;
    out = textures_.add(std::move(t));
    return out ? Result::Ok : Result::OutOfMemory;
}

Result Soft3D::loadTexture(TextureId dst, TextureId src) {
    if (Result r = display_.shared().check(SoftOp::LoadTexture); r != Result::Ok) return r;
    TextureObject* d = textures_.get(dst);
    TextureObject* s = textures_.get(src);
    if (!d || !s) return Result::InvalidObject;
    SoftDisplay::Surface* ds = display_.surface(d->surface);
    SoftDisplay::Surface* ss = display_.surface(s->surface);
    if (!ds || !ss) return Result::InvalidObject;
    if (ds->lost || ss->lost) return Result::SurfaceLost;
    if (ds->locked || ss->locked) return Result::SurfaceBusy;
    // The pixels are copied as they are, with no scaling or conversion, so size and format must
    // agree.
    if (ds->width != ss->width || ds->height != ss->height || !(ds->format == ss->format))
        return Result::TextureLoadFailed;
    // Charged before anything is copied, so a refusal leaves the destination as it was.
    if (Result r = display_.chargeVideoMemory(d->surface); r != Result::Ok) return r;
    ds->pixels = ss->pixels;
    display_.noteWritten(d->surface, {0, 0, ds->width, ds->height});
    // A palette the destination already has wins; the source's is taken over only where there is
    // none.
    if (!ds->palette) ds->palette = ss->palette;
    return Result::Ok;
}

Result Soft3D::textureHandle(TextureId texture, DeviceId device, TextureHandle& out) {
    out = 0;
    if (Result r = display_.shared().check(SoftOp::TextureHandle); r != Result::Ok) return r;
    Device* d = devices_.get(device);
    if (!d || !textures_.get(texture)) return Result::InvalidObject;
    out = deviceHandle(d->textures, texture, textures_);
    return Result::Ok;
}

// Drawing reads texels straight from the texture's surface, so the device holds no copy to drop
// and only the id is checked.
Result Soft3D::unloadTexture(TextureId texture) {
    return textures_.get(texture) ? Result::Ok : Result::InvalidObject;
}

Result Soft3D::createExecuteBuffer(DeviceId device, u32 size, ExecuteBufferId& out) {
    out = 0;
    if (Result r = display_.shared().check(SoftOp::CreateExecuteBuffer); r != Result::Ok) return r;
    if (!devices_.get(device)) return Result::InvalidObject;
    // From 1 byte to 64 MiB.
    if (size == 0 || size > (64u << 20)) return Result::InvalidArgument;
    auto b = std::make_unique<ExecuteBuffer>();
    b->device = device;
    // A frame creates and releases a buffer at each flush: the storage of the
    // last one released is taken again, cleared as a new one would be.
    b->bytes = std::move(spareBytes_);
    spareBytes_ = {};
    // Allocates only when the storage taken over is too small, and zeroes all size bytes either
    // way.
    b->bytes.assign(size, 0);
    out = buffers_.add(std::move(b));
    return out ? Result::Ok : Result::OutOfMemory;
}

// Hands out the buffer's own bytes, not a copy, so the pointer ends with the buffer's release.
// Until the unlock the buffer cannot be executed or locked again. On any failure the outputs are
// null and 0.
Result Soft3D::lockExecuteBuffer(ExecuteBufferId buffer, u8*& data, u32& size) {
    data = nullptr;
    size = 0;
    if (Result r = display_.shared().check(SoftOp::LockExecuteBuffer); r != Result::Ok) return r;
    ExecuteBuffer* b = buffers_.get(buffer);
    if (!b) return Result::InvalidObject;
    if (b->locked) return Result::ExecuteLocked;
    b->locked = true;
    data = b->bytes.data();
    size = static_cast<u32>(b->bytes.size());
    return Result::Ok;
}

Result Soft3D::unlockExecuteBuffer(ExecuteBufferId buffer) {
    if (Result r = display_.shared().check(SoftOp::UnlockExecuteBuffer); r != Result::Ok) return r;
    ExecuteBuffer* b = buffers_.get(buffer);
    if (!b) return Result::InvalidObject;
    if (!b->locked) return Result::ExecuteNotLocked;
    b->locked = false;
    return Result::Ok;
}

Result Soft3D::setExecuteData(ExecuteBufferId buffer, const ExecuteData& data) {
    if (Result r = display_.shared().check(SoftOp::SetExecuteData); r != Result::Ok) return r;
    ExecuteBuffer* b = buffers_.get(buffer);
    if (!b) return Result::InvalidObject;
    const u64 size = b->bytes.size();
    // Added in 64 bits, since in 32 an offset of 0xFFFFFFF0 and a length of 0x20 would wrap to
    // 0x10 and pass. run() builds its pointers from these values without another check, and the
    // buffer's size does not change after creation, so this test is what keeps it inside the
    // buffer.
    if (static_cast<u64>(data.vertexOffset) +
                static_cast<u64>(data.vertexCount) * sizeof(TlVertex) >
            size ||
        static_cast<u64>(data.instructionOffset) + data.instructionLength > size)
        return Result::InvalidArgument;
    b->data = data;
    return Result::Ok;
}

// False means drawing without a texture, not an error: no handle, a released texture, a lost
// surface or a format the rasteriser does not take. For palettized texels out points into the
// caller's palette array, which must live as long as out is used.
bool Soft3D::textureFor(Device& d, u32 handle, raster::Texture& out,
                        std::array<u32, 256>& palette) {
    if (handle == 0 || handle > d.textures.size()) return false;
    TextureObject* t = textures_.get(d.textures[handle - 1]);
    if (!t) return false;
    SoftDisplay::Surface* s = display_.surface(t->surface);
    if (!s || s->lost) return false;
    if (!textureFormat(s->format, out.format, out.hasAlpha)) return false;
    out.texels = s->pixels.data();
    out.pitch = s->pitch;
    out.width = s->width;
    out.height = s->height;
    out.palette = nullptr;
    if (out.format == raster::TexelFormat::Palette8) {
        SoftDisplay::Palette* p = display_.palette(s->palette);
        for (int i = 0; i < 256; ++i) {
            PaletteEntry e = p ? p->entries[i] : PaletteEntry{};
            // Packs an opaque 32-bit colour: red 0x12, green 0x34 and blue 0x56 give 0xFF123456.
            // Without a palette all 256 entries are the same default colour.
            palette[i] = 0xFF000000u | (u32(e.red) << 16) | (u32(e.green) << 8) | e.blue;
        }
        out.palette = palette.data();
    }
    return true;
}

Result Soft3D::execute(DeviceId device, ExecuteBufferId buffer, ViewportId viewport, u32 flags) {
    (void)flags;  // everything is clipped to the viewport either way
    if (Result r = display_.shared().check(SoftOp::Execute); r != Result::Ok) return r;
    Device* d = devices_.get(device);
    ExecuteBuffer* b = buffers_.get(buffer);
    Viewport* vp = viewports_.get(viewport);
    if (!d || !b || !vp) return Result::InvalidObject;
    if (b->locked) return Result::ExecuteLocked;
    if (!d->inScene) return Result::SceneNotInScene;
    if (vp->device != device) return Result::ViewportNotAdded;
    display_.shared().note("execute");
    return run(*d, *b, *vp);
}

// Walks the instructions from first to last. Each is a header with an opcode, an item size and a
// count, followed by the items. A failure stops the walk but undoes nothing: pixels drawn, states
// set and vertices copied before it remain.
Result Soft3D::run(Device& d, const ExecuteBuffer& eb, const Viewport& vp) {
    raster::Target target;
    if (!this->target(d, vp, target)) return Result::SurfaceLost;
    const u8* bytes = eb.bytes.data();
    const ExecuteData& ed = eb.data;
    const u8* srcVertices = bytes + ed.vertexOffset;
    const u8* p = bytes + ed.instructionOffset;
    const u8* end = p + ed.instructionLength;

    // The texture and its palette stand outside the lambda because the pipeline is decoded from
    // their addresses and is used for many primitives.
    raster::Texture texture;
    std::array<u32, 256> palette{};
    raster::Pipeline pipe;
    // States are decoded at the first primitive after a change, so a run of state items costs one
    // decoding. It starts true because the device's states come from earlier buffers.
    bool dirty = true;
    auto pipeline = [&]() -> const raster::Pipeline& {
        if (dirty) {
            bool has = textureFor(d, d.states[kStateTextureHandle], texture, palette);
            pipe = raster::decodeStates(d.states, has ? &texture : nullptr);
            dirty = false;
        }
        return pipe;
    };
    // An index past the processed vertices gives null, and the primitive that uses it is left out
    // without failing the buffer.
    auto vertex = [&](u32 i) -> const TlVertex* {
        return i < d.vertices.size() ? &d.vertices[i] : nullptr;
    };

    // An exit instruction is not required: when too few bytes are left for a header, the buffer
    // ends successfully.
    while (end - p >= static_cast<ptrdiff_t>(sizeof(InstructionHeader))) {
        InstructionHeader h = readItem<InstructionHeader>(p);
        p += sizeof(InstructionHeader);
        const size_t itemBytes = static_cast<size_t>(h.size) * h.count;
        if (h.opcode == kOpExit) return Result::Ok;
        // The items must lie wholly inside the instruction range, so the reads below need no
        // bounds test of their own.
        if (itemBytes > static_cast<size_t>(end - p)) return Result::ExecuteFailed;
        const u8* items = p;
        // Moves on by the size in the header, whatever the opcode, which is how unknown
        // instructions are stepped over.
        p += itemBytes;
        // Calls f for each item, stepping by the header's size and not by the struct's: with size
        // 12 and need 8 the items are read at 0, 12 and 24 and the last 4 bytes of each are
        // ignored. Items smaller than the struct fail the instruction; an empty instruction passes
        // with any size.
        auto each = [&](size_t need, auto f) {
            if (h.count && h.size < need) return false;
            for (u32 k = 0; k < h.count; ++k) f(items + static_cast<size_t>(k) * h.size);
            return true;
        };
        bool ok = true;
        switch (h.opcode) {
            case kOpProcessVertices:
                ok = each(sizeof(ProcessVerticesItem), [&](const u8* it) {
                    auto pv = readItem<ProcessVerticesItem>(it);
                    // A range beyond the buffer's declared vertices skips this item only. The sum
                    // is made in 64 bits so that it cannot wrap.
                    if (pv.start + static_cast<u64>(pv.count) > ed.vertexCount) return;
                    size_t needed = static_cast<size_t>(pv.dest) + pv.count;
                    // The device's list only grows here: dest 100 with count 20 makes it at least
                    // 120 long. Vertices outside the range keep their values, so later
                    // instructions and later buffers can still use them.
                    if (d.vertices.size() < needed) d.vertices.resize(needed);
                    for (u32 v = 0; v < pv.count; ++v)
                        std::memcpy(&d.vertices[pv.dest + v],
                                    srcVertices + (pv.start + v) * sizeof(TlVertex),
                                    sizeof(TlVertex));
                });
                break;
            case kOpStateRender:
                ok = each(sizeof(StateItem), [&](const u8* it) {
                    auto s = readItem<StateItem>(it);
                    // State numbers beyond the table are ignored, so the write stays inside the
                    // array.
                    if (s.state < kRenderStateCount) d.states[s.state] = s.value;
                    dirty = true;
                });
                break;
            case kOpPoint:
                ok = each(sizeof(PointItem), [&](const u8* it) {
                    auto pt = readItem<PointItem>(it);
                    for (u32 v = 0; v < pt.count; ++v)
                        if (const TlVertex* a = vertex(pt.first + v))
                            raster::drawPoint(target, pipeline(), *a);
                });
                break;
            case kOpLine:
                ok = each(sizeof(LineItem), [&](const u8* it) {
                    auto ln = readItem<LineItem>(it);
                    const TlVertex *a = vertex(ln.v1), *b = vertex(ln.v2);
                    if (a && b) raster::drawLine(target, pipeline(), *a, *b);
                });
                break;
            case kOpTriangle:
                ok = each(sizeof(TriangleItem), [&](const u8* it) {
                    auto tr = readItem<TriangleItem>(it);
                    const TlVertex *a = vertex(tr.v1), *b = vertex(tr.v2), *c = vertex(tr.v3);
                    // The vertex pointers hold for this item only, since a later vertex
                    // instruction may move the list.
                    if (a && b && c) raster::drawTriangle(target, pipeline(), *a, *b, *c, tr.flags);
                });
                break;
            default:
                break;  // instructions we do not draw are skipped
        }
        if (!ok) return Result::ExecuteFailed;
    }
    return Result::Ok;
}

bool Soft3D::fillMayCoverPixel(DeviceId device, const TlVertex* vertices, u32 count) {
    (void)device;  // every device rounds and covers alike
    // The rasteriser takes an int count. For more than it can hold the answer is the cautious one,
    // that a pixel may be covered.
    if (count > 0x7FFFFFFF) return true;
    return raster::fillMayCoverPixel(vertices, static_cast<int>(count));
}

// Takes an id of any kind and tries the tables in turn; the first that knows it wins, so ids must
// not repeat between tables. Nothing that refers to the object is changed: devices and viewports
// keep the dead id, and their next lookup finds nothing.
Result Soft3D::release(u32 object) {
    const char* what = nullptr;
    if (devices_.remove(object))
        what = "device";
    else if (viewports_.remove(object))
        what = "viewport";
    else if (materials_.remove(object))
        what = "material";
    else if (textures_.remove(object))
        what = "texture interface";
    else if (ExecuteBuffer* b = buffers_.get(object)) {
        // Keeps the larger of the two storages for the next createExecuteBuffer. The bytes must be
        // moved out before the remove below destroys the buffer.
        if (b->bytes.capacity() > spareBytes_.capacity()) spareBytes_ = std::move(b->bytes);
        buffers_.remove(object);
        what = "execute buffer";
    }
    if (!what) return Result::InvalidObject;
    // Execute buffers come and go many times in a frame, so neither their creation nor their
    // release is noted.
    if (std::string_view(what) != "execute buffer")
        display_.shared().note(std::string("release ") + what);
    return Result::Ok;
}

}  // namespace host
