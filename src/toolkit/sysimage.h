// The system screens' pictures: a picture loaded for cutting into the cells
// of interface controls (the scroll lists' arrows and thumb), and the
// address of a cell's pixel. The stations' system screens (station/systems)
// offer them; they live here because the interface utilities below the
// stations use them.
#pragma once

#include "host/types.h"

struct SystemsImage {
    u8* pixels = nullptr;  // tracked allocator; the owner frees it
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// Loads a picture (its name through the picture loader's path mapping)
// remapped to the game palette into the record; its width, 0 on failure.
int systemsLoadImage(const char* name, SystemsImage* image);
// The address of pixel (x, y), or null when x or y is -1.
u8* systemsImagePixel(const SystemsImage* image, int x, int y);
