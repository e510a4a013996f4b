// Display buffers: rectangles of a platform window that redraw themselves
// every frame from a source. A gauge shows the ratio of a power source's
// allocated units to its capacity (kind 1) or a fraction (kind 2), either
// as a two-colour bar that jumps to its value or as a thermometer picture
// that slides toward it two pixels a frame; an animation box (kind 3)
// shows the frames of an FLC player. Buffers ride on the registered
// outputs: the draw callback runs in every frame's window update, the
// screen transfer from the outputs' timers.
//
// Thermometers keep their picture and a copy of the window under them in
// one of 15 module-wide texture slots, cleared by the screen system's
// start. Every copy into the window is clipped to the window.
#pragma once

#include "host/types.h"

struct ShipGenerator;
struct FlicPlayer;

// Kinds.
constexpr i32 kBufferNothing = 0;
constexpr i32 kBufferCounter = 1;
constexpr i32 kBufferFraction = 2;
constexpr i32 kBufferFlic = 3;

// Flags: the low 12 bits hold the texture slot (1-15, 0 none).
constexpr u32 kBufferSlotMask = 0xFFF;
constexpr u32 kBufferJump = 0x1000;       // a bar at once
constexpr u32 kBufferMirrored = 0x4000;   // the picture's right end shows
constexpr u32 kBufferNoRefresh = 0x8000;  // never transferred to the screen here
constexpr int kTextureSlots = 15;

struct DisplayBuffer {
    i32 window = -1;      // platform window
    i32 outputSlot = -1;  // registered output
    i32 background = -1;  // palette index; -1 none
    i32 foreground = -1;  // palette index of the bar and the "Invalid" text; -1 none
    i32 third = -1;       // kept, not used
    i32 x = 0, y = 0, width = 0, height = 0;
    i32 kind = kBufferNothing;
    // The source of the kind.
    ShipGenerator* counter = nullptr;
    const float* fraction = nullptr;
    FlicPlayer* flic = nullptr;
    u32 flags = 0;
    i32 level = 0;  // the thermometer's shown width in pixels
    // Whether the box's pixels may differ from what its last screen
    // transfer carried: an animation box whose frame did not move (and
    // that no movie sprite crosses) leaves it clear, and its transfer is
    // skipped without reading the window. Gauges draw every frame.
    bool drawn = true;
};

// A new buffer of kind 0; null when memory runs out.
DisplayBuffer* createDisplayBuffer(int background, int foreground, int third);
// Registers the buffer's output on the window (flags become 0x1000, level
// 0); 1, or 0 when no output slot was free (or no buffer).
int attachBufferToWindow(int window, DisplayBuffer* buffer, int x, int y, int width, int height);
// 0, or -1 for a null argument.
int attachCounterToBuffer(ShipGenerator* source, DisplayBuffer* buffer);
int attachFractionToBuffer(const float* value, DisplayBuffer* buffer);
// Kind 3 with the player of the file, which may be null (then "Invalid" shows).
int attachFlicToBuffer(const char* name, DisplayBuffer* buffer);
// createDisplayBuffer(-1, -1, -1), attached to the window and given the
// animation; null when the buffer could not be made or attached.
DisplayBuffer* createFlicBuffer(int window, const char* name, int x, int y, int width, int height);
// Makes a gauge a thermometer: the picture (a script name) in the first
// free texture slot, resized to the buffer when its size differs, and the
// window under the buffer saved. Flags: non-zero flags within 0xF000
// replace the buffer's (with the slot), anything else gives 0x4000. 0, or
// -1 for a null argument, a full slot table or a picture that does not
// load (debug line each; the buffer is left as it was).
int attachBufferToThermometer(const char* name, DisplayBuffer* buffer, u32 flags);
// Animation controls: 0, or -1 when the buffer is not of kind 3 or has no
// player.
int preloadBufferFlic(DisplayBuffer* buffer);
int preloadBufferFlicSmall(DisplayBuffer* buffer, int limit);
int clearBufferFlicFlags(DisplayBuffer* buffer, u32 flags);
int setBufferFlicEndCallback(DisplayBuffer* buffer, void (*callback)());
// Removes the output (only while the slot still holds this buffer: the
// window's deletion may have freed it and another output taken it),
// closes the player, frees the texture slot and the buffer, and nulls the
// pointer; 1, or 0 when the pointer holds null.
int destroyDisplayBuffer(DisplayBuffer** buffer);
// While on, nothing reaches the screen and every FLC player is frozen.
void suspendDisplayBuffers(int on);

// The registered output's callbacks: the draw, and the screen transfer of
// a buffer drawn since its last one.
void drawDisplayBuffer(void* buffer);
void refreshDisplayBuffer(void* buffer);
// The four ways of drawing.
void drawBufferBar(DisplayBuffer* buffer, int columns);
void drawTextureBox(DisplayBuffer* buffer, int columns);
void drawBufferFlic(DisplayBuffer* buffer, FlicPlayer* player);
void drawBufferInvalid(DisplayBuffer* buffer);

// Frees every texture slot (the screen system's start).
void clearDisplayBufferTextures();
// Whether slot 1-15 holds a picture (tests).
bool displayBufferSlotUsed(int slot);
// Frees the slots and clears the suspended flag (tests).
void dispbufReset();
