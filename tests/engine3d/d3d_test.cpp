// The layer's driver and device choice, capabilities, texture formats,
// clean-up after failures and its log.
#include "d3d_fixture.h"

#include <set>
#include <string>

namespace {

using d3dtest::D3DTest;
using d3dtest::debugLog;
using host::Result;
using host::SoftOp;

// Builds a secondary driver entry for the fake driver list. Only the id and the 3D flag vary. The
// tests pass non-zero ids because the primary driver reads back as id 0, so driverId() tells which
// one was chosen.
host::SoftDriver driver(u32 id, bool has3d) {
    host::SoftDriver d;
    d.info.id = id;
    d.info.hasId = true;
    d.info.description = "secondary";
    d.capsFlags = has3d ? host::kDisplayHas3d : 0;
    return d;
}

// The extra driver joins the end of the configured list without the 3D flag. The count of displays
// matters as much as the id: a display opened just to look at a driver must not stay alive.
TEST_F(D3DTest, UsesThePrimaryDriverWhenNoOtherCanRender3d) {
    config().drivers.push_back(driver(7, false));
    ASSERT_TRUE(d3d_CreateDirectDraw(object_));
    EXPECT_EQ(display().driverId(), 0u);
    EXPECT_EQ(system().shared()->displays.size(), 1u);  // the 2D-only one was released
}

// The position is part of the case: inserting at begin() puts driver 5 ahead of the primary, so it
// must be chosen although the primary is still in the list.
TEST_F(D3DTest, PrefersASecondary3dDriverListedBeforeThePrimary) {
    config().drivers.insert(config().drivers.begin(), driver(5, true));
    ASSERT_TRUE(d3d_CreateDirectDraw(object_));
    EXPECT_EQ(display().driverId(), 5u);
}

// The second call is expected to fail at a later step than the first, so the enumeration failure
// must no longer be in force by then. Each message is the step's name followed, on a new line, by
// the text of the result.
TEST_F(D3DTest, ReportsDriverEnumerationAndCreationFailures) {
    system().failAt(SoftOp::ListDrivers, Result::Failed);
    EXPECT_FALSE(d3d_CreateDirectDraw(object_));
    EXPECT_NE(debugLog().find("DirectDrawEnumerate failed.\nGeneric failure."), std::string::npos);
    system().failAt(SoftOp::CreateDisplay, Result::OutOfMemory);
    EXPECT_FALSE(d3d_CreateDirectDraw(object_));
    EXPECT_EQ(object_, nullptr);
    EXPECT_NE(debugLog().find("DirectDrawCreate failed.\nDirectDraw does not have enough memory"),
              std::string::npos);
}

// start() without sizes builds the flip chain, which is why a front surface is expected here; an
// off-screen start reports 0 for it. These values are the baseline that the variant tests below
// move away from.
TEST_F(D3DTest, TheDefaultDeviceReportsItsCapabilities) {
    ASSERT_TRUE(start());
    D3DDeviceInfo info;
    d3d_GetInfo(&info);
    EXPECT_NE(info.renderSurface, 0u);
    EXPECT_NE(info.frontSurface, 0u);
    EXPECT_NE(info.zBufferSurface, 0u);
    EXPECT_NE(info.device, 0u);
    EXPECT_NE(info.viewport, 0u);
    EXPECT_EQ(info.hardware, 1);
    EXPECT_EQ(info.alphaBlend, 1);
    EXPECT_EQ(info.flatAlphaOnly, 0);
    EXPECT_EQ(info.lineCaps, 1);
    EXPECT_EQ(info.lineCaps2, 1);
    EXPECT_EQ(info.transparencyMode, 4);
    EXPECT_EQ(info.squareOnly, 0);
    EXPECT_EQ(info.vertexFog, 1);
    EXPECT_EQ(info.tableFog, 0);
    const D3DState& s = d3dState();
    EXPECT_EQ(s.zBufferDepth, 16);
    EXPECT_EQ(s.maxVertexCount, 65535u);
    EXPECT_EQ(s.perspective, 1);
    host::SurfaceDesc back;
    // The render surface takes its size and format from the mode set by openDisplay(), 640x480 at
    // 16 bits, not from the zeros passed to start().
    ASSERT_EQ(display().describe(info.renderSurface, back), Result::Ok);
    EXPECT_EQ(back.width, 640);
    EXPECT_TRUE(back.format == host::kFormatRgb565);
}

// Checks the rule for walking the device list: a hardware device replaces whatever was chosen
// before it, while an emulation device is taken only if nothing has been chosen yet. So {hwA, hwB}
// ends on 2, and {emu, hwA} goes from 3 to 1.
TEST_F(D3DTest, DeviceChoice) {
    host::DeviceEntry hwA = host::softwareDeviceEntry();
    host::DeviceEntry hwB = host::softwareDeviceEntry();
    hwB.id = 2;
    host::DeviceEntry emu = host::softwareDeviceEntry();
    // Turns the entry into an emulation-only device by moving its capabilities across. The copy
    // has to come before the clearing, or both sets would end up empty.
    emu.id = 3;
    emu.emulation = emu.hardware;
    emu.hardware = {};
    // The chosen id is checked apart from the result, because d3d_Init can return 0 and still
    // leave an id in the state, as the emulation-only case does with 3.
    struct Case {
        std::vector<host::DeviceEntry> devices;
        int result;
        u32 chosen;
    };
    const Case cases[] = {
        {{hwA, hwB}, 1, 2},  // the last hardware device wins
        {{emu, hwA}, 1, 1},  // hardware after an emulation device replaces it
        {{hwA, emu}, 1, 1},  // an emulation device is taken only while nothing is
        {{emu}, 0, 3},       // emulation only: no 3D display
    };
    for (const Case& c : cases) {
        // The layer is released before the display object it uses, then both are built again so
        // that d3d_Init sees the new device list.
        d3d_Release();
        object_.reset();
        config().devices = c.devices;
        ASSERT_TRUE(openDisplay());
        // Cleared after the display is opened, so the check for an empty log below covers d3d_Init
        // alone.
        debugLog().clear();
        EXPECT_EQ(d3d_Init(object_.get()), c.result);
        EXPECT_EQ(d3dState().deviceId, c.chosen);
        if (!c.result) {
            EXPECT_EQ(debugLog(), "");  // no message for an emulation device
        }
    }
}

// All four failures run on one display object, so a failed d3d_Init must leave that object fit for
// another try. The log is not cleared in between; this works because each message searched for is
// different.
TEST_F(D3DTest, InitFailures) {
    ASSERT_TRUE(openDisplay());
    config().devices.clear();
    EXPECT_FALSE(d3d_Init(object_.get()));
    EXPECT_NE(debugLog().find("Couldn't find suitable D3D device\r\n"), std::string::npos);

    // A usable device goes back in the list so that d3d_Init gets past the device search and
    // reaches the z-buffer check.
    config().devices = {host::softwareDeviceEntry()};
    // A depth mask with only unknown bits is an error, unlike a mask of 0, which
    // CapabilityVariants shows to be accepted as a device without a z-buffer.
    config().devices[0].hardware.zBufferDepths = 0x40;  // no depth we know
    EXPECT_FALSE(d3d_Init(object_.get()));
    EXPECT_NE(debugLog().find("Unsupported z-buffer depth requested by device.\r\n"),
              std::string::npos);

    system().failAt(SoftOp::ListDevices, Result::Failed);
    EXPECT_FALSE(d3d_Init(object_.get()));
    EXPECT_NE(debugLog().find("Failed to enumerate D3D devices\r\n"), std::string::npos);

    system().failAt(SoftOp::Open3d, Result::NotImplemented);
    EXPECT_FALSE(d3d_Init(object_.get()));
    EXPECT_NE(debugLog().find("Create of IDirect3D failed.\nAction not supported."),
              std::string::npos);
}

TEST_F(D3DTest, CapabilityVariants) {
    // 16-bit z only; no z-buffer at all.
    config().devices[0].hardware.zBufferDepths = 0;
    // With a depth mask of 0 the start still succeeds, and the missing z-buffer shows only as
    // surface 0. The mask stays 0 for the second half of the test too.
    ASSERT_TRUE(start());
    D3DDeviceInfo info;
    d3d_GetInfo(&info);
    EXPECT_EQ(info.zBufferSurface, 0u);
    d3d_Release();
    object_.reset();

    // Flat alpha only, no source-alpha blending, no fog: transparency by alpha test.
    host::PrimitiveCaps& tri = config().devices[0].hardware.triangleCaps;
    // Shade and source blend are assigned, not added to, so capabilities missing from these lines
    // are switched off: that is what turns vertexFog and alphaBlend to 0. The texture flags are
    // or-ed, so the square-only limit comes on top of the existing ones.
    tri.shade = host::kShadeAlphaFlatBlend | host::kShadeColorGouraudRgb;
    tri.srcBlend = host::blendBit(host::kBlendOne);
    tri.texture |= host::kTextureSquareOnly;
    ASSERT_TRUE(start());
    d3d_GetInfo(&info);
    EXPECT_EQ(info.flatAlphaOnly, 1);
    EXPECT_EQ(info.alphaBlend, 0);
    EXPECT_EQ(info.transparencyMode, 1);
    EXPECT_EQ(info.squareOnly, 1);
    EXPECT_EQ(info.vertexFog, 0);
}

// The list order becomes the table order, so 565 is entry 0 and 1555 is entry 1. Without a 4444
// format slot 2 stays unfound, and the mode is 1 where the default set of formats gives 4.
TEST_F(D3DTest, OnlyA5551AlphaFormatGivesTransparencyMode1) {
    config().textureFormats = {host::kFormatRgb565, host::kFormatArgb1555};
    ASSERT_TRUE(start());
    D3DDeviceInfo info;
    d3d_GetInfo(&info);
    EXPECT_EQ(info.transparencyMode, 1);
    const D3DState& s = d3dState();
    EXPECT_TRUE(s.formatFound[0]);
    EXPECT_EQ(s.chosenFormat[0], 0);  // the first 5-5 format
    EXPECT_EQ(s.chosenFormat[1], 1);
    EXPECT_FALSE(s.formatFound[2]);
}

// A shift is the position of the channel's lowest bit, and a scale is 255 divided by the channel's
// largest value in whole numbers: 255 / 1 = 255 for one alpha bit, 255 / 15 = 17 for four. A
// format without alpha gets scale 1, as 565 does.
TEST_F(D3DTest, FormatTableAndChoices) {
    ASSERT_TRUE(start());
    const D3DState& s = d3dState();
    ASSERT_EQ(s.formatCount, 4);
    EXPECT_STREQ(s.formats[0].description, "Palette 256                ");
    EXPECT_STREQ(s.formats[1].description, "16-bit True color RGB  565 ");
    EXPECT_STREQ(s.formats[2].description, "16-bit True color RGBA 5551");
    EXPECT_STREQ(s.formats[3].description, "16-bit True color RGBA 4444");
    EXPECT_EQ(s.formats[0].paletteSize, 256);
    EXPECT_EQ(s.formats[1].redShift, 11u);
    EXPECT_EQ(s.formats[1].greenScale, 4u);  // 255 / 63
    EXPECT_EQ(s.formats[1].alphaScale, 1u);
    EXPECT_EQ(s.formats[2].alphaShift, 15u);
    EXPECT_EQ(s.formats[2].alphaScale, 255u);
    EXPECT_EQ(s.formats[3].alphaScale, 17u);
    EXPECT_EQ(s.chosenFormat[0], 0);
    EXPECT_EQ(s.chosenFormat[1], 2);  // 5551, though the 4444 came later
    EXPECT_EQ(s.chosenFormat[2], 3);
    EXPECT_EQ(s.chosenFormat[4], 3);
    // The descriptions are padded to 27 characters, so the selection marks line up in the log. The
    // spaces are part of the expected text.
    EXPECT_NE(
        errlog().find(
            "\n   Supported Texture Formats:\n   0) Palette 256                  <== selected\n"
            "   1) 16-bit True color RGB  565 \n"),
        std::string::npos);
}

// Of the 40 formats offered the last 8 are dropped, and the start still succeeds: a full table is
// no error.
TEST_F(D3DTest, FormatTableHoldsAtMost32Entries) {
    config().textureFormats.assign(40, host::kFormatRgb565);
    ASSERT_TRUE(start());
    EXPECT_EQ(d3dState().formatCount, 32);
}

// An empty list is not the same as a failed listing. Here the listing itself returns Ok, hence "No
// error." in the log, and the surfaces are still created; a failing ListTextureFormats makes
// d3d_CreateSurface fail, as the step table below shows.
TEST_F(D3DTest, NoTextureFormatsIsLoggedAndSurvived) {
    config().textureFormats.clear();
    ASSERT_TRUE(start());
    EXPECT_NE(errlog().find("no texture formats found\nNo error."), std::string::npos);
    EXPECT_EQ(d3dState().transparencyMode, 0);
}

// Not even a display object exists here, so the check has to come before any use of the display.
TEST_F(D3DTest, CreateSurfaceBeforeInit) {
    EXPECT_FALSE(d3d_CreateSurface(0, 0));
    EXPECT_NE(debugLog().find("Call d3d_Init() before d3d_CreateSurface().\r\n"),
              std::string::npos);
}

// Every step of d3d_CreateSurface failing: the step's message, result 0,
// nothing left behind, and a later attempt succeeds.
TEST_F(D3DTest, CreateSurfaceCleansUpAfterEveryFailingStep) {
    // skip is how many calls of op succeed before one fails. The render surface is the first
    // CreateSurface call and the z-buffer the second, so skip 1 reaches the z-buffer.
    struct Case {
        SoftOp op;
        int skip;
        Result result;
        const char* message;
    };
    // CreateSurface appears with two results per surface because running out of memory has its own
    // message, apart from the general one. A new step in d3d_CreateSurface that can fail needs a
    // row here.
    const Case cases[] = {
        {SoftOp::CreateSurface, 0, Result::OutOfVideoMemory,
         "There was not enough video memory to create the rendering surface."},
        {SoftOp::CreateSurface, 0, Result::Failed, "CreateSurface for render buffer failed."},
        {SoftOp::AttachedSurface, 0, Result::NotAttached,
         "GetAttachedSurface failed to get back buffer."},
        {SoftOp::Describe, 0, Result::Failed, "GetSurfaceDesc failed on back buffer."},
        {SoftOp::CreateSurface, 1, Result::OutOfMemory,
         "There was not enough video memory to create the Z-buffer."},
        {SoftOp::CreateSurface, 1, Result::Failed, "CreateSurface for Z-buffer failed."},
        {SoftOp::AttachSurface, 0, Result::Failed, "AddAttachedBuffer failed for Z-buffer."},
        {SoftOp::CreateDevice, 0, Result::Failed, "Create D3D device failed."},
        {SoftOp::ListTextureFormats, 0, Result::Failed, "could not enumerate texture formats"},
        {SoftOp::CreateViewport, 0, Result::Failed, "Create D3D viewport failed."},
        {SoftOp::AddViewport, 0, Result::Failed, "Add D3D viewport failed."},
        {SoftOp::SetViewport, 0, Result::InvalidArgument, "SetViewport failed."},
        {SoftOp::CreateMaterial, 0, Result::Failed, "CreateMaterial failed."},
        {SoftOp::SetMaterial, 0, Result::Failed, "SetMaterial failed."},
        {SoftOp::MaterialHandle, 0, Result::Failed, "Material GetHandle failed."},
        {SoftOp::SetBackground, 0, Result::Failed, "Viewport SetBackground failed."},
    };
    // Opened and initialised only once: each round must leave the layer in a state from which
    // d3d_CreateSurface can be called again without a new d3d_Init.
    ASSERT_TRUE(openDisplay());
    ASSERT_TRUE(d3d_Init(object_.get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        system().failAt(c.op, c.result, c.skip);
        EXPECT_FALSE(d3d_CreateSurface(0, 0));
        // The log file keeps growing over the rounds, since only d3d_Init truncates it. The check
        // therefore relies on every message in the table being different.
        EXPECT_NE(errlog().find(c.message), std::string::npos);
        EXPECT_EQ(display().liveSurfaces(), 0);
        EXPECT_EQ(display().livePalettes(), 0);
        EXPECT_EQ(display().live3dObjects(), 0);
        D3DDeviceInfo info;
        d3d_GetInfo(&info);
        EXPECT_EQ(info.renderSurface, 0u);
        EXPECT_EQ(info.frontSurface, 0u);
        EXPECT_EQ(d3dTextureCache(), nullptr);
        // Drops any failure still waiting, so that it cannot hit the next round or the final
        // attempt that has to succeed.
        system().clearFaults();
    }
    EXPECT_TRUE(d3d_CreateSurface(0, 0));
    EXPECT_NE(d3dTextureCache(), nullptr);
}

TEST_F(D3DTest, ARealShortageOfVideoMemoryIsReported) {
    // No failure is injected here; the shortage comes from the device's own accounting. Two
    // 640x480 surfaces at 2 bytes a pixel take 1,228,800 bytes, more than the 1,048,576 available.
    config().videoMemory = 1u << 20;  // the flip chain alone needs 1.2 MB
    ASSERT_TRUE(openDisplay());
    ASSERT_TRUE(d3d_Init(object_.get()));
    EXPECT_FALSE(d3d_CreateSurface(0, 0));
    EXPECT_NE(errlog().find("There was not enough video memory to create the rendering surface.\n"
                            "DirectDraw does not have enough memory to perform the operation."),
              std::string::npos);
    EXPECT_EQ(display().videoMemoryUsed(), 0u);
}

// Non-zero sizes select a single off-screen surface instead of the flip chain, so there is no
// front surface. The final count of 0 also covers the z-buffer.
TEST_F(D3DTest, OffscreenRenderSurface) {
    ASSERT_TRUE(start(64, 32));
    D3DDeviceInfo info;
    d3d_GetInfo(&info);
    EXPECT_EQ(info.frontSurface, 0u);
    host::SurfaceDesc desc;
    ASSERT_EQ(display().describe(info.renderSurface, desc), Result::Ok);
    EXPECT_EQ(desc.width, 64);
    EXPECT_EQ(desc.height, 32);
    EXPECT_TRUE(desc.caps & host::kSurfaceOffscreen);
    d3d_Release();
    EXPECT_EQ(display().liveSurfaces(), 0);
}

TEST_F(D3DTest, ReleaseFreesEverythingInOrderAndTwiceIsHarmless) {
    ASSERT_TRUE(start());
    host::TlVertex v[3];
    ASSERT_TRUE(d3d_BeginScene());
    d3d_AddFan(v, 3);  // leaves queued work behind
    // Cleared after the set-up so that the trace holds nothing but what d3d_Release does, which
    // allows an exact comparison of the order.
    system().trace().clear();
    d3d_Release();
    const std::vector<std::string> expected = {"release material", "release viewport",
                                               "release device", "release zbuffer",
                                               "release primary"};
    // Objects go in reverse order of dependence: material and viewport before the device, and the
    // device before the surfaces it draws to.
    EXPECT_EQ(system().trace(), expected);
    EXPECT_EQ(display().liveSurfaces(), 0);
    EXPECT_EQ(display().live3dObjects(), 0);
    EXPECT_EQ(d3dExecVertices().count, 0u);
    EXPECT_EQ(d3dState().d3d, nullptr);
    d3d_Release();
    // The trace is not cleared before the second release, so an unchanged length proves that
    // nothing was released twice.
    EXPECT_EQ(system().trace().size(), expected.size());
}

// start() has already set a background, so this call is a replacement. The count of 3 shows that
// the old material was released; a leaked one would make it 4.
TEST_F(D3DTest, BackgroundMaterialIsReplaced) {
    ASSERT_TRUE(start());
    const host::MaterialId first = d3dState().background;
    ASSERT_TRUE(d3d_SetBackground(0.25f, 0.5f, 1.0f));
    EXPECT_NE(d3dState().background, first);
    EXPECT_EQ(display().live3dObjects(), 3);  // device, viewport, one material
}

// d3d_Log writes to both the file and the debug output while the layer is up. After the release
// the file must stay untouched, and the next d3d_Init empties it. The display object survives
// d3d_Release, so it can be used again here.
TEST_F(D3DTest, LogIsTruncatedByEachInitAndClosedByRelease) {
    ASSERT_TRUE(start());
    d3d_Log("first %d\n", 1);
    EXPECT_NE(errlog().find("first 1\n"), std::string::npos);
    EXPECT_NE(debugLog().find("first 1\n"), std::string::npos);
    d3d_Release();
    d3d_Log("after release\n");
    EXPECT_EQ(errlog().find("after release"), std::string::npos);
    ASSERT_TRUE(d3d_Init(object_.get()));
    EXPECT_EQ(errlog(), "");
}

TEST_F(D3DTest, ErrorTexts) {
    EXPECT_STREQ(d3d_ErrorText(0), "No error.");
    EXPECT_STREQ(d3d_ErrorText(static_cast<u32>(Result::Failed)), "Generic failure.");
    EXPECT_STREQ(d3d_ErrorText(static_cast<u32>(Result::OutOfVideoMemory)),
                 d3d_ErrorText(static_cast<u32>(Result::OutOfMemory)));
    EXPECT_STREQ(d3d_ErrorText(static_cast<u32>(Result::ExecuteFailed)), "D3DERR_EXECUTE_FAILED");
    EXPECT_STREQ(
        d3d_ErrorText(static_cast<u32>(Result::SurfaceLost)),
        "Access to this surface is being refused because the surface memory is gone. The "
        "DirectDrawSurface object representing this surface should have Restore called on it.");
    EXPECT_STREQ(d3d_ErrorText(0xBEEF), "Unrecognized error value beef.");
    d3d_Error("code %d", 5);
    // The whole log is compared, so this also shows that looking up texts writes nothing to it.
    // d3d_Error adds the line end itself.
    EXPECT_EQ(debugLog(), "code 5\r\n");
}

// Every result the display and 3D devices can give has a text of its own;
// only the two out-of-memory results share one. Codes beside the ranges
// are unknown.
TEST_F(D3DTest, EveryDeviceResultHasItsText) {
    struct Case {
        Result code;
        const char* text;  // null: any text of its own
    };
    const Case cases[] = {
        {Result::Ok, "No error."},
        {Result::Failed, "Generic failure."},
        {Result::NotImplemented, "Action not supported."},
        {Result::InvalidArgument,
         "One or more of the parameters passed to the function are incorrect."},
        {Result::OutOfMemory, "DirectDraw does not have enough memory to perform the operation."},
        {Result::OutOfVideoMemory,
         "DirectDraw does not have enough memory to perform the operation."},
        {Result::InvalidObject, nullptr},
        {Result::SurfaceLost, nullptr},
        {Result::SurfaceBusy, nullptr},
        {Result::NotLocked, nullptr},
        {Result::AlreadyLocked, nullptr},
        {Result::NoExclusiveMode, nullptr},
        {Result::UnsupportedMode, nullptr},
        {Result::UnsupportedFormat, nullptr},
        {Result::NotAttached, nullptr},
        {Result::AlreadyAttached, nullptr},
        {Result::NoPalette, nullptr},
        {Result::NoFlipChain, nullptr},
        {Result::NoDriver, nullptr},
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
    std::set<std::string> seen;
    for (const Case& c : cases) {
        const u32 code = static_cast<u32>(c.code);
        const std::string text = d3d_ErrorText(code);
        if (c.text) {
            EXPECT_EQ(text, c.text) << code;
        }
        EXPECT_EQ(text.find("Unrecognized"), std::string::npos) << code;
        // OutOfMemory comes earlier in the table and has already put the shared text in the set,
        // so inserting it again for OutOfVideoMemory would fail.
        if (c.code != Result::OutOfVideoMemory) {
            EXPECT_TRUE(seen.insert(text).second) << "a text of its own: " << code;
        }
    }
    // The first two codes lie just past the last known result of their ranges, which catches a
    // range check that is one too wide. A result added after NoDriver or NoZBuffer would need
    // these codes and their texts changed.
    const u32 unknown[] = {static_cast<u32>(Result::NoDriver) + 1,
                           static_cast<u32>(Result::NoZBuffer) + 1, 1, 0xFFFFFFFF};
    // The value is printed in lower-case hexadecimal without a prefix, so 112 here means 0x112,
    // one past NoDriver at 0x111.
    const char* unknownText[] = {"Unrecognized error value 112.", "Unrecognized error value 209.",
                                 "Unrecognized error value 1.",
                                 "Unrecognized error value ffffffff."};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(d3d_ErrorText(unknown[i]), unknownText[i]);
}

}  // namespace
