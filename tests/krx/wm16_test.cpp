// The window manager and the cursor on the 16-bit screen: every pixel goes
// through the palette's pixel table, the cursor first shown is drawn by the
// screen's transparent copy, and a palette change redraws the whole screen.
#include "engine3d/d3d.h"
#include "wm_fixture.h"

namespace {

int g_transCalls = 0;
void countingTrans(const u8* source, int pitch, int height, int sx, int sy, int w, int h, int dx,
                   int dy, int key) {
    ++g_transCalls;
    video_blit16_trans(source, pitch, height, sx, sy, w, h, dx, dy, key);
}

class Wm16Test : public wmtest::WmFixture {
protected:
    WmModeFunction mode() override { return video_mode_640x480x16; }
    void SetUp() override {
        d3dRegisterWithScreen();
        WmFixture::SetUp();
    }
    void TearDown() override {
        WmFixture::TearDown();
        video_set_layer_hooks(nullptr);  // registered once at start: no reset forgets them
    }
};

TEST_F(Wm16Test, WindowsCursorAndPaletteChanges) {
    ASSERT_TRUE(screenView().is16);
    const int a = solid(100, 80, 200, 150, 60);
    wm_print(a, "AB", 0, 10, 10, 250);
    wm_draw(a);
    const int b = solid(250, 200, 300, 200, 140);
    wm_draw_frame(b);
    wm_draw(b);
    ASSERT_NE(video_cursor_blit_trans, nullptr);
    video_cursor_blit_trans = countingTrans;
    g_transCalls = 0;
    mouse_set_position(260, 210);
    mouse_show();
    EXPECT_EQ(g_transCalls, 1);  // drawn by itself over what the screen shows
    EXPECT_TRUE(screenIsConsistent());

    mouse_apply(-30, -20, 0);  // moved: composed from the windows
    EXPECT_EQ(g_transCalls, 1);
    EXPECT_TRUE(screenIsConsistent());
    wm_move(a, 300, 250);
    EXPECT_TRUE(screenIsConsistent());

    // Every pixel depends on the table: the palette change redraws all.
    const u16 before = video_pixel_table[140];
    color_set_palette_entry(140, 63, 0, 0);
    EXPECT_NE(video_pixel_table[140], before);
    EXPECT_TRUE(screenIsConsistent());
    wm_delete(b);
    EXPECT_TRUE(screenIsConsistent());
}

}  // namespace
