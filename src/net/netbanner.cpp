/*
 * Draws two pieces of the network set-up into toolkit windows. waitBanner makes a window of its
 * own and blocks in a loop that polls the connection, the keyboard and the clock, keeping sound
 * and network running meanwhile. netfaceDrawDamagePicture draws once into whatever window is
 * current: it finds a picture from the ship's load name, scales it into a temporary buffer and
 * copies the visible part row by row with a colour shade. Both carry on when something fails to
 * load or open.
 */
#include "net/netbanner.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine3d/bitmap.h"
#include "host/clock.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "media/flic.h"
#include "media/sound.h"
#include "net/netgame.h"
#include "net/network.h"
#include "shell/pcx.h"
#include "shell/scale.h"
#include "shell/settings.h"
#include "ship/core/ship.h"
#include "toolkit/controls.h"
#include "toolkit/window.h"
#include "toolkit/winsys.h"
#include "toolkit/wintext.h"

namespace {

constexpr const char* kBannerWindow = "wait banner";
constexpr int kBannerX = 259, kBannerY = 98, kBannerWidth = 150, kBannerHeight = 60;
constexpr u32 kBannerFlags = 20;
// The banner's width of 150 less 2 on each side, matching the x of 2 the texts are printed at.
constexpr int kBannerTextWidth = 146;
constexpr int kTitleFont = 102, kHintFont = 100;
// The five middle bits of a 15-bit colour, full green; color_inverse_map turns it into a palette
// index.
constexpr u32 kGreen = 0x03E0;

void printAt(const char* text, int x, int y, int height, int font, u8 colour) {
    const FontScope scope(font);
    windowPrintRect(windowGetCurrentId(), text ? text : "", kBannerTextWidth, height, x, y, colour,
                    0);
}

}  // namespace

int waitBanner(char* reason, int size) {
    // If the window cannot be made or pushed, the wait still runs, just without a picture. The pop
    // at the end depends on this flag so that it matches the push.
    const bool shown = windowCreate(kBannerWindow, kBannerX, kBannerY, kBannerWidth, kBannerHeight,
                                    color_inverse_map[0], kBannerFlags) >= 0 &&
                       windowPush(kBannerWindow) >= 0;
    flicFirstFrameOnly();
    if (shown) {
        const u8 green = color_inverse_map[kGreen];
        drawWindowBorder();
        printAt(stringsGet("zor_", kTextBannerTitle), 2, 2, 40, kTitleFont, green);
        printAt(stringsGet("zor_", kTextBannerHint), 2, 42, 16, kHintFont, green);
        windowRefresh();
    }
    debug_printf("waiting for connection...");
    const u32 start = host::ticks();
    int result = 0;
    for (;;) {
        // Tested first, so a connection made in the same pass as Esc or the time limit still
        // counts as success.
        if (networkPollConnection()) break;
        soundUpdate();
        const int key = windowGetInput();
        int entry = 0;
        if (key == kEscKeyCode)
            entry = kTextBannerCancelled;
        else if (host::ticks() - start >= kBannerTimeoutMs)
            entry = kTextBannerTimedOut;
        // Zero means keep waiting. On success this block is not reached and reason stays as the
        // caller left it.
        if (entry) {
            const char* text = stringsGet("zor_", entry);
            if (reason && size > 0) copyTextField(reason, size, text ? text : "");
            debug_printf("waitBanner: %s\n", text ? text : "");
            result = 1;
            break;
        }
        networkPass();
    }
    debug_printf("done.\n");
    if (shown) windowPop();
    windowDelete(kBannerWindow);
    // Animations were held above whatever the options say, so they are released just when the
    // player has them switched on.
    if (optionsTestFlag(kOptAnims)) flicAllFrames();
    return result;
}

void netfaceDrawDamagePicture(const char* loadName, int x, int y, int width, int height,
                              u32 colour) {
    // A null at any step of this chain leaves the directory empty, which skips the load and ends
    // in the black box.
    const char* catalogue = loadName ? shipGetCatalogueName(loadName) : nullptr;
    const char* dir = catalogue ? shipGetClassDir(catalogue) : nullptr;
    const std::string directory = dir ? dir : "";
    const std::string path = "ships/" + directory + "/damage/" + directory + ".pcx";
    int pw = 0, ph = 0;
    u8* picture = directory.empty() ? nullptr : pictureLoad(path.c_str(), &pw, &ph);
    if (!picture) {
        debug_printf("ERR: couldn't load file = %s, dir = %s, path = %s.\n",
                     loadName ? loadName : "", directory.c_str(), path.c_str());
        windowFillRect(x, y, width, height, 0.0f, 0.0f, 0.0f);
        windowRefreshRect(x, y, x + width, y + height);
        return;
    }
    const int w = width ? width : pw;
    const int h = height ? height : ph;
    // A negative size becomes 0 before the cast, where it would otherwise turn into a huge
    // allocation. The empty buffer then skips both scaling and copying.
    std::vector<u8> scaled(static_cast<size_t>(std::max(w, 0)) *
                           static_cast<size_t>(std::max(h, 0)));
    if (!scaled.empty()) windowScaleImage(scaled.data(), w, h, picture, pw, ph);
    // The scaled copy replaces the picture, so it is freed here, ahead of the early return below.
    TRACKED_FREE(picture);
    u8* buffer = windowGetBuffer();
    const int ww = windowGetWidth(), wh = windowGetHeight();
    if (!buffer || scaled.empty()) return;
    // The part of the box inside the window.
    const int left = std::max(x, 0), top = std::max(y, 0);
    // With x = -10, w = 50 and a window 640 wide, left is 0 and right 40: each row copies 40
    // pixels starting at column 10 of the scaled picture.
    const int right = std::min(x + w, ww), bottom = std::min(y + h, wh);
    // The mask keeps the index within the 32768 colours of 15 bits.
    const int shade = color_inverse_map[colour & 0x7FFF];
    for (int row = top; row < bottom && left < right; ++row)
        bitmapCopyShaded(scaled.data() + static_cast<size_t>(row - y) * w + (left - x),
                         right - left, 1, buffer + static_cast<size_t>(row) * ww + left, ww, shade);
    windowRefreshRect(x, y, x + w, y + h);
}
