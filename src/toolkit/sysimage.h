// Station pictures: a picture a station holds (its buttons' images, its
// backgrounds) as 8-bit palette indices, and the address of one pixel. The
// bridge stations (station/systems) offer them; they live here because the
// interface utilities below the stations (the scroll lists' arrows and
// thumb) use them too.
#pragma once

#include "host/types.h"

struct StationImage {
    u8* pixels = nullptr;  // tracked allocator; the owner frees it
    int width = 0;
    int height = 0;
    int pitch = 0;  // = width
};

// The picture remapped to the game palette (the name goes through the
// picture loader's name hook); a failed load leaves null pixels.
void systemsLoadImage(const char* name, StationImage* image);
// The same with the picture's own palette (pictureGetPalette).
void systemsLoadImageRaw(const char* name, StationImage* image);
// The address of pixel (x, y), x and y taken as signed 16-bit values;
// null outside the image (so for -1 = 0xFFFF, "no image").
u8* systemsImagePixel(const StationImage* image, int x, int y);
// The block of `width` x `height` pixels at (x, y), or null unless it lies
// wholly inside the image (button images are copied from it whole).
const u8* systemsImageBlock(const StationImage* image, int x, int y, int width, int height);
// Frees the pixels (if any) and empties the image.
void systemsFreeImage(StationImage* image);
