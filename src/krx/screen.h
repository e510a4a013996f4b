// The screen: display modes, the transfer of 8-bit pictures to the display,
// palettes, and page flipping with dirty-rectangle lists in the 16-bit mode.
//
// In 8-bit modes the screen is a primary surface with a 256-entry palette.
// In the 16-bit mode the screen belongs to the 3D layer, which owns a front
// and a back buffer; every 8-bit pixel is converted through
// video_pixel_table, built from the palette. The 3D layer lives in the 3D
// library, which builds on this one, so it registers its entry points here
// (video_set_layer_hooks) when the program starts.
#pragma once

#include <memory>

#include "host/display.h"
#include "host/types.h"

// ---- The 3D layer's entry points ----------------------------------------------

struct VideoLayerHooks {
    // Chooses the display driver and creates its object; 1 or 0.
    int (*createDisplay)(std::unique_ptr<host::DisplayDevice>& out) = nullptr;
    // Starts the layer on the object (after the mode is set); 1 or 0.
    int (*init)(host::DisplayDevice* object) = nullptr;
    // Makes the surfaces; (0, 0) asks for the full-screen flip chain; 1 or 0.
    int (*createSurface)(int width, int height) = nullptr;
    // The first two words of the layer's description: the render (back)
    // surface and the front surface.
    void (*surfaces)(host::SurfaceId& render, host::SurfaceId& front) = nullptr;
    // Releases everything the layer made (not the display object).
    void (*release)() = nullptr;
};

// Installs (a copy of) the hooks; null removes them.
void video_set_layer_hooks(const VideoLayerHooks* hooks);

// ---- Pixel table and format -----------------------------------------------------

struct VideoPixelChannel {
    u32 mask = 0;
    int shift = 0;  // index of the mask's highest bit minus 7
};

struct VideoPixelFormat {
    VideoPixelChannel red;
    VideoPixelChannel green;
    VideoPixelChannel blue;
};

// The current palette as 16-bit pixels of the screen's format.
extern u16 video_pixel_table[256];
extern VideoPixelFormat video_pixel_format;
