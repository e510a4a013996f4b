// A fixture for the window manager and the mouse: headless devices, a game
// directory holding a small font and a grey colour table (index i is the
// grey i, so an 8-bit screen read as a grey picture looks like the screen),
// and the window system started on the 320 x 200 8-bit mode with the
// screen buffer. It also paints the expected screen independently (every
// shown window bottom up, then the cursor) to compare with the display.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "font/font_writer.h"
#include "host/headless/headless.h"
#include "krx/core/debug.h"
#include "krx/core/memory.h"
#include "krx/files/db.h"
#include "krx/gfx/blit.h"
#include "krx/gfx/color.h"
#include "krx/gfx/rect.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "krx/input/dinput.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/input/recorder.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "palette/palette_writer.h"
#include "png/png_writer.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace wmtest {

// Capital letters as 3 x 5 blocks with a hole, so text is visible in the
// pictures without describing a whole alphabet.
inline std::string fontDescription() {
    std::string d = "height 5\nspacing 1\n";
    for (char c = 'A'; c <= 'Z'; ++c) {
        d += std::string("glyph '") + c + "'\n";
        d += "###\n#.#\n###\n#.#\n#.#\n";
    }
    d += "glyph ' ' width 2\n";
    return d;
}

inline const std::vector<u8>& fontFile() {
    static const std::vector<u8> bytes = [] {
        fontwriter::FontSource source;
        std::string error;
        EXPECT_TRUE(fontwriter::parse(fontDescription(), &source, &error)) << error;
        return fontwriter::encode(source);
    }();
    return bytes;
}

// Index i is the grey (i, i, i).
inline const std::vector<u8>& greyTableFile() {
    static const std::vector<u8> bytes = [] {
        u8 rgb[768];
        u8 exclude[256] = {};
        for (int i = 0; i < 256; ++i)
            rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = static_cast<u8>(i);
        std::vector<u8> file = palettewriter::buildTableFile(rgb, exclude, true);
        colorReset();
        return file;
    }();
    return bytes;
}

constexpr int kWidth = 320;
constexpr int kHeight = 200;

class WmFixture : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        dev->process.setCurrentDirectory(dir.path());
        linkModules();
        dir.write("font0.fon", fontFile());
        dir.write("color.pal", greyTableFile());
        wm_set_title("Window test");
        ASSERT_EQ(wm_init(mode(), kWmScreenBuffer), kWmOk);
        width = screenRect().right + 1;
        height = screenRect().bottom + 1;
    }
    // The display mode the window system starts on.
    virtual WmModeFunction mode() { return video_mode_320x200; }
    // Registers modules with the window manager before it starts.
    virtual void linkModules() {}

    host::headless::ScriptedInput& script() { return dev->input; }

    // The front surface of the 8-bit screen; in the 16-bit mode its pixels
    // as 565 values.
    std::vector<u8> screen() { return dev->display.display()->pixels(screenView().frontSurface); }
    std::vector<u16> screen16() {
        const std::vector<u8> bytes = screen();
        std::vector<u16> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }
    u8 at(int x, int y) { return screen()[static_cast<size_t>(y) * kWidth + x]; }
    std::vector<u8> png() {
        const std::vector<u8> s = screen();
        return pngwriter::encodeGrey(s.data(), kWidth, kHeight, kWidth);
    }

    // A window filled with one colour, drawn.
    int solid(int x, int y, int w, int h, int colour, u32 flags = 0) {
        const int id = wm_create(x, y, w, h, static_cast<u32>(colour), flags);
        EXPECT_GT(id, 0);
        wm_draw(id);
        return id;
    }

    // The screen as the windows say it should be: the background, every
    // shown window from the bottom up (flag-0x20 windows through their
    // transparent copy while composition is on), then the cursor.
    std::vector<u8> expectedScreen(int background = 0) {
        std::vector<u8> out(static_cast<size_t>(width) * height, static_cast<u8>(background));
        int ids[kWmMaxWindows];
        const int n = wmZOrder(ids, kWmMaxWindows);
        for (int i = 1; i < n; ++i) {
            const WinRecord* w = wm_get(ids[i]);
            if (w->flags & kWinHidden) continue;
            u8* dst = out.data() + static_cast<size_t>(w->top) * width + w->left;
            if (wmComposeMode() && (w->flags & kWinComposed))
                blit_copy_trans(w->buffer, w->width, w->height, w->width, dst, width);
            else
                blit_copy(w->buffer, w->width, w->height, w->width, dst, width);
        }
        if (mouseVisible()) overlayCursor(out);
        return out;
    }

    // The built-in arrow over a picture of the screen.
    void overlayCursor(std::vector<u8>& picture) const {
        Rect c;
        mouse_get_cursor_rect(&c);
        const u8* image = mouseArrowImage();
        const u8 key = color_inverse_map[0];
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                const u8 p = image[(y - c.top) * 8 + (x - c.left)];
                if (p != key) picture[static_cast<size_t>(y) * width + x] = p;
            }
    }

    // Compares the display with the painted screen and names the first
    // pixel that differs.
    ::testing::AssertionResult screenIsConsistent(int background = 0) {
        const std::vector<u8> expected = expectedScreen(background);
        std::vector<u32> actual;
        std::vector<u32> wanted;
        if (screenView().is16) {
            for (u16 p : screen16()) actual.push_back(p);
            for (u8 p : expected) wanted.push_back(video_pixel_table[p]);
        } else {
            for (u8 p : screen()) actual.push_back(p);
            for (u8 p : expected) wanted.push_back(p);
        }
        if (actual.size() != wanted.size()) return ::testing::AssertionFailure() << "sizes differ";
        for (size_t i = 0; i < actual.size(); ++i)
            if (actual[i] != wanted[i])
                return ::testing::AssertionFailure()
                       << "pixel (" << i % width << ", " << i / width << ") is " << actual[i]
                       << ", expected " << wanted[i];
        return ::testing::AssertionSuccess();
    }

    // Puts the cursor's hot spot at a point and shows it.
    void showCursorAt(int x, int y) {
        mouse_hide();
        mouse_set_position(x, y);
        mouse_show();
    }

    testsupport::TempDir dir;
    int width = kWidth;
    int height = kHeight;
};

}  // namespace wmtest
