#include "toolkit/sysimage.h"

#include "shell/pcx.h"

int systemsLoadImage(const char* name, SystemsImage* image) {
    if (!image) return 0;
    *image = SystemsImage{};
    int width = 0, height = 0;
    u8* pixels = name ? pictureLoadRemapped(name, &width, &height) : nullptr;
    if (!pixels) return 0;
    image->pixels = pixels;
    image->width = width;
    image->height = height;
    image->pitch = width;
    return width;
}

u8* systemsImagePixel(const SystemsImage* image, int x, int y) {
    if (!image || !image->pixels || x == -1 || y == -1) return nullptr;
    return image->pixels + static_cast<size_t>(y) * static_cast<size_t>(image->pitch) +
           static_cast<size_t>(x);
}
