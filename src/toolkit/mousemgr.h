// Mouse pointers: what the pointer looks like. Screens ask for a pointer by
// file name: a ".mou" picture shown as a still pointer with its hot spot at
// (0, 0), or a text description (".mdf") naming a still picture with its
// hot spot,
//
//   arrow.mou 3 2
//
// or a ring of animation frames,
//
//   anim 24 1.5            frame count, seconds for a whole turn
//   ring00.mou 15 15       one line per frame: picture and hot spot
//   ...
//
// Loaded pointers stay in a cache of 32 entries with their own palettes,
// so they can be shown again, and remapped after a palette change, without
// reading files. An animated pointer does not loop: it turns one frame at
// a time, the shorter way round its ring, toward a target frame and stops
// there. Animation files that announce more frames than they hold, whose
// frames differ in size or whose pictures cannot be read are refused.
//
// The platform mouse (krx/input/mouse) draws whatever image this module
// hands it; the image handed over stays valid and unchanged until the next
// shape is set.
#pragma once

#include "host/types.h"

constexpr int kMouseCacheSize = 32;
constexpr int kMouseNameSize = 32;  // 31 characters kept
constexpr int kMouseLineSize = 80;  // description lines hold at most 78 characters
constexpr int kMouseMaxFrames = 255;

// Cache entry types.
constexpr int M_FREE = 0;
constexpr int M_STATIC = 1;
constexpr int M_ANIMATED = 2;

using MouseNameHook = const char* (*)(const char* name);

void mouseSetNameHook(MouseNameHook hook);  // null: names are used as given

void mouseResetScale();
void mouseSetShape(const u8* pixels, int width, int height, int pitch, int hotX, int hotY,
                   int transparent);
int mouseLoad(const char* name);                            // 1 when a pointer was set, else 0
int mouseSetFrame(const char* name, int frame);             // 1 or 0 likewise
int mouseLoadStatic(const char* name, int hotX, int hotY);  // 1, or 0 when the picture is missing
void mouseAnimate();
void mouseRefresh();
void mouseShutdown();
void mouseHide();
void mouseShow();

// Cache operations. Finding makes the entry current; -1 when absent.
int mouseCacheFind(const char* name);
void mouseFreeEntry(int entry);
void mouseFreeCache();

// What the module shows (for tests and the debug window).
struct MouseEntryInfo {
    int type = M_FREE;
    int stamp = 0;
    int width = 0, height = 0;
    int frameCount = 0;
    char name[kMouseNameSize] = {};
    char alias[kMouseNameSize] = {};
};
MouseEntryInfo mouseEntryInfo(int entry);
struct MouseAnimationInfo {
    bool animating = false;
    int entry = -1;  // of the current animation, or -1
    int currentFrame = 0;
    int targetFrame = 0;
    int direction = 0;
    u32 nextStep = 0;
};
MouseAnimationInfo mouseAnimationInfo();
int mouseCurrentEntry();  // -1 when none

// Frees everything and restores the hooks and the stamp counter (for tests).
void mousemgrReset();
