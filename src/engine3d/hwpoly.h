// Frame control and the glue to the Direct3D path. Between hwpolyBeginFrame
// and hwpolyEndFrame, while the Direct3D layer runs (16-bit display modes),
// every drawing routine of the engine goes through Direct3D; otherwise it
// draws into the current view's 8-bit bitmap. hwpolyIsActive tells which.
//
// This module keeps the render states it has sent (fill and shade mode,
// opaque or translucent blending, texture) and sends only what changes; the
// submitters hand the software pipeline's transformed-and-lit vertices to
// the execute-buffer builder. It also writes 16-bit pixels straight into
// the locked back buffer, keeps the Direct3D fog, and holds the library
// clock.
#pragma once

#include <cstddef>

#include "host/device3d.h"
#include "host/display.h"
#include "host/types.h"
#include "krx/gfx/rect.h"

struct TextureImage;

// ---- frame ------------------------------------------------------------------
// Reads the device description, turns page flipping on, ends any open scene,
// sets the hardware flag and opens a scene with the first states, but only
// once a palette has been set (the 16-bit colour table has a non-zero
// entry). Without a running Direct3D layer (8-bit modes) nothing changes.
void hwpolyBeginFrame();
// Flushes and ends an open scene.
void hwpolyEndScene();
// Ends the scene and clears the hardware flag.
void hwpolyEndFrame();
int hwpolyIsActive();
int hwpolySceneOpen();

// Forwarded to the screen's page flipping.
void hwpolySetPageFlip(int on);
void hwpolyFlip();
void hwpolyAddDirtyRect(const Rect& rect);
void hwpolySyncBackBuffer();

// ---- submitters -------------------------------------------------------------
// Each does nothing without an open scene; it first sends the fill or shade
// mode, blend states and texture it needs when they differ from the last
// ones sent. With vertex fog each vertex's specular alpha gets its fog
// value; translucent vertices are premultiplied on a device without alpha
// blending.
void hwpolyPoints(const host::TlVertex* vertices, int count);
void hwpolyLinesFlat(const host::TlVertex* vertices, int count);
void hwpolyLinesGouraud(const host::TlVertex* vertices, int count);
void hwpolyFanFlat(const host::TlVertex* vertices, int count);
void hwpolyFanGouraud(const host::TlVertex* vertices, int count);
void hwpolyFanTranslucent(const host::TlVertex* vertices, int count);
void hwpolyFanTextured(const host::TlVertex* vertices, int count, const TextureImage* texture);
void hwpolyFanTexturedTranslucent(const host::TlVertex* vertices, int count,
                                  const TextureImage* texture);
// Translucent pixels whose alpha (after texturing and filtering) is at or
// below this write neither colour nor depth: the device's alpha test passes
// only alphas above it. It is one level of the 8-bit path's sixteen: such a
// pixel would change the old colour by less than a level, yet its depth
// would hide everything drawn behind it later (the haze and glows after an
// explosion's soft edge). The software spans apply the same rule.
constexpr u32 kTranslucentAlphaCut = 15;
// Whether an opaque fan could set a pixel of the device (only the positions
// are read). One that cannot goes to hwpolySkipFan instead of a submitter:
// the states it needs (shade mode, opaque blending, texture) are sent as
// for a drawn fan, and the execute buffer is flushed where it would have
// been, but nothing is queued.
int hwpolyFanMayDraw(const host::TlVertex* vertices, int count);
void hwpolySkipFan(int count, u32 shadeMode, const TextureImage* texture);

// The device's line capabilities, read at the frame's start.
int hwpolyHasPoints();
int hwpolyHasLines();
// level <= the device's transparency mode.
int hwpolyTransparencyAtLeast(int level);
// Whether the palette cache holds the palette id.
int hwpolyPaletteCached(u32 paletteId);

// ---- back buffer ------------------------------------------------------------
// Locks the render surface (and with withZ the z-buffer surface) for direct
// writes; a lost surface is restored with the front surface and the lock
// tried again. 0 when already locked or when a lock cannot be had.
int hwpolyLockBackBuffer(int withZ);
void hwpolyUnlockBackBuffer();
// While locked: the back buffer's 16-bit pixels and the z-buffer's 16-bit
// depths (null when not locked), pitches in bytes, and the size.
u16* hwpolyBackBuffer(int* pitch);
// Row y of such a buffer of 16-bit values.
inline u16* hwpolyRow(u16* base, int pitch, int y) {
    return reinterpret_cast<u16*>(reinterpret_cast<u8*>(base) + static_cast<ptrdiff_t>(y) * pitch);
}
u16* hwpolyZBuffer(int* pitch);
int hwpolyBackBufferWidth();
int hwpolyBackBufferHeight();
// The viewport's clear of rectangles (right and bottom exclusive); flags
// host::kClearTarget, host::kClearZBuffer.
void hwpolyClearRects(int count, const host::SurfaceRect* rects, u32 flags);

// The blits lock the back buffer themselves when it is not locked and
// clip to it. 8-bit pixels through the 16-bit colour table, index 0
// transparent:
void hwpolyBlit8(const u8* pixels, int width, int height, int pitch, int x, int y);
// Coverage bytes c (above 16 count as 16) lay the palette colour over the
// back buffer: each channel becomes (colour c + old (16 - c)) / 16.
void hwpolyBlitShade(const u8* coverage, int width, int height, int pitch, int x, int y,
                     int colour);
// An 8-bit movie frame (width x height pixels) with its transparency mask
// of maskBytes bytes: frame rows firstRow to lastRow - 1 go to screen rows
// y, y + 1, ...; frame column c goes to screen column x + c, and only
// columns firstColumn to lastColumn are written. The mask holds per row
// big-endian words whose counts add up to the width: 0x8000 set skips the
// low 15 bits of pixels; 0x4000 set copies the low 14 bits of opaque
// pixels; otherwise that many alpha bytes follow (padded to an even count),
// each pixel mixed as new a / 256 + old (256 - a) / 256 per channel. Runs
// are clipped to the row, the frame and the back buffer; a mask that ends
// early ends the drawing.
void hwpolyBlitMovieFrame(const u8* pixels, int width, int height, int x, int y, const u8* mask,
                          size_t maskBytes, int firstColumn, int firstRow, int lastColumn,
                          int lastRow);

// ---- fog ----------------------------------------------------------------
// Off: no fog, the default values and a black viewport background. On: fog
// requested in the palette colour, start and end (fractions of the depth
// range), near and far alpha = truncate(factor x 255), and the viewport
// background in the fog colour. The fog mode follows at the next frame:
// vertex fog when the device has it, else table fog, else none.
void hwpolySetFog(int on, int colour, float start, float end, float nearFactor, float farFactor);
// 0 off, 1 table fog, 2 vertex fog (as chosen at the frame's start).
int hwpolyFogMode();
// The vertex fog alpha of a depth 0..1.
u32 hwpolyVertexFogAlpha(float depth);

// A depth of the software pipeline (unsigned, 2^32 the far end) as the
// device's z (0 to 1).
constexpr float kHwDepthToUnit = 4.656684e-10f;  // 2^-31

// A palette index as 0x00RRGGBB from the 16-bit colour table.
u32 hwpolyColourRgb(int colour);

// ---- the library clock ------------------------------------------------------
// A whole-second clock (rate 1) until the game sets its own.
using Lib3dTimeFunction = u32 (*)();
void lib3dSetTimeFunction(Lib3dTimeFunction routine);
void lib3dSetTickRate(u32 ticksPerSecond);
u32 lib3dGetTickRate();
u32 lib3dGetTime();

// Back to the starting state (for tests); unlocks nothing.
void hwpolyReset();
