// The menu pages' shared services: a page picture drawn with its own
// pixels, whatever the palette in its file.
#include "frontend/menupages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krx/gfx/color.h"
#include "menu_fixture.h"
#include "pcx/pcx_writer.h"
#include "shell/paths.h"
#include "support/test_support.h"
#include "toolkit/window.h"

namespace menutest {
namespace {

class MenuPicture : public MenuTest {
protected:
    // A picture of the data name whose file palette is the game's cube
    // turned round (its entry i holds the game's colour of 215 - i), so
    // that no pixel's colour in the file is the game's colour of its index.
    void mirroredPicture(const std::string& dataName, int width, int height,
                         const std::vector<u8>& pixels) {
        pcxwriter::Picture p;
        p.width = width;
        p.height = height;
        p.pixels = pixels;
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                p.palette[i * 3 + c] =
                    i < 216 ? static_cast<u8>(color_table_palette[(215 - i) * 3 + c] * 255 / 63)
                            : 0;
        std::string error;
        std::string file = gameResolvePath(dataName.c_str());
        for (char& ch : file)
            if (ch == '\\') ch = '/';
        dir.write(file, pcxwriter::encode(p, {}, &error));
        ASSERT_EQ(error, "");
    }
};

TEST_F(MenuPicture, APagePictureKeepsItsOwnPixelsWhateverItsPalette) {
    constexpr int kWidth = 12, kHeight = 8, kX = 30, kY = 40;
    std::vector<u8> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels.push_back(cube(x % 6, y % 6, (x + y) % 4 + 1));
    mirroredPicture("pagepict.gfx", kWidth, kHeight, pixels);
    windowSelectIndex(fullscreen);
    windowFillRect(0, 0, 640, 480, 0.0f, 0.0f, 0.0f);
    const u8 black = pixel(fullscreen, 0, 0);

    menuShowPicture("pagepict.gfx", kX, kY);

    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(pixel(fullscreen, kX + x, kY + y),
                      pixels[static_cast<size_t>(y) * kWidth + x])
                << x << ", " << y;
    EXPECT_EQ(pixel(fullscreen, kX - 1, kY), black) << "nothing outside the picture";
    EXPECT_EQ(pixel(fullscreen, kX + kWidth, kY + kHeight), black);
}

TEST_F(MenuPicture, AMissingPictureDrawsNothing) {
    windowSelectIndex(fullscreen);
    windowFillRect(0, 0, 640, 480, 0.0f, 0.0f, 0.0f);
    const std::vector<u8> before = buffer(fullscreen);
    menuShowPicture("nothere.gfx", 30, 40);
    EXPECT_EQ(buffer(fullscreen), before);
}

}  // namespace
}  // namespace menutest
