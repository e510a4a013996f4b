/*
 * Loads pictures into StationImage records and hands out bounds-checked addresses into their
 * pixels, which stay owned by the record until systemsFreeImage.
 */
#include "toolkit/sysimage.h"

#include <cstddef>

#include "krx/core/alloc.h"
#include "shell/pcx.h"

namespace {

// The record is emptied first, so a null name or failed load leaves it empty; pixels it held
// before are not freed here.
void loadImage(const char* name, StationImage* image, bool remap) {
    if (!image) return;
    *image = StationImage{};
    int width = 0, height = 0;
    u8* pixels = !name   ? nullptr
                 : remap ? pictureLoadRemapped(name, &width, &height)
                         : pictureLoad(name, &width, &height);
    if (!pixels) return;
    image->pixels = pixels;
    image->width = width;
    image->height = height;
    image->pitch = width;
}

}  // namespace

void systemsLoadImage(const char* name, StationImage* image) { loadImage(name, image, true); }

void systemsLoadImageRaw(const char* name, StationImage* image) { loadImage(name, image, false); }

u8* systemsImagePixel(const StationImage* image, int x, int y) {
    if (!image || !image->pixels) return nullptr;
    // The narrowing makes 65535 into -1, which then fails the range test.
    const int px = static_cast<i16>(x), py = static_cast<i16>(y);
    if (px < 0 || py < 0 || px >= image->width || py >= image->height) return nullptr;
    return image->pixels + static_cast<size_t>(py) * static_cast<size_t>(image->pitch) +
           static_cast<size_t>(px);
}

const u8* systemsImageBlock(const StationImage* image, int x, int y, int width, int height) {
    const u8* first = systemsImagePixel(image, x, y);
    if (!first) return nullptr;
    const int left = static_cast<i16>(x), top = static_cast<i16>(y);
    // Subtracting avoids overflow in x + width: at x 90 in an image 100 wide, up to 10 columns
    // pass.
    if (width < 0 || height < 0 || width > image->width - left || height > image->height - top)
        return nullptr;
    return first;
}

// The image itself must not be null.
void systemsFreeImage(StationImage* image) {
    if (image->pixels) TRACKED_FREE(image->pixels);
    *image = StationImage{};
}
