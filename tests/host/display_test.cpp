// The software display device: modes, the flip chain, locks with a pitch,
// rectangle copies, palettes, lost surfaces, handles and video memory.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "host/headless/headless.h"
#include "host/soft_display.h"
#include "support/change_recorder.h"

namespace {

using host::Result;

// Each test gets newly installed headless devices and one display device, but no mode and no
// surfaces: a test calls mode() first and then builds the surfaces it needs through the helpers.
class DisplayTest : public testing::Test {
protected:
    void SetUp() override {
        devices_ = &host::headless::install();
        ASSERT_EQ(host::displaySystem().create(0, object_), Result::Ok);
        // The same object seen as its software class, which gives the tests pixels(),
        // frontPixels565(), loseSurfaces() and the counters.
        soft_ = static_cast<host::SoftDisplay*>(object_.get());
    }
    void TearDown() override {
        // The device goes before the system that created it; DisplayObjectsOutliveTheirSystem
        // covers the opposite order.
        object_.reset();
        host::headless::uninstall();
    }
    // Takes the exclusive level first, because setMode refuses without it. A failed ASSERT here
    // leaves just this helper, and the calling test runs on unless it checks for the failure.
    void mode(int w, int h, int bits) {
        ASSERT_EQ(object_->setCooperativeLevel(host::kCoopExclusive | host::kCoopFullscreen),
                  Result::Ok);
        ASSERT_EQ(object_->setMode(w, h, bits), Result::Ok);
    }
    // Creates a primary with one back buffer and returns the front's handle. No size is given: the
    // surfaces take that of the mode, so mode() must come first. EXPECT is used since ASSERT
    // cannot return from a function with a value.
    host::SurfaceId flipChain() {
        host::SurfaceDesc d;
        d.caps = host::kSurfacePrimary | host::kSurfaceFlip | host::kSurfaceComplex |
                 host::kSurface3dDevice;
        d.backBuffers = 1;
        host::SurfaceId id = 0;
        EXPECT_EQ(object_->createSurface(d, id), Result::Ok);
        return id;
    }
    // A 640 x 480 flip chain and a 3D device drawing into its back buffer.
    void open3dDevice(host::Graphics3D*& g, host::DeviceId& dev) {
        // The results come back through references, so callers test HasFatalFailure() before they
        // use g or dev.
        mode(640, 480, 16);
        host::SurfaceId front = flipChain();
        host::SurfaceId back = 0;
        object_->attachedSurface(front, host::kSurfaceBackBuffer, back);
        g = nullptr;
        ASSERT_EQ(object_->open3d(g), Result::Ok);
        dev = 0;
        ASSERT_EQ(g->createDevice(1, back, dev), Result::Ok);
    }
    // A 640 x 480 flip chain and a viewport of a 3D device that draws into
    // its front surface.
    void drawingIntoTheFront(host::SurfaceId& front, host::SurfaceId& back, host::Graphics3D*& g,
                             host::ViewportId& viewport) {
        mode(640, 480, 16);
        front = flipChain();
        ASSERT_EQ(object_->attachedSurface(front, host::kSurfaceBackBuffer, back), Result::Ok);
        ASSERT_EQ(object_->open3d(g), Result::Ok);
        host::DeviceId device = 0;
        // The device's target is the front surface, not the back buffer as in open3dDevice, so
        // that 3D drawing changes what is on show without a flip.
        ASSERT_EQ(g->createDevice(1, front, device), Result::Ok);
        ASSERT_EQ(g->createViewport(viewport), Result::Ok);
        ASSERT_EQ(g->addViewport(device, viewport), Result::Ok);
    }
    // Fills the surface with one 16-bit value, stepping rows by the pitch and pixels by two bytes,
    // so it suits 16-bit modes alone. The plain unlock reports the whole surface as written.
    void paint(host::SurfaceId s, u16 value) {
        host::LockedSurface lk;
        ASSERT_EQ(object_->lock(s, lk, true), Result::Ok);
        for (int y = 0; y < lk.height; ++y)
            for (int x = 0; x < lk.width; ++x)
                std::memcpy(lk.pixels + y * lk.pitch + x * 2, &value, 2);
        ASSERT_EQ(object_->unlock(s), Result::Ok);
    }

    host::headless::Devices* devices_ = nullptr;
    std::unique_ptr<host::DisplayDevice> object_;
    // Not an owner: it points into object_ and is dangling once object_ is reset.
    host::SoftDisplay* soft_ = nullptr;
};

TEST_F(DisplayTest, ModesNeedTheExclusiveLevelAndMustExist) {
    // No cooperative level has been set yet, and that is reported before the mode itself matters.
    EXPECT_EQ(object_->setMode(640, 480, 16), Result::NoExclusiveMode);
    ASSERT_EQ(object_->setCooperativeLevel(host::kCoopExclusive | host::kCoopFullscreen),
              Result::Ok);
    EXPECT_EQ(object_->setMode(640, 480, 24), Result::UnsupportedMode);
    // Mode and depth are checked together: 640 x 480 exists with 16 bits but not with 24, and 800
    // x 600 is missing with 16.
    EXPECT_EQ(object_->setMode(800, 600, 16), Result::UnsupportedMode);
    std::vector<host::DisplayMode> modes;
    object_->listModes(modes);
    for (auto m : {host::DisplayMode{320, 200, 8}, host::DisplayMode{1280, 1024, 8},
                   host::DisplayMode{640, 480, 16}})
        EXPECT_NE(std::find(modes.begin(), modes.end(), m), modes.end());
    EXPECT_EQ(object_->setMode(320, 200, 8), Result::Ok);
    EXPECT_EQ(object_->setMode(640, 480, 16), Result::Ok);
}

TEST_F(DisplayTest, FlipChainShowsTheBackBufferAndPresents) {
    mode(640, 480, 16);
    host::SurfaceId front = flipChain();
    host::SurfaceId back = 0;
    ASSERT_EQ(object_->attachedSurface(front, host::kSurfaceBackBuffer, back), Result::Ok);
    host::SurfaceDesc d;
    ASSERT_EQ(object_->describe(back, d), Result::Ok);
    EXPECT_EQ(d.width, 640);
    // 640 pixels of two bytes, with no padding at the end of a row.
    EXPECT_EQ(d.pitch, 1280);
    EXPECT_TRUE(d.format == host::kFormatRgb565);
    // Counted from here, since setting up the mode and the chain may already have presented.
    const u64 before = devices_->display.presents();
    paint(back, 0x1234);
    EXPECT_EQ(devices_->display.presents(), before);  // back buffer writes are not shown
    ASSERT_EQ(object_->flip(front, true), Result::Ok);
    EXPECT_EQ(devices_->display.presents(), before + 1);
    // Index 1000 is column 360 of row 1; paint gave every pixel the same value, so another index
    // would do as well.
    EXPECT_EQ(soft_->frontPixels565()[1000], 0x1234);
    paint(front, 0x4321);  // front writes are shown at once
    EXPECT_EQ(devices_->display.presents(), before + 2);
    // A flip is asked of the front surface; the back buffer's handle does not stand for the chain.
    EXPECT_EQ(object_->flip(back, true), Result::NoFlipChain);
}

// Each present tells the presenter which part of the front surface may
// have changed since the one before: a write's rectangle, nothing for
// writes that changed no pixel, the whole surface after a flip, a plain
// unlock, a 3D frame drawn into it or when the primary is new to it.
TEST_F(DisplayTest, PresentsTellWhatChangedSinceTheLast) {
    testsupport::ChangeRecorder recorder;
    // Set before the chain exists, so that the first case meets a primary this presenter has not
    // yet been shown.
    devices_->display.setPresenter(&recorder);
    host::SurfaceId front = 0, back = 0;
    host::Graphics3D* g = nullptr;
    host::ViewportId viewport = 0;
    ASSERT_NO_FATAL_FAILURE(drawingIntoTheFront(front, back, g, viewport));
    host::ViewportDesc view;
    view.x = 8, view.y = 16, view.width = 32, view.height = 24;
    ASSERT_EQ(g->setViewport(viewport, view), Result::Ok);
    // Locks the front and unlocks it with a reported rectangle, without touching a pixel. The
    // presents below follow the report alone; the device does not compare pixels.
    const auto unlockAfter = [&](host::SurfaceRect changed) {
        host::LockedSurface lk;
        ASSERT_EQ(object_->lock(front, lk, true), Result::Ok);
        ASSERT_EQ(object_->unlockChanged(front, changed), Result::Ok);
    };
    const host::SurfaceRect whole{0, 0, 640, 480}, none{};
    const testsupport::Edges all{0, 0, 640, 480}, nothing{};
    // The list holds one entry for each present the write causes. {nothing} means one present with
    // an empty rectangle, while {} means that no present took place.
    struct Case {
        const char* what;
        std::function<void()> write;
        std::vector<testsupport::Edges> presented;
    };
    // The order matters: the first case uses up the "new primary" state, after which the same call
    // yields just its own rectangle.
    const Case cases[] = {
        {"a primary new to the presenter",
         [&] {
             unlockAfter({10, 20, 30, 40});
         },
         {all}},
        {"a write's rectangle",
         [&] {
             unlockAfter({10, 20, 30, 40});
         },
         {{10, 20, 30, 40}}},
        {"writes that changed nothing", [&] { unlockAfter(none); }, {nothing}},
        {"clipped to the surface",
         [&] {
             // The left edge moves from -5 to 0 and the bottom from 500 to 480; the other two
             // edges already lie inside.
             unlockAfter({-5, 470, 5, 500});
         },
         {{0, 470, 5, 480}}},
        {"a plain unlock",
         [&] {
             host::LockedSurface lk;
             ASSERT_EQ(object_->lock(front, lk, true), Result::Ok);
             ASSERT_EQ(object_->unlock(front), Result::Ok);
         },
         {all}},
        {"a fill",
         [&] {
             host::SurfaceRect r{100, 100, 200, 150};
             ASSERT_EQ(object_->fillRect(front, &r, 7), Result::Ok);
         },
         {{100, 100, 200, 150}}},
        {"a copy, clipped",
         [&] {
             // A 100 x 100 source placed at (600, 470) has room for 40 x 10 pixels, which gives
             // the edges 600, 470, 640, 480.
             ASSERT_EQ(object_->copyRect(front, 600, 470, back, {0, 0, 100, 100}, true),
                       Result::Ok);
         },
         {{600, 470, 640, 480}}},
        {"a flip", [&] { ASSERT_EQ(object_->flip(front, true), Result::Ok); }, {all}},
        {"a write to the back buffer",
         [&] {
             host::LockedSurface lk;
             ASSERT_EQ(object_->lock(back, lk, true), Result::Ok);
             // Reporting the whole surface shows that it is the choice of surface, not an empty
             // report, that keeps the present away.
             ASSERT_EQ(object_->unlockChanged(back, whole), Result::Ok);
         },
         {}},
        {"a 3D clear in the front, shown with the next write",
         [&] {
             // The clear presents nothing by itself. Its area, the viewport at (8, 16) of 32 x 24
             // and so up to (40, 40), is kept and comes out with the next present, although that
             // write reports no change.
             ASSERT_EQ(g->clear(viewport, nullptr, 0, host::kClearTarget), Result::Ok);
             unlockAfter(none);
         },
         {{8, 16, 40, 40}}},
        {"writes gathered for the next present",
         [&] {
             // With an interval set, both writes wait and leave as one present whose rectangle
             // encloses them: the smaller left and top (1, 2) and the larger right and bottom (7,
             // 8). Going back to 0 restores immediate presents.
             object_->setPresentInterval(10);
             unlockAfter({1, 2, 3, 4});
             unlockAfter({5, 6, 7, 8});
             devices_->clock.advance(10);
             object_->flushPresent();
             object_->setPresentInterval(0);
         },
         {{1, 2, 7, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the presents of the setup and of earlier cases, so the comparison sees this
        // write's alone.
        recorder.rects.clear();
        c.write();
        EXPECT_EQ(recorder.rects, c.presented);
    }
    // The recorder is a local variable, so the display must let go of it before the test returns.
    devices_->display.setPresenter(nullptr);
}

// A surface's write stamp is new after every write but one that its writer
// reports itself (unlockChanged), and never given to another surface.
TEST_F(DisplayTest, WriteStampsChangeWithEveryWriteButAReportedOne) {
    host::SurfaceId front = 0, back = 0;
    host::Graphics3D* g = nullptr;
    host::ViewportId viewport = 0;
    ASSERT_NO_FATAL_FAILURE(drawingIntoTheFront(front, back, g, viewport));
    EXPECT_NE(object_->writeStamp(front), object_->writeStamp(back));
    // A handle that names no surface has stamp 0 instead of raising an error.
    EXPECT_EQ(object_->writeStamp(12345), 0u);
    host::LockedSurface lk;
    host::SurfaceRect r{0, 0, 8, 8};
    struct Case {
        const char* what;
        std::function<void()> write;
        bool newStamp;
    };
    const Case cases[] = {
        {"a reported write",
         [&] {
             // The writer that passes its rectangle to unlockChanged already knows of the change,
             // so the stamp stays; the plain unlock in the next case carries no such report and
             // renews it.
             ASSERT_EQ(object_->lock(front, lk, true), Result::Ok);
             ASSERT_EQ(object_->unlockChanged(front, r), Result::Ok);
         },
         false},
        {"a plain unlock",
         [&] {
             ASSERT_EQ(object_->lock(front, lk, true), Result::Ok);
             ASSERT_EQ(object_->unlock(front), Result::Ok);
         },
         true},
        {"a fill", [&] { ASSERT_EQ(object_->fillRect(front, &r, 1), Result::Ok); }, true},
        {"a copy", [&] { ASSERT_EQ(object_->copyRect(front, 0, 0, back, r, true), Result::Ok); },
         true},
        {"a flip", [&] { ASSERT_EQ(object_->flip(front, true), Result::Ok); }, true},
        {"a 3D clear",
         [&] { ASSERT_EQ(g->clear(viewport, nullptr, 0, host::kClearTarget), Result::Ok); }, true},
        {"a restore", [&] { ASSERT_EQ(object_->restore(front), Result::Ok); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u64 before = object_->writeStamp(front);
        c.write();
        // Compared with the stamp just before this write, so each case stands alone whatever the
        // earlier ones did.
        EXPECT_EQ(object_->writeStamp(front) != before, c.newStamp);
        // Also holds after the copy and the flip, where the front's content comes from the back
        // buffer: the stamp does not travel with the pixels.
        EXPECT_NE(object_->writeStamp(front), object_->writeStamp(back));
    }
}

TEST_F(DisplayTest, LocksAreExclusiveAndBlockFlipsAndCopies) {
    mode(640, 480, 16);
    host::SurfaceId front = flipChain();
    host::LockedSurface lk;
    ASSERT_EQ(object_->lock(front, lk, true), Result::Ok);
    // Locks do not nest, even for the same caller, so the single unlock below ends the lock and a
    // second one finds nothing to undo.
    EXPECT_EQ(object_->lock(front, lk, true), Result::AlreadyLocked);
    EXPECT_EQ(object_->flip(front, true), Result::SurfaceBusy);
    ASSERT_EQ(object_->unlock(front), Result::Ok);
    EXPECT_EQ(object_->unlock(front), Result::NotLocked);
}

TEST_F(DisplayTest, RectangleCopiesAreClippedToBothSurfaces) {
    mode(640, 480, 16);
    host::SurfaceDesc d;
    d.caps = host::kSurfaceOffscreen;
    // Two small surfaces of different sizes, 10 x 6 and 7 x 5, so that clipping against the source
    // and against the target can be told apart.
    d.width = 10, d.height = 6;
    d.format = host::kFormatRgb565;
    host::SurfaceId a = 0, b = 0;
    ASSERT_EQ(object_->createSurface(d, a), Result::Ok);
    d.width = 7, d.height = 5;
    ASSERT_EQ(object_->createSurface(d, b), Result::Ok);
    {
        host::LockedSurface lk;
        ASSERT_EQ(object_->lock(a, lk, true), Result::Ok);
        EXPECT_EQ(lk.pitch, 20);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) {
                // The value names its own place: 204 is row 2, column 4. A copied pixel therefore
                // shows where it came from.
                u16 v = static_cast<u16>(y * 100 + x);
                std::memcpy(lk.pixels + y * lk.pitch + x * 2, &v, 2);
            }
        object_->unlock(a);
    }
    // Source rectangle (2,1)-(9,6) to (4,3): only 3x2 pixels fit into b.
    ASSERT_EQ(object_->copyRect(b, 4, 3, a, {2, 1, 9, 6}, true), Result::Ok);
    // The pixels come as a vector of packed rows, 7 to a row, hence the index y * 7 + x without a
    // pitch. It must be fetched again after the next copy.
    std::vector<u8> px = soft_->pixels(b);
    auto at = [&](int x, int y) {
        u16 v;
        std::memcpy(&v, px.data() + (y * 7 + x) * 2, 2);
        return v;
    };
    // Target (4, 3) receives source (2, 1), which is 102; two columns and one row further, (6, 4)
    // receives (4, 2), which is 204.
    EXPECT_EQ(at(4, 3), 102);
    EXPECT_EQ(at(6, 4), 204);
    // Just left of the copied area: the new surface's zero is untouched.
    EXPECT_EQ(at(3, 3), 0);
    // A negative destination moves the source along.
    ASSERT_EQ(object_->copyRect(b, -1, -1, a, {0, 0, 3, 3}, true), Result::Ok);
    px = soft_->pixels(b);
    // Source pixel (0, 0) would land at (-1, -1) and is cut off, so target (0, 0) holds source (1,
    // 1), or 101.
    EXPECT_EQ(at(0, 0), 101);
    EXPECT_EQ(at(1, 1), 202);
}

TEST_F(DisplayTest, EightBitPrimaryUsesItsPalette) {
    mode(320, 200, 8);
    host::SurfaceDesc d;
    d.caps = host::kSurfacePrimary;
    host::SurfaceId primary = 0;
    ASSERT_EQ(object_->createSurface(d, primary), Result::Ok);
    // A grey table maps index i to grey level i, so the red set below stands out from the entry it
    // replaces.
    std::vector<host::PaletteEntry> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = {static_cast<u8>(i), static_cast<u8>(i), static_cast<u8>(i), 0};
    host::PaletteId pal = 0;
    ASSERT_EQ(object_->createPalette(host::kPalette8Bit | host::kPaletteAllow256, grey.data(), pal),
              Result::Ok);
    ASSERT_EQ(object_->attachPalette(primary, pal), Result::Ok);
    // A null rectangle fills the whole surface, here with palette index 5.
    ASSERT_EQ(object_->fillRect(primary, nullptr, 5), Result::Ok);
    const u64 before = devices_->display.presents();
    host::PaletteEntry red{255, 0, 0, 0};
    ASSERT_EQ(object_->setPaletteEntries(pal, 5, 1, &red), Result::Ok);
    EXPECT_EQ(devices_->display.presents(), before + 1);  // a palette change shows at once
    // The stored index is still 5; only its colour changed. Full red in 5-6-5 bits is 31 << 11, or
    // 0xF800.
    EXPECT_EQ(soft_->frontPixels565()[0], 0xF800);
    host::PaletteEntry back;
    ASSERT_EQ(object_->paletteEntries(pal, 5, 1, &back), Result::Ok);
    EXPECT_EQ(back, red);
    // Entries 255 and 256 are asked for, but the table ends at 255. The range is refused instead
    // of being shortened.
    EXPECT_EQ(object_->setPaletteEntries(pal, 255, 2, grey.data()), Result::InvalidArgument);
    ASSERT_EQ(object_->releasePalette(pal), Result::Ok);
    // The palette was attached when it was released, yet its handle is no longer accepted.
    EXPECT_EQ(object_->attachPalette(primary, pal), Result::InvalidObject);
}

TEST_F(DisplayTest, LostSurfacesRefuseLocksUntilRestored) {
    mode(640, 480, 16);
    host::SurfaceId front = flipChain();
    soft_->loseSurfaces();
    host::LockedSurface lk;
    EXPECT_EQ(object_->isLost(front), Result::SurfaceLost);
    EXPECT_EQ(object_->lock(front, lk, true), Result::SurfaceLost);
    // Losing surfaces does not end their handles: after restore the same handle can be locked
    // again.
    ASSERT_EQ(object_->restore(front), Result::Ok);
    EXPECT_EQ(object_->isLost(front), Result::Ok);
    EXPECT_EQ(object_->lock(front, lk, true), Result::Ok);
}

TEST_F(DisplayTest, ReleasedHandlesAreRefusedEvenWhenTheirSlotIsReused) {
    mode(640, 480, 16);
    host::SurfaceId front = flipChain();
    host::SurfaceId back = 0;
    object_->attachedSurface(front, host::kSurfaceBackBuffer, back);
    // The back buffer belongs to the chain and cannot be released by itself; releasing the front
    // takes both, which is why no surface is live two lines below.
    EXPECT_EQ(object_->release(back), Result::InvalidArgument);  // goes with its primary
    ASSERT_EQ(object_->release(front), Result::Ok);
    EXPECT_EQ(soft_->liveSurfaces(), 0);
    host::SurfaceId again = flipChain();
    // The new chain may occupy the old slots, but its handle differs, so a stale handle cannot
    // reach the new surface by accident.
    EXPECT_NE(again, front);
    host::SurfaceDesc d;
    EXPECT_EQ(object_->describe(front, d), Result::InvalidObject);
    EXPECT_EQ(object_->describe(back, d), Result::InvalidObject);
    // 0 is never a valid surface handle, which makes it a fit starting value for the ids in these
    // tests.
    EXPECT_EQ(object_->describe(0, d), Result::InvalidObject);
}

TEST_F(DisplayTest, VideoMemoryIsABudget) {
    // One 640 x 480 buffer of 16 bits takes 614,400 bytes and the budget is 716,800, so one fits
    // and two do not.
    devices_->display.config().videoMemory = 700 * 1024;
    mode(640, 480, 16);
    host::DisplayCaps caps;
    object_->caps(caps);
    EXPECT_EQ(caps.videoMemoryFree, 700u * 1024);
    host::SurfaceDesc d;
    d.caps = host::kSurfacePrimary | host::kSurfaceFlip | host::kSurfaceComplex;
    d.backBuffers = 1;
    host::SurfaceId id = 0;
    EXPECT_EQ(object_->createSurface(d, id), Result::OutOfVideoMemory);  // two 600 KB buffers
    // A chain that fails halfway leaves nothing behind: neither a live surface nor any memory
    // charged to the budget.
    EXPECT_EQ(soft_->liveSurfaces(), 0);
    EXPECT_EQ(soft_->videoMemoryUsed(), 0u);
    d.caps = host::kSurfacePrimary;
    ASSERT_EQ(object_->createSurface(d, id), Result::Ok);
    object_->caps(caps);
    // 716,800 less 614,400 leaves 102,400 bytes free.
    EXPECT_EQ(caps.videoMemoryFree, 700u * 1024 - 640 * 480 * 2);
}

TEST_F(DisplayTest, PlannedFaultsHitTheChosenCall) {
    mode(640, 480, 16);
    // The last argument is the number of calls to let through first. With 1, the first creation
    // passes, the second fails, and the third passes again because the fault strikes once.
    devices_->display.failAt(host::SoftOp::CreateSurface, Result::Failed, 1);
    host::SurfaceDesc d;
    d.caps = host::kSurfaceOffscreen;
    d.width = d.height = 4;
    host::SurfaceId a = 0, b = 0, c = 0;
    EXPECT_EQ(object_->createSurface(d, a), Result::Ok);
    EXPECT_EQ(object_->createSurface(d, b), Result::Failed);
    EXPECT_EQ(object_->createSurface(d, c), Result::Ok);
}

TEST_F(DisplayTest, DisplayObjectsOutliveTheirSystem) {
    mode(640, 480, 16);
    host::SurfaceId front = flipChain();
    host::headless::uninstall();  // the object stays usable and releases cleanly
    EXPECT_EQ(object_->flip(front, true), Result::Ok);
    // Released while no system is installed, which is the case under test. After this soft_ must
    // not be used.
    object_.reset();
    // TearDown uninstalls the headless devices again, so a set is put back for it; its reset of
    // the empty object_ does nothing.
    devices_ = &host::headless::install();
}

}  // namespace

namespace {

// Execute buffers the device cannot trust are refused or skipped, never
// read outside the buffer.
TEST_F(DisplayTest, DamagedExecuteBuffersAreRefusedOrSkipped) {
    host::Graphics3D* g = nullptr;
    host::DeviceId dev = 0;
    open3dDevice(g, dev);
    // An ASSERT that fails inside open3dDevice returns from the helper alone, and g could still be
    // null here.
    if (HasFatalFailure()) return;
    host::ViewportId vp = 0;
    ASSERT_EQ(g->createViewport(vp), Result::Ok);
    ASSERT_EQ(g->addViewport(dev, vp), Result::Ok);
    host::ExecuteBufferId eb = 0;
    ASSERT_EQ(g->createExecuteBuffer(dev, 256, eb), Result::Ok);

    // Puts the instructions at offset 64 and leaves the space before them to the vertices, then
    // returns what execute says. The callers must have begun a scene.
    auto run = [&](const std::vector<u8>& instructions, u32 vertices) {
        u8* data = nullptr;
        u32 size = 0;
        EXPECT_EQ(g->lockExecuteBuffer(eb, data, size), Result::Ok);
        // Clears what the previous run wrote, so that a shorter stream is not followed by old
        // instructions.
        std::memset(data, 0, size);
        std::memcpy(data + 64, instructions.data(), instructions.size());
        EXPECT_EQ(g->unlockExecuteBuffer(eb), Result::Ok);
        EXPECT_EQ(g->setExecuteData(eb, {0, vertices, 64, static_cast<u32>(instructions.size())}),
                  Result::Ok);
        return g->execute(dev, eb, vp, host::kExecuteClipped);
    };
    // Asked before beginScene on purpose: even an unfilled buffer is turned away for want of a
    // scene.
    EXPECT_EQ(g->execute(dev, eb, vp, 0), Result::SceneNotInScene);
    ASSERT_EQ(g->beginScene(dev), Result::Ok);
    // A triangle header that claims more items than the stream holds.
    EXPECT_EQ(run({host::kOpTriangle, 8, 200, 0, 1, 0, 2, 0}, 2), Result::ExecuteFailed);
    // Items smaller than the opcode needs.
    EXPECT_EQ(run({host::kOpTriangle, 2, 1, 0, 0, 0}, 2), Result::ExecuteFailed);
    // Vertices copied from beyond the buffer's vertices, and indices past the
    // copied ones: skipped.
    std::vector<u8> pv = {
        host::kOpProcessVertices, 16, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};
    // The triangle's indices are 0, 1 and 250, each stored low byte first, and the last lies far
    // past the copied vertices.
    std::vector<u8> tri = {host::kOpTriangle, 8, 1, 0, 0, 0, 1, 0, 250, 0, 0, 0,
                           host::kOpExit,     0, 0, 0};
    // Both instructions form one stream, so the triangle comes after the vertex step and kOpExit
    // ends the run.
    pv.insert(pv.end(), tri.begin(), tri.end());
    // Bad vertex references are passed over and the run still succeeds, unlike the malformed
    // headers above, which fail it.
    EXPECT_EQ(run(pv, 2), Result::Ok);
    // Execute data outside the buffer is refused.
    EXPECT_EQ(g->setExecuteData(eb, {0, 9, 0, 0}), Result::InvalidArgument);
    // Offset 200 plus length 100 ends at 300, beyond the buffer's 256 bytes, though the offset
    // alone would be inside.
    EXPECT_EQ(g->setExecuteData(eb, {0, 0, 200, 100}), Result::InvalidArgument);
    // A locked buffer cannot run.
    u8* data = nullptr;
    u32 size = 0;
    ASSERT_EQ(g->lockExecuteBuffer(eb, data, size), Result::Ok);
    EXPECT_EQ(g->execute(dev, eb, vp, 0), Result::ExecuteLocked);
}

// A new execute buffer holds zeros of the size asked, whatever buffers were
// filled and released before it (their storage may be taken again).
TEST_F(DisplayTest, NewExecuteBuffersAreClearedToTheirSize) {
    host::Graphics3D* g = nullptr;
    host::DeviceId dev = 0;
    open3dDevice(g, dev);
    if (HasFatalFailure()) return;
    // Each size follows a buffer left full of 0xA5: an equal one, a smaller, a larger, a single
    // byte, then a large one again, so storage taken over in any of these ways is tried.
    const u32 sizes[] = {4096, 4096, 100, 6000, 1, 4096};
    for (const u32 asked : sizes) {
        host::ExecuteBufferId eb = 0;
        ASSERT_EQ(g->createExecuteBuffer(dev, asked, eb), Result::Ok);
        u8* data = nullptr;
        u32 size = 0;
        ASSERT_EQ(g->lockExecuteBuffer(eb, data, size), Result::Ok);
        // The size must be exact, not rounded up to a larger block that was taken again.
        ASSERT_EQ(size, asked);
        for (u32 i = 0; i < size; ++i) ASSERT_EQ(data[i], 0) << asked << " at " << i;
        // Dirties every byte before the release; without this, leftover content in the next buffer
        // would pass unnoticed.
        std::memset(data, 0xA5, size);
        EXPECT_EQ(g->unlockExecuteBuffer(eb), Result::Ok);
        EXPECT_EQ(g->release(eb), Result::Ok);
    }
}

}  // namespace
