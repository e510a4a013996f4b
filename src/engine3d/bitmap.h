// The render bitmap of a view: its row table, the tile maps that say what
// to clear at the start of a frame and what to copy to the screen at its
// end, the background image kept as runs, and shaded copies.
//
// Tile counters: each 16 x 16 tile of either map holds the number of frames
// in which it must still be treated; 2 marks a tile drawn in the current
// frame. A tile drawn in frame N is cleared at the start of frame N+1 and
// copied to the screen in N and N+1 (in Direct3D mode it is cleared in N+1
// and N+2, once in each back buffer).
//
// Every function without a view argument works on the current view and
// does nothing (or gives 0) without one.
#pragma once

#include "engine3d/view.h"
#include "host/types.h"

// Stores the bitmap fields (a null callback becomes one that does nothing),
// computes the tile counts and frees the old tables; with null pixels stops
// there. Otherwise builds the row table, makes both tile maps (every redraw
// tile 2, every dirty tile 0) and fills each row with the black index. A
// pitch narrower than the width ends the program ("went off end of
// buffer").
void bitmapInit(View3D* view, u8* pixels, int x, int y, int width, int height, int pitch,
                ViewBlitCallback blitCallback);
// Frees the row table, both maps and the background image.
void bitmapFree(View3D* view);

// Every redraw tile to 2 and a full copy for the next two flushes.
void bitmapInvalidate();
// Every tile whose redraw count is below 2 gets dirty count 2; full copies
// for the next two flushes.
void bitmapMergeDirty();
// The tiles covering the pixel rectangle (inclusive; negative starts taken
// as 0, ends clamped to the last tile) get redraw count 2.
void bitmapMarkRedraw(int x0, int y0, int x1, int y1);
// In the same range, tiles whose redraw count is below 2 get dirty count 2.
void bitmapMarkDirty(int x0, int y0, int x1, int y1);
// The clear at the start of a frame: software: dirty tiles (count >= 2)
// filled with the background colour, then redraw tiles (count >= 2) filled
// and their depths set to empty; Direct3D: tiles with non-zero counts
// cleared through the viewport. Every non-zero count drops by one.
void bitmapEndFrame();
// Copies the view to the screen through its blit callback: the whole view
// while a full copy is pending, else each run of tiles with a non-zero
// count.
void bitmapFlush();

// The runs of an 8-bit image in which index 0 is transparent (null for a
// null image or an empty size). Freed with runImageFree.
RunImage* bitmapMakeRuns(const u8* image, int width, int height);
void runImageFree(RunImage* image);
// Replaces the view's background with the runs of the image; null pixels
// remove the background.
void bitmapSetBackground(View3D* view, const u8* image, int width, int height);
// Draws the background at the bitmap's top-left (opaque runs copied; in
// Direct3D mode into the back buffer through the 16-bit colour table).
void bitmapDrawBackground();
// Sets the pixels under the background's opaque runs to the black index (0
// in the back buffer in Direct3D mode).
void bitmapClearBackground();

// destination = shading[colour][source / 2] for every pixel: a source byte
// is a brightness from 0 to just under 1.0. The source is width x height
// packed bytes.
void bitmapCopyShaded(const u8* source, int width, int height, u8* destination,
                      int destinationPitch, int colour);
// The same for a run image; skipped pixels are left alone. Only the part
// that fits width x height is drawn.
void bitmapCopyRLEShaded(const RunImage* runs, int width, int height, u8* destination, int pitch,
                         int colour);

// Clips the rectangle to 0..maxW, 0..maxH in place; 1 when anything was cut.
int bitmapClipRect(int* x, int* y, int* w, int* h, int maxW, int maxH);

int bitmapGetWidth();
int bitmapGetHeight();
