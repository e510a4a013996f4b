// The starfield drawn while a Direct3D frame is open: 16-bit pixels in the
// locked back buffer of the headless display.
#include <cstring>
#include <vector>

#include "engine3d/d3d_fixture.h"
#include "engine3d/hwpoly.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/view.h"
#include "krx/gfx/color.h"
#include "png/png_writer.h"
#include "space/world/starfield.h"

namespace {

constexpr int kW = 160, kH = 120;

class StarfieldHardwareTest : public d3dtest::D3DTest {};

// While a hardware frame is open the stars must go to the back buffer as 16-bit pixels and leave
// the view's own 8-bit bitmap at zero.
TEST_F(StarfieldHardwareTest, OneFrameInTheSixteenBitBackBuffer) {
    ASSERT_TRUE(start(kW, kH));
    hwpolyBeginFrame();
    ASSERT_TRUE(hwpolyIsActive());
    // Entries wrap at 256: colour 100 at level 50 gives 750, stored as 238.
    for (int c = 0; c < 256; ++c)
        for (int l = 0; l < 256; ++l) color_intensity_table[c][l] = static_cast<u8>(c * 7 + l);
    // The index is read as three 5-bit fields weighted 7, 3 and 1; all at 31 give 341, stored as
    // 85.
    for (int v = 0; v < kInverseMapSize; ++v)
        color_inverse_map[v] =
            static_cast<u8>(((v >> 10) & 31) * 7 + ((v >> 5) & 31) * 3 + (v & 31));
    std::vector<u8> pixels(kW * kH, 0);
    View3D* view = viewCreate(0, pixels.data(), 0, 0, kW, kH, kW, nullptr, kW / 2, kH / 2,
                              1.5707964f, 0.75f, 1.0f, 1000.0f, 1.0f, 0.0f);
    Object3D* camera = objectCreate();
    viewSetCamera(view, camera);
    viewSetCurrent(view);
    spaceInitStarfield();
    objectSetRotation(camera, 0.3f, 1.1f, 0.0f);
    showStarfield(view);
    hwpolyEndFrame();
    for (u8 p : pixels) ASSERT_EQ(p, 0) << "nothing goes to the 8-bit bitmap";
    const std::vector<u8> bytes = display().pixels(d3dState().renderSurface);
    ASSERT_GE(bytes.size(), static_cast<size_t>(kW * kH * 2));
    std::vector<u16> back(bytes.size() / 2);
    // Copying the bytes avoids reading a byte array through a u16 pointer.
    std::memcpy(back.data(), bytes.data(), back.size() * 2);
    // Pixels per row come from the buffer's size, as a row may be wider than the view; 38400 bytes
    // would give 19200 / 120 = 160.
    const int pitch = static_cast<int>(back.size()) / kH;
    EXPECT_MATCHES_REFERENCE("space/starfield_16bit.png",
                             pngwriter::encode565(back.data(), kW, kH, pitch));
    int drawn = 0;
    // Stops at kW in each row, so padding behind the picture is not counted.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) drawn += back[static_cast<size_t>(y * pitch + x)] != 0;
    EXPECT_GT(drawn, 5);
    // The view stops being current before it is freed, and the camera outlives the view that
    // refers to it.
    viewSetCurrent(nullptr);
    viewFree(view);
    objectFree(camera);
}

}  // namespace
