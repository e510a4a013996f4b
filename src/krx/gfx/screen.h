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
#include "krx/gfx/rect.h"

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
// The MMX switch the block copiers and the 3D library may read.
extern int video_use_mmx;

// ---- Screen transfers --------------------------------------------------------------

// (source, source pitch, source height (unused), source x, source y, width,
// height, screen x, screen y); the transparent form adds the key colour.
using VideoBlitFunction = void (*)(const u8* source, int pitch, int height, int sx, int sy,
                                   int width, int h, int dx, int dy);
using VideoBlitTransFunction = void (*)(const u8* source, int pitch, int height, int sx, int sy,
                                        int width, int h, int dx, int dy, int key);

// Set by the mode functions; other modules call them and may swap them.
extern VideoBlitFunction video_screen_blit;
extern VideoBlitFunction video_cursor_blit;
extern VideoBlitTransFunction video_cursor_blit_trans;  // null outside the 16-bit mode

void video_blit_to_screen(const u8* source, int pitch, int height, int sx, int sy, int width, int h,
                          int dx, int dy);
void video_blit16_rect(const u8* source, int pitch, int height, int sx, int sy, int width, int h,
                       int dx, int dy);
void video_blit_to_screen16(const u8* source, int pitch, int height, int sx, int sy, int width,
                            int h, int dx, int dy);
// 16-bit RGB 555 pixels (movie frames) onto the 16-bit screen; sx and width
// count pixels. Nothing in the 8-bit modes.
void video_blit_rgb555(const u8* source, int pitch, int height, int sx, int sy, int width, int h,
                       int dx, int dy);
// The display object of the current mode (the movie player's frame buffers
// are made by it), or null.
host::DisplayDevice* video_get_display();
// The screen is shown at most once every `ms` milliseconds (0, the start:
// after every write); writes in between are shown by video_flush_present
// once the time has passed, which every input poll calls. The previous
// interval; 0 without a display.
u32 video_set_present_interval(u32 ms);
void video_flush_present();
void video_blit16_trans(const u8* source, int pitch, int height, int sx, int sy, int width, int h,
                        int dx, int dy, int key);

// ---- Display modes --------------------------------------------------------------------

struct VideoModeEntry {
    int width;
    int height;
    int (*mode)();
};
constexpr int kVideoModeCount = 12;
extern const VideoModeEntry video_mode_table[kVideoModeCount];

int video_mode_320x200();
int video_mode_640x480x16();
int video_mode_unavailable1();
int video_mode_320x400();
int video_mode_unavailable2();
int video_mode_640x400();
int video_mode_unavailable3();
int video_mode_800x600();
int video_mode_unavailable4();
int video_mode_1024x768();
int video_mode_unavailable5();
int video_mode_1280x1024();
int video_mode_320x240();
int video_mode_640x480();
int video_mode_custom(int width, int height, int doubled);

int video_set_mode(int width, int height, int bits);
void video_release();
int video_create_main_window();
void video_check_cpu(int allow);
int cpu_has_mmx();

// ---- Palettes (6-bit components) ------------------------------------------------------

using VideoPaletteHook = void (*)();
void video_set_palette(const u8* palette768);
void video_set_palette_range(const u8* entries, int first, int count);
void video_set_palette_entry(int index, int r, int g, int b);
u8* video_get_palette();
int video_get_palette_entry(int index, int* r, int* g, int* b);
void video_set_palette_hook(VideoPaletteHook hook);

// ---- Page flipping (16-bit mode) --------------------------------------------------------

void video_set_page_flip(int on);
void video_flip();
void video_add_dirty_rect(const Rect& rect);
void video_sync_back_buffer();

// ---- Seams to modules that do not exist yet ------------------------------------------

// The main window's active flag: while inactive, transfers are dropped.
void screenSetActive(bool active);
// Called with the screen rectangle after a 16-bit palette change, so that
// every window is drawn again (the window manager's refresh).
void screenSetRefreshHook(void (*refreshAll)(const Rect& screen));
// The screen rectangle (0, 0, width - 1, height - 1) of the current mode.
const Rect& screenRect();

// ---- For tests ---------------------------------------------------------------------------------

struct ScreenView {
    host::DisplayDevice* display;
    bool is16;
    bool pageFlip;
    host::SurfaceId drawSurface;
    host::SurfaceId frontSurface;
    host::SurfaceId backSurface;
    host::PaletteId palette;
    const RectNode* previousFrame;
    const RectNode* thisFrame;
};
ScreenView screenView();
// Releases the display and puts the module back to its starting state.
void screenReset();
