/*
 * Holds the shared pixel table and format and stores the layer's hooks.
 */
#include "krx/screen.h"

u16 video_pixel_table[256];
VideoPixelFormat video_pixel_format;

namespace {
VideoLayerHooks g_hooks;
}

void video_set_layer_hooks(const VideoLayerHooks* hooks) { g_hooks = hooks ? *hooks : VideoLayerHooks{}; }
