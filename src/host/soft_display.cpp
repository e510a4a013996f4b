/*
 * Emulates a display device in memory: surfaces are byte vectors, palettes are arrays, and both
 * are reached through ids in handle tables. SoftDisplaySystem creates displays that share one
 * SoftShared, which holds the configuration, injected faults, notes and the presenter. Writes such
 * as unlock, copyRect and fillRect stamp the surface and, if it is the primary, merge the written
 * area into changed_ and go through present to showFront, at once or on a later flushPresent. The
 * exclusive cooperative level must be set before setMode, and a mode before a primary is created.
 */
#include "host/soft_display.h"

#include <algorithm>
#include <cstring>

#include "host/clock.h"
#include "host/handle_table.h"
#include "host/raster3d.h"
#include "host/soft3d.h"

namespace host {

namespace {

// Rounds up to whole bytes, so a 15-bit format would take 2.
int bytesPerPixel(const PixelFormat& f) { return static_cast<int>((f.bits + 7) / 8); }

// Rows are padded to a multiple of 4 bytes: 5 pixels of 8 bits take 5 bytes and get a pitch of 8.
// Code that steps from row to row must use the pitch, not the width.
int pitchFor(int width, const PixelFormat& f) {
    int row = width * bytesPerPixel(f);
    return (row + 3) & ~3;
}

// A view of a surface's pixels, as a lock gives it.
LockedSurface viewOf(SoftDisplay::Surface& s) {
    // The view borrows the surface's storage. It dangles once the surface is released, and after a
    // flip the same storage belongs to the other surface of the chain.
    LockedSurface v;
    v.pixels = s.pixels.data();
    v.pitch = s.pitch;
    v.width = s.width;
    v.height = s.height;
    v.format = s.format;
    return v;
}

// right and bottom are exclusive, and an inverted rectangle counts as empty too.
bool isEmpty(const SurfaceRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The smallest rectangle holding both.
SurfaceRect unite(const SurfaceRect& a, const SurfaceRect& b) {
    // An empty rectangle must stay out of the min and max below: uniting {0, 0, 0, 0} with {10,
    // 10, 20, 20} would otherwise stretch the result to the origin.
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

SurfaceRect clipTo(const SurfaceRect& r, const SoftDisplay::Surface& s) {
    const SurfaceRect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, s.width),
                        std::min(r.bottom, s.height)};
    // A rectangle wholly outside comes out inverted, for example left 700 and right 640 on a
    // surface 640 wide, and is replaced by the default one.
    return isEmpty(c) ? SurfaceRect{} : c;
}

SurfaceRect wholeOf(const SoftDisplay::Surface& s) { return {0, 0, s.width, s.height}; }

// Write stamps: one sequence for every surface of every display object.
u64 g_lastStamp = 0;
// Incrementing first makes 1 the lowest stamp, so the 0 that writeStamp returns for an unknown id
// is distinct from a real one. Null is accepted because noteWritten passes its lookup result
// unchecked.
void stamp(SoftDisplay::Surface* s) {
    if (s) s->stamp = ++g_lastStamp;
}

// The first matching bit wins, so the order of the tests decides the name of a surface with
// several of these caps.
const char* kindName(u32 caps) {
    if (caps & kSurfacePrimary) return "primary";
    if (caps & kSurfaceBackBuffer) return "backbuffer";
    if (caps & kSurfaceZBuffer) return "zbuffer";
    if (caps & kSurfaceTexture) return "texture";
    return "offscreen";
}

PrimitiveCaps softwarePrimitiveCaps() {
    PrimitiveCaps c;
    c.raster = kRasterSubPixel | kRasterZTest | kRasterFogVertex;
    // These loops include both end constants and rely on the values between them being
    // consecutive.
    for (u32 f = kCmpNever; f <= kCmpAlways; ++f)
        c.zCompare |= compareBit(f), c.alphaCompare |= compareBit(f);
    for (u32 b = kBlendZero; b <= kBlendInvSrcAlpha; ++b)
        c.srcBlend |= blendBit(b), c.destBlend |= blendBit(b);
    c.shade = kShadeColorFlatRgb | kShadeColorGouraudRgb | kShadeSpecularGouraudRgb |
              kShadeAlphaFlatBlend | kShadeAlphaGouraudBlend | kShadeFogGouraud;
    c.texture = kTexturePerspective | kTexturePow2 | kTextureAlpha | kTextureTransparency;
    c.textureFilter = kFilterNearest | kFilterLinear;
    for (u32 m = kTexBlendDecal; m <= kTexBlendModulateAlpha; ++m)
        c.textureBlend |= textureBlendBit(m);
    return c;
}

}  // namespace

DeviceEntry softwareDeviceEntry() {
    DeviceEntry e;
    e.id = 1;
    e.description = "Software RGB rasterizer";
    e.name = "Software device";
    DeviceDesc& h = e.hardware;
    h.flags = kDescColorModel | kDescLineCaps | kDescTriangleCaps | kDescDepths | kDescBufferLimits;
    h.colorModel = kColorModelRgb;
    h.lineCaps = softwarePrimitiveCaps();
    h.triangleCaps = softwarePrimitiveCaps();
    h.renderDepths = kDepth16;
    h.zBufferDepths = kDepth16;
    h.maxBufferSize = 0;
    h.maxVertexCount = 65535;
    return e;
}

// Modes missing from this list are refused by setMode. The eight sizes are offered in 8 bits, and
// just 640x480 in 16 bits as well.
SoftConfig defaultSoftConfig() {
    SoftConfig c;
    SoftDriver primary;
    primary.info.id = 0;
    primary.info.hasId = false;
    primary.info.description = "Primary display driver";
    primary.info.name = "display";
    primary.capsFlags = kDisplayHas3d;
    c.drivers.push_back(primary);
    c.devices.push_back(softwareDeviceEntry());
    c.textureFormats = {kFormatPalette8, kFormatRgb565, kFormatArgb1555, kFormatArgb4444};
    const int sizes[][2] = {{320, 200}, {320, 240}, {320, 400},  {640, 400},
                            {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    for (auto& s : sizes) c.modes.push_back({s[0], s[1], 8});
    c.modes.push_back({640, 480, 16});
    return c;
}

// The first fault listed for the operation decides alone. With skip 2 and times 1, two calls pass,
// the third fails and the fault is erased; with times 0 it stays for good. While a fault is still
// skipping, later ones for the same operation are not counted down.
Result SoftShared::check(SoftOp op) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->op != op) continue;
        if (it->skip > 0) {
            --it->skip;
            return Result::Ok;
        }
        // Copied out first, because the erase below invalidates the iterator.
        Result r = it->result;
        if (it->times > 0 && --it->times == 0) faults.erase(it);
        return r;
    }
    return Result::Ok;
}

// ---- The system -------------------------------------------------------------

SoftDisplaySystem::SoftDisplaySystem() : shared_(std::make_shared<SoftShared>()) {}

Result SoftDisplaySystem::listDrivers(std::vector<DriverInfo>& out) {
    if (Result r = shared_->check(SoftOp::ListDrivers); r != Result::Ok) return r;
    out.clear();
    for (const SoftDriver& d : shared_->config.drivers) out.push_back(d.info);
    return Result::Ok;
}

// out is left alone on failure. On success the new display registers itself before the assignment
// destroys one that out held before.
Result SoftDisplaySystem::create(u32 driverId, std::unique_ptr<DisplayDevice>& out) {
    if (Result r = shared_->check(SoftOp::CreateDisplay); r != Result::Ok) return r;
    for (const SoftDriver& d : shared_->config.drivers) {
        if (d.info.id == driverId) {
            out = std::make_unique<SoftDisplay>(shared_, d);
            shared_->note("create display " + std::to_string(driverId));
            return Result::Ok;
        }
    }
    return Result::NoDriver;
}

void SoftDisplaySystem::failAt(SoftOp op, Result result, int skip, int times) {
    shared_->faults.push_back({op, result, skip, times});
}

// The most recently created display that is still alive. The pointer is not owning and ends with
// that display.
SoftDisplay* SoftDisplaySystem::display() {
    return shared_->displays.empty() ? nullptr : shared_->displays.back();
}

// ---- Display objects ----------------------------------------------------------

struct SoftDisplay::Tables {
    HandleTable<Surface> surfaces{1};
    HandleTable<Palette> palettes{2};
};

// Registers a raw pointer to itself in the shared list, which the destructor has to take out
// again.
SoftDisplay::SoftDisplay(std::shared_ptr<SoftShared> shared, const SoftDriver& driver)
    : shared_(std::move(shared)), driver_(driver), tables_(std::make_unique<Tables>()) {
    shared_->displays.push_back(this);
}

SoftDisplay::~SoftDisplay() {
    // The 3D device refers back to this display, so it has to go while the surface tables still
    // exist.
    graphics_.reset();
    auto& list = shared_->displays;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    shared_->note("release display " + std::to_string(driver_.info.id));
}

// Callers test the result for null and pass links that may be 0, such as sf->back of a surface
// without a back buffer.
SoftDisplay::Surface* SoftDisplay::surface(SurfaceId s) { return tables_->surfaces.get(s); }
SoftDisplay::Palette* SoftDisplay::palette(PaletteId p) { return tables_->palettes.get(p); }

Result SoftDisplay::caps(DisplayCaps& out) {
    if (Result r = shared_->check(SoftOp::Caps); r != Result::Ok) return r;
    out.flags = driver_.capsFlags;
    out.videoMemoryTotal = shared_->config.videoMemory;
    // The min keeps the free amount at 0 when the configured memory is lower than what is already
    // in use.
    out.videoMemoryFree =
        shared_->config.videoMemory - std::min(videoUsed_, shared_->config.videoMemory);
    return Result::Ok;
}

Result SoftDisplay::setCooperativeLevel(u32 flags) {
    if (Result r = shared_->check(SoftOp::SetCooperativeLevel); r != Result::Ok) return r;
    if ((flags & kCoopExclusive) && !(flags & kCoopFullscreen)) return Result::InvalidArgument;
    // Replaces the earlier flags instead of adding to them, so a call without kCoopExclusive makes
    // setMode refuse again.
    coop_ = flags;
    shared_->note("cooperative level " + std::to_string(flags));
    return Result::Ok;
}

Result SoftDisplay::listModes(std::vector<DisplayMode>& out) {
    out = shared_->config.modes;
    return Result::Ok;
}

Result SoftDisplay::setMode(int width, int height, int bits) {
    if (Result r = shared_->check(SoftOp::SetMode); r != Result::Ok) return r;
    if (!(coop_ & kCoopExclusive)) return Result::NoExclusiveMode;
    DisplayMode m{width, height, bits};
    const auto& modes = shared_->config.modes;
    // Width, height and depth must all match a listed mode; the nearest one is not searched for.
    if (std::find(modes.begin(), modes.end(), m) == modes.end()) return Result::UnsupportedMode;
    mode_ = m;
    shared_->note("set mode " + std::to_string(width) + "x" + std::to_string(height) + "x" +
                  std::to_string(bits));
    if (shared_->presenter) shared_->presenter->modeChanged(width, height, bits);
    // Forgets which primary was shown, so the next showFront reports the whole surface instead of
    // just the changed part.
    shownPrimary_ = 0;
    return Result::Ok;
}

Result SoftDisplay::restoreMode() {
    if (mode_.bits != 0) shared_->note("restore mode");
    // With bits back at 0, createSurface refuses a primary until setMode succeeds again.
    mode_ = {};
    return Result::Ok;
}

Result SoftDisplay::allocate(int width, int height, const PixelFormat& format, u32 caps,
                             SurfaceId& out) {
    // The limits also keep sizes within 32 bits: 8192 pixels of 4 bytes times 8192 rows is
    // 268435456 bytes.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return Result::InvalidArgument;
    if (format.bits != 8 && format.bits != 16 && format.bits != 32)
        return Result::UnsupportedFormat;
    auto s = std::make_unique<Surface>();
    s->caps = caps;
    s->width = width;
    s->height = height;
    s->format = format;
    s->pitch = pitchFor(width, format);
    s->pixels.resize(static_cast<size_t>(s->pitch) * static_cast<size_t>(height));
    // A new surface may get the id of a released one; its fresh stamp tells the two apart for
    // whoever compares stamps.
    stamp(s.get());
    // A texture allocated on load takes its video memory when it is loaded.
    if (!(caps & kSurfaceAllocOnLoad))
        if (Result r = charge(*s); r != Result::Ok) return r;
    // Read now because s is moved into the table on the next line, and a failed add has to give
    // the charge back.
    const u32 charged = s->videoBytes;
    out = tables_->surfaces.add(std::move(s));
    if (out == 0) {
        videoUsed_ -= charged;
        return Result::OutOfMemory;
    }
    return Result::Ok;
}

Result SoftDisplay::createSurface(const SurfaceDesc& desc, SurfaceId& out) {
    out = 0;
    if (Result r = shared_->check(SoftOp::CreateSurface); r != Result::Ok) return r;
    PixelFormat format = desc.format;
    if (desc.caps & kSurfacePrimary) {
        if (mode_.bits == 0) return Result::UnsupportedMode;
        // One primary per display: primary() and the presenting code count on it.
        if (primary() != 0) return Result::AlreadyAttached;
        // A primary takes its size and format from the mode; those in desc are ignored.
        format = mode_.bits == 16 ? kFormatRgb565 : kFormatPalette8;
        bool chain = (desc.caps & kSurfaceFlip) != 0;
        // A flip chain has exactly one back buffer, since a surface has a single back link and
        // flip swaps just two.
        if (chain && desc.backBuffers != 1) return Result::InvalidArgument;
        u32 caps = desc.caps | kSurfaceVideoMemory;
        SurfaceId front = 0, back = 0;
        if (Result r = allocate(mode_.width, mode_.height, format, caps, front); r != Result::Ok)
            return r;
        if (chain) {
            // Without the primary bit the back buffer is not found by primary(), and writing to it
            // presents nothing.
            u32 backCaps = (caps & ~kSurfacePrimary) | kSurfaceBackBuffer;
            if (Result r = allocate(mode_.width, mode_.height, format, backCaps, back);
                r != Result::Ok) {
                // front has no back link yet, so this frees just the front surface and its video
                // memory.
                release(front);
                return r;
            }
            // The links run both ways: flip and release follow back, while owner keeps the back
            // buffer from being released by itself.
            surface(front)->back = back;
            surface(back)->owner = front;
        }
        shared_->note(chain ? "create primary+backbuffer" : "create primary");
        out = front;
        return Result::Ok;
    }
    if (desc.caps & kSurfaceZBuffer) {
        if (format.bits == 0) format = kFormatZ16;
        // Replaces all format flags, so a z-buffer can't be taken for a paletted surface.
        format.flags = kPixelZBuffer;
    } else if (format.bits == 0) {
        // Without a format in desc the mode has to supply one, so this fails while no mode is set.
        if (mode_.bits == 0) return Result::UnsupportedFormat;
        format = mode_.bits == 16 ? kFormatRgb565 : kFormatPalette8;
    }
    if (format.flags & kPixelPalette4) return Result::UnsupportedFormat;
    if (Result r = allocate(desc.width, desc.height, format, desc.caps, out); r != Result::Ok)
        return r;
    shared_->note(std::string("create ") + kindName(desc.caps));
    return Result::Ok;
}

Result SoftDisplay::attachedSurface(SurfaceId s, u32 caps, SurfaceId& out) {
    out = 0;
    if (Result r = shared_->check(SoftOp::AttachedSurface); r != Result::Ok) return r;
    Surface* sf = surface(s);
    if (!sf) return Result::InvalidObject;
    // The back buffer is tried before the z-buffer. A candidate needs all the requested bits, so
    // caps of 0 matches whichever is found first.
    for (SurfaceId c : {sf->back, sf->zbuffer}) {
        Surface* a = surface(c);
        if (a && (a->caps & caps) == caps) {
            out = c;
            return Result::Ok;
        }
    }
    return Result::NotAttached;
}

Result SoftDisplay::attachSurface(SurfaceId s, SurfaceId zbuffer) {
    if (Result r = shared_->check(SoftOp::AttachSurface); r != Result::Ok) return r;
    Surface* sf = surface(s);
    Surface* z = surface(zbuffer);
    if (!sf || !z) return Result::InvalidObject;
    if (!(z->caps & kSurfaceZBuffer) || z->width != sf->width || z->height != sf->height)
        return Result::InvalidArgument;
    // Tests by lookup and not by id != 0, so another z-buffer can be attached once the old id no
    // longer finds a surface.
    if (surface(sf->zbuffer)) return Result::AlreadyAttached;
    sf->zbuffer = zbuffer;
    return Result::Ok;
}

Result SoftDisplay::describe(SurfaceId s, SurfaceDesc& out) {
    if (Result r = shared_->check(SoftOp::Describe); r != Result::Ok) return r;
    Surface* sf = surface(s);
    if (!sf) return Result::InvalidObject;
    out = {};
    out.caps = sf->caps;
    out.width = sf->width;
    out.height = sf->height;
    out.backBuffers = sf->back ? 1 : 0;
    out.format = sf->format;
    out.pitch = sf->pitch;
    return Result::Ok;
}

Result SoftDisplay::lock(SurfaceId s, LockedSurface& out, bool wait) {
    (void)wait;  // our surfaces are never busy with the display
    // Cleared before any check, so a failed lock leaves no old pixel pointer with the caller.
    out = {};
    if (Result r = shared_->check(SoftOp::Lock); r != Result::Ok) return r;
    Surface* sf = surface(s);
    if (!sf) return Result::InvalidObject;
    if (sf->lost) return Result::SurfaceLost;
    if (sf->locked) return Result::AlreadyLocked;
    // Until the unlock, another lock gets AlreadyLocked, and copyRect, fillRect and flip get
    // SurfaceBusy.
    sf->locked = true;
    out = viewOf(*sf);
    return Result::Ok;
}

Result SoftDisplay::unlock(SurfaceId s) {
    Surface* sf = surface(s);
    if (!sf) return Result::InvalidObject;
    if (!sf->locked) return Result::NotLocked;
    sf->locked = false;
    // The holder of the lock may have written through the pointer unseen, so every successful
    // unlock counts as a write.
    stamp(sf);
    presentIfPrimary(s);
    return Result::Ok;
}

// Unlike unlock, this gives the surface no new stamp; noteWritten is the call that stamps for a
// given rectangle.
Result SoftDisplay::unlockChanged(SurfaceId s, const SurfaceRect& changed) {
    Surface* sf = surface(s);
    if (!sf) return Result::InvalidObject;
    if (!sf->locked) return Result::NotLocked;
    sf->locked = false;
    // Presented as after any unlock (presenters are called as often as
    // before), but told that nothing beyond `changed` differs.
    presentIfPrimary(s, &changed);
    return Result::Ok;
}

u64 SoftDisplay::writeStamp(SurfaceId s) {
    const Surface* sf = surface(s);
    return sf ? sf->stamp : 0;
}

Result SoftDisplay::copyRect(SurfaceId dst, int x, int y, SurfaceId src, const SurfaceRect& rect,
                             bool wait) {
    (void)wait;
    if (Result r = shared_->check(SoftOp::CopyRect); r != Result::Ok) return r;
    Surface* d = surface(dst);
    Surface* s = surface(src);
    if (!d || !s) return Result::InvalidObject;
    if (d->lost || s->lost) return Result::SurfaceLost;
    if (d->locked || s->locked) return Result::SurfaceBusy;
    // Just the depths are compared. Bytes are copied as they are, with no conversion between
    // formats of equal depth.
    if (d->format.bits != s->format.bits) return Result::UnsupportedFormat;
    SurfaceRect r = rect;
    // Clip to the source, then move the destination along and clip to it.
    if (r.left < 0) x -= r.left, r.left = 0;
    if (r.top < 0) y -= r.top, r.top = 0;
    r.right = std::min(r.right, s->width);
    r.bottom = std::min(r.bottom, s->height);
    // Whatever sticks out at the left of the destination is cut from the source: x = -5 with
    // r.left = 2 becomes x = 0 with r.left = 7.
    if (x < 0) r.left -= x, x = 0;
    if (y < 0) r.top -= y, y = 0;
    // Limits the width to the columns left in the destination: at x = 600 on a surface 640 wide,
    // 40 remain. An x beyond the edge makes the rectangle inverted, which the next test catches.
    r.right = std::min(r.right, r.left + (d->width - x));
    r.bottom = std::min(r.bottom, r.top + (d->height - y));
    // A copy that is clipped away entirely succeeds, with no stamp and no present.
    if (r.right <= r.left || r.bottom <= r.top) return Result::Ok;
    const int bpp = bytesPerPixel(d->format);
    const size_t rowBytes = static_cast<size_t>(r.right - r.left) * bpp;
    for (int row = 0; row < r.bottom - r.top; ++row) {
        u8* to = d->pixels.data() + static_cast<size_t>(y + row) * d->pitch +
                 static_cast<size_t>(x) * bpp;
        const u8* from = s->pixels.data() + static_cast<size_t>(r.top + row) * s->pitch +
                         static_cast<size_t>(r.left) * bpp;
        // Source and destination may be the same surface, so the two pieces of a row can overlap,
        // which memcpy doesn't allow.
        std::memmove(to, from, rowBytes);
    }
    stamp(d);
    // In destination coordinates, as changed_ describes the surface written to and not the source.
    const SurfaceRect written{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    presentIfPrimary(dst, &written);
    return Result::Ok;
}

Result SoftDisplay::fillRect(SurfaceId dst, const SurfaceRect* rect, u32 value) {
    Surface* d = surface(dst);
    if (!d) return Result::InvalidObject;
    if (d->lost) return Result::SurfaceLost;
    if (d->locked) return Result::SurfaceBusy;
    // A null rect fills the whole surface.
    SurfaceRect r = rect ? *rect : SurfaceRect{0, 0, d->width, d->height};
    r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
    r.right = std::min(r.right, d->width), r.bottom = std::min(r.bottom, d->height);
    const int bpp = bytesPerPixel(d->format);
    for (int y = r.top; y < r.bottom; ++y) {
        u8* row = d->pixels.data() + static_cast<size_t>(y) * d->pitch;
        // Copies the first bpp bytes of value, which on a little-endian machine are its low ones:
        // 0x1234 fills a 16-bit surface with that pixel.
        for (int x = r.left; x < r.right; ++x) std::memcpy(row + x * bpp, &value, bpp);
    }
    stamp(d);
    // r may be empty after clipping. unite then leaves changed_ as it was, but a primary is still
    // presented.
    presentIfPrimary(dst, &r);
    return Result::Ok;
}

Result SoftDisplay::flip(SurfaceId primary, bool wait) {
    (void)wait;
    if (Result r = shared_->check(SoftOp::Flip); r != Result::Ok) return r;
    Surface* front = surface(primary);
    if (!front) return Result::InvalidObject;
    Surface* back = surface(front->back);
    if (!back) return Result::NoFlipChain;
    if (front->lost || back->lost) return Result::SurfaceLost;
    if (front->locked || back->locked) return Result::SurfaceBusy;
    // Just the storage changes places; ids, palettes and links stay, so callers go on drawing to
    // the same back buffer id. This works because both surfaces were allocated with the same size,
    // format and pitch.
    front->pixels.swap(back->pixels);
    stamp(front);
    // Both surfaces now hold other pixels, so both need a new stamp.
    stamp(back);
    shared_->note("flip");
    presentAll();
    return Result::Ok;
}

Result SoftDisplay::isLost(SurfaceId s) {
    Surface* sf = surface(s);
    if (!sf) return Result::InvalidObject;
    return sf->lost ? Result::SurfaceLost : Result::Ok;
}

Result SoftDisplay::restore(SurfaceId s) {
    if (Result r = shared_->check(SoftOp::Restore); r != Result::Ok) return r;
    Surface* sf = surface(s);
    if (!sf) return Result::InvalidObject;
    // The pixels are left as they are; the stamp makes the surface count as rewritten. The back
    // buffer is restored along with it, while an attached z-buffer needs its own call.
    sf->lost = false;
    stamp(sf);
    if (Surface* b = surface(sf->back)) {
        b->lost = false;
        stamp(b);
    }
    shared_->note(std::string("restore ") + kindName(sf->caps));
    return Result::Ok;
}

Result SoftDisplay::release(SurfaceId s) {
    Surface* sf = surface(s);
    if (!sf) return Result::InvalidObject;
    if (sf->owner) return Result::InvalidArgument;  // goes with its primary
    shared_->note(std::string("release ") + kindName(sf->caps));
    if (s == shownPrimary_) shownPrimary_ = 0;  // its id may come back for another
    // The back buffer goes with its primary. An attached z-buffer is not touched and has to be
    // released by itself.
    if (Surface* b = surface(sf->back)) {
        videoUsed_ -= b->videoBytes;
        tables_->surfaces.remove(sf->back);
    }
    videoUsed_ -= sf->videoBytes;
    tables_->surfaces.remove(s);
    return Result::Ok;
}

Result SoftDisplay::createPalette(u32 flags, const PaletteEntry* entries256, PaletteId& out) {
    out = 0;
    if (Result r = shared_->check(SoftOp::CreatePalette); r != Result::Ok) return r;
    if (!(flags & kPalette8Bit) || !entries256) return Result::InvalidArgument;
    auto p = std::make_unique<Palette>();
    // Reads 256 entries whatever the flags say, so the caller's array must be at least that long.
    std::copy(entries256, entries256 + 256, p->entries.begin());
    p->flags = flags;
    out = tables_->palettes.add(std::move(p));
    if (!out) return Result::OutOfMemory;
    shared_->note("create palette");
    return Result::Ok;
}

Result SoftDisplay::setPaletteEntries(PaletteId id, int first, int count,
                                      const PaletteEntry* entries) {
    if (Result r = shared_->check(SoftOp::SetPaletteEntries); r != Result::Ok) return r;
    Palette* p = palette(id);
    if (!p) return Result::InvalidObject;
    // The range must end within the 256 entries: first 250 with count 6 passes, with count 7 it is
    // refused. A null pointer is accepted when count is 0.
    if (first < 0 || count < 0 || first + count > 256 || (count && !entries))
        return Result::InvalidArgument;
    std::copy(entries, entries + count, p->entries.begin() + first);
    // New colours alter the look of the entire primary although no pixel is written, so all of it
    // is presented and no stamp is given.
    if (Surface* pr = surface(primary()); pr && pr->palette == id) presentAll();
    return Result::Ok;
}

Result SoftDisplay::paletteEntries(PaletteId id, int first, int count, PaletteEntry* out) {
    if (Result r = shared_->check(SoftOp::PaletteEntries); r != Result::Ok) return r;
    Palette* p = palette(id);
    if (!p) return Result::InvalidObject;
    if (first < 0 || count < 0 || first + count > 256 || (count && !out))
        return Result::InvalidArgument;
    std::copy(p->entries.begin() + first, p->entries.begin() + first + count, out);
    return Result::Ok;
}

Result SoftDisplay::attachPalette(SurfaceId s, PaletteId p) {
    if (Result r = shared_->check(SoftOp::AttachPalette); r != Result::Ok) return r;
    Surface* sf = surface(s);
    // Palette id 0 is valid here and detaches the current one.
    if (!sf || (p != 0 && !palette(p))) return Result::InvalidObject;
    if (!(sf->format.flags & kPixelPalette8)) return Result::UnsupportedFormat;
    sf->palette = p;
    // Keeps the back buffer on the same palette as its primary.
    if (Surface* b = surface(sf->back)) b->palette = p;
    presentIfPrimary(s);
    return Result::Ok;
}

Result SoftDisplay::releasePalette(PaletteId id) {
    if (!palette(id)) return Result::InvalidObject;
    // Surfaces must drop the id before the palette is removed, or they would pick up a later
    // palette that gets the same id.
    tables_->surfaces.forEach([id](SurfaceId, Surface& s) {
        if (s.palette == id) s.palette = 0;
    });
    tables_->palettes.remove(id);
    shared_->note("release palette");
    return Result::Ok;
}

Result SoftDisplay::open3d(Graphics3D*& out) {
    out = nullptr;
    if (Result r = shared_->check(SoftOp::Open3d); r != Result::Ok) return r;
    if (!(driver_.capsFlags & kDisplayHas3d)) return Result::NotImplemented;
    // Made on the first call and shared by later ones. The display owns it, so callers must not
    // delete it or keep it beyond the display.
    if (!graphics_) graphics_ = std::make_unique<Soft3D>(*this);
    out = graphics_.get();
    return Result::Ok;
}

// Serves textures allocated on load, which allocate leaves uncharged.
Result SoftDisplay::chargeVideoMemory(SurfaceId id) {
    Surface* s = surface(id);
    return s ? charge(*s) : Result::InvalidObject;
}

Result SoftDisplay::charge(Surface& s) {
    // A nonzero videoBytes means the surface has been charged already, so repeated calls cost
    // nothing more.
    if (s.videoBytes || !(s.caps & kSurfaceVideoMemory)) return Result::Ok;
    if ((s.caps & kSurfaceTexture) && !shared_->config.texturesUseVideoMemory) return Result::Ok;
    // Padding counts too, as the pitch is used: 640x480 in 16 bits is 1280 * 480 = 614400 bytes.
    const u32 bytes = static_cast<u32>(s.pitch) * static_cast<u32>(s.height);
    // Checked before either total is changed, so a refused surface leaves the accounting as it
    // was.
    if (videoUsed_ + bytes > shared_->config.videoMemory) return Result::OutOfVideoMemory;
    s.videoBytes = bytes;
    videoUsed_ += bytes;
    return Result::Ok;
}

// Sets just the flag and keeps the pixels. Locks, copies, fills and flips then return SurfaceLost
// until restore clears it.
void SoftDisplay::loseSurfaces() {
    tables_->surfaces.forEach([](SurfaceId, Surface& s) { s.lost = true; });
}

// Searches all surfaces on each call, and gives 0 when there is no primary.
SurfaceId SoftDisplay::primary() const {
    SurfaceId found = 0;
    tables_->surfaces.forEach([&found](SurfaceId id, Surface& s) {
        if (s.caps & kSurfacePrimary) found = id;
    });
    return found;
}

std::vector<u8> SoftDisplay::pixels(SurfaceId s) {
    std::vector<u8> out;
    Surface* sf = surface(s);
    if (!sf) return out;
    // Leaves out the padding: a row of 5 pixels in 8 bits gives 5 bytes although its pitch is 8.
    const size_t row = static_cast<size_t>(sf->width) * bytesPerPixel(sf->format);
    for (int y = 0; y < sf->height; ++y) {
        const u8* p = sf->pixels.data() + static_cast<size_t>(y) * sf->pitch;
        out.insert(out.end(), p, p + row);
    }
    return out;
}

std::vector<u16> SoftDisplay::frontPixels565() {
    std::vector<u16> out;
    Surface* sf = surface(primary());
    if (!sf) return out;
    out.resize(static_cast<size_t>(sf->width) * sf->height);
    const Palette* p = palette(sf->palette);
    for (int y = 0; y < sf->height; ++y) {
        const u8* row = sf->pixels.data() + static_cast<size_t>(y) * sf->pitch;
        for (int x = 0; x < sf->width; ++x) {
            u16 v;
            if (sf->format.bits == 16) {
                std::memcpy(&v, row + x * 2, 2);
            } else {
                // Without a palette the index itself serves as a grey level, so the picture
                // remains visible.
                PaletteEntry e = p ? p->entries[row[x]] : PaletteEntry{row[x], row[x], row[x], 0};
                v = raster::pack565(e.red, e.green, e.blue);
            }
            out[static_cast<size_t>(y) * sf->width + x] = v;
        }
    }
    return out;
}

int SoftDisplay::liveSurfaces() const { return tables_->surfaces.live(); }
int SoftDisplay::livePalettes() const { return tables_->palettes.live(); }
int SoftDisplay::live3dObjects() const { return graphics_ ? graphics_->liveObjects() : 0; }

void SoftDisplay::presentIfPrimary(SurfaceId s, const SurfaceRect* r) {
    Surface* sf = surface(s);
    if (!sf || !(sf->caps & kSurfacePrimary)) return;
    // Adds to what is already waiting, so several writes before one present are reported as a
    // single enclosing rectangle. A null r stands for the whole surface.
    changed_ = unite(changed_, clipTo(r ? *r : wholeOf(*sf), *sf));
    present();
}

void SoftDisplay::presentAll() {
    // Without a primary changed_ stays as it is, but present is still called and the present is
    // counted.
    if (Surface* sf = surface(primary())) changed_ = wholeOf(*sf);
    present();
}

// Records the area without presenting it; it waits in changed_ for the next present.
void SoftDisplay::noteWritten(SurfaceId s, const SurfaceRect& r) {
    Surface* sf = surface(s);
    stamp(sf);
    if (sf && (sf->caps & kSurfacePrimary)) changed_ = unite(changed_, clipTo(r, *sf));
}

u32 SoftDisplay::setPresentInterval(u32 ms) {
    const u32 previous = presentInterval_;
    presentInterval_ = ms;
    // Going back to 0 shows held writes at once, since flushPresent might not be called again. The
    // old interval is returned so that a caller can put it back.
    if (ms == 0 && presentPending_) showFront();
    return previous;
}

void SoftDisplay::flushPresent() {
    if (!presentPending_) return;
    const u32 now = host::ticks();
    // Unsigned subtraction keeps this right when the tick counter wraps: now 5 and last 0xFFFFFFFB
    // give 10. If it is too early the present stays pending.
    if (now - lastPresent_ < presentInterval_) return;
    lastPresent_ = now;
    showFront();
}

void SoftDisplay::present() {
    // With an interval the writes of a pass are shown together by the
    // next flush.
    if (presentInterval_ > 0) {
        presentPending_ = true;
        return;
    }
    showFront();
}

void SoftDisplay::showFront() {
    presentPending_ = false;
    // Counted even when there is no presenter or no primary.
    ++shared_->presents;
    const SurfaceId id = primary();
    Surface* sf = surface(id);
    if (!shared_->presenter || !sf) {
        shownPrimary_ = 0;  // the next presenter is told of the whole surface
        changed_ = {};
        return;
    }
    // changed_ is enough just for a primary the presenter has already seen; a different one is
    // sent whole.
    const SurfaceRect changed = id == shownPrimary_ ? changed_ : wholeOf(*sf);
    shownPrimary_ = id;
    // Cleared before the presenter is called, so an area noted during that call is kept for the
    // next one.
    changed_ = {};
    // Stays null when no palette is attached, so a presenter has to handle that.
    const PaletteEntry* pal = nullptr;
    if (Palette* p = palette(sf->palette)) pal = p->entries.data();
    shared_->presenter->presentChanged(viewOf(*sf), pal, changed);
}

}  // namespace host
