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

// A 3D view drawn straight into the screen: its window's own buffer holds
// none of the picture. While composition is on (a message box shows), a
// composed window laid over the screen leaves the picture around it and
// through its transparent pixels; the same refresh recomposed from the
// windows' buffers puts the view window's buffer in its place.
TEST_F(Wm16Test, ComposedWindowsAreLaidOverThePictureTheScreenHolds) {
    const Rect viewRect{20, 20, 259, 179};
    const int view = solid(20, 20, 240, 160, 60);
    // The picture, written to the screen only.
    std::vector<u8> picture(240 * 160, 200);
    auto drawPicture = [&] {
        video_screen_blit(picture.data(), 240, 160, 0, 0, 240, 160, viewRect.left, viewRect.top);
    };
    solid(150, 90, 60, 40, 90);  // a panel over the view
    // The box: colour 150 with a transparent square inside, above the panel.
    const int box = wm_create(80, 50, 100, 60, 150, kWinComposed);
    ASSERT_GT(box, 0);
    u8* pixels = wm_get_buffer(box);
    for (int y = 20; y < 40; ++y) std::memset(pixels + y * 100 + 40, 0, 20);
    wm_set_compose_mode(1);
    ASSERT_TRUE(wmComposeMode());

    auto pixel = [&](int x, int y) { return screen16()[static_cast<size_t>(y) * width + x]; };
    struct Case {
        const char* what;
        int x, y;
        int colour;  // expected palette index
    };
    drawPicture();
    wmDrawAboveOverScreen(view, viewRect);
    const Case laidOver[] = {
        {"the picture beside the box", 40, 30, 200},
        {"the picture through the box's transparent square", 130, 80, 200},
        {"the box", 85, 55, 150},
        {"the box over the panel", 170, 100, 150},
        {"the panel beside the box", 200, 120, 90},
    };
    for (const Case& c : laidOver)
        EXPECT_EQ(pixel(c.x, c.y), video_pixel_table[c.colour]) << c.what;

    drawPicture();
    wm_draw_above(view, viewRect);
    const Case recomposed[] = {
        {"the view window's buffer beside the box", 40, 30, 60},
        {"the view window's buffer through the box", 130, 80, 60},
        {"the box", 85, 55, 150},
        {"the panel", 200, 120, 90},
    };
    for (const Case& c : recomposed)
        EXPECT_EQ(pixel(c.x, c.y), video_pixel_table[c.colour]) << c.what;
}

}  // namespace
