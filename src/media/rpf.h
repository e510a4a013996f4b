// The RPF stream player: plays ".rpf" movies, a self-contained module with
// hooks. The caller hands it memory, read, show and palette functions, the
// display device (frame buffers are off-screen surfaces of it: 8-bit
// palette-indexed or RGB 555), the sound device and the screen size, opens
// a movie and calls rpfStep once per tick. Each step interprets opcode
// records up to the next show record, paces the frames against the
// movie's frame timer (the host tick x 1000 as 32-bit microseconds,
// compared by signed difference; waits sleep on the host clock), streams
// the movie's sound (media/rpfsound.h) and decodes the frames
// (media/rpfdecode.h). Besides the one main movie, any number of small
// "sprite streams" can be decoded frame by frame; they swap their own
// stream state in and out around each call.
//
// The file: a 26-byte header ("Morvandel RPF File", 0x1A, 0, then 26,
// 0x0100, 0x1133), then chunks (u16 body length, u16 type, records) of
// opcode records (u16 payload length, u8 opcode, u8 version, payload), all
// little-endian. Nothing in a file is trusted: a record whose payload
// passes its chunk body, or is shorter than its opcode's fields, ends the
// movie with -8.
#pragma once

#include <cstddef>

#include "host/display.h"
#include "host/sound.h"
#include "host/types.h"

// Results of rpfStep and rpfSpriteStep.
constexpr int kRpfEnd = -1;
constexpr int kRpfReadFailed = -2;
constexpr int kRpfSoundFailed = -4;
constexpr int kRpfBuffersFailed = -5;
constexpr int kRpfDoesNotFit = -6;
constexpr int kRpfModeRefused = -7;
constexpr int kRpfBadRecord = -8;
constexpr int kRpfNotOpen = -10;
constexpr int kRpfNoDisplay = -11;
constexpr int kRpfLockFailed = -12;

constexpr int kRpfHeaderSize = 26;

using RpfAllocFn = void* (*)(size_t bytes);
using RpfFreeFn = void (*)(void* block);
// Reads exactly `length` bytes; nonzero on success.
using RpfReadFn = int (*)(void* handle, void* buffer, u32 length);
// show(frame surface, row bytes, height, dirty x, y, width, height, x, y):
// dirty x and width in bytes of a row, positions on the screen (x in bytes
// for 16-bit frames).
using RpfShowFn = void (*)(host::SurfaceId surface, int rowBytes, int height, int dirtyX,
                           int dirtyY, int dirtyWidth, int dirtyHeight, int x, int y);
// palette(256 entries of 3 six-bit components, first, count)
using RpfPaletteFn = void (*)(const u8* entries, int first, int count);
// A sprite stream's hook for the records its step does not handle.
using RpfOpcodeFn = int (*)(int opcode, int version, const u8* payload, u32 length);

void rpfSetMemoryFuncs(RpfAllocFn allocate, RpfFreeFn free);
void rpfSetReadFunc(RpfReadFn read);
void rpfSetSoundObject(host::SoundDevice* device);
void rpfSetVolume(i32 hundredthsDb);
void rpfSetShowFunc(RpfShowFn show);
void rpfSetPaletteFunc(RpfPaletteFn palette);
void rpfSetSurface(host::DisplayDevice* display);
// The screen (and the hi-colour flag); the banked-memory values describe a
// drawing path this system does not have. Opcode 10 is ignored afterwards.
void rpfSetScreen(int width, int height, int pitch, int bankWindow, void* screen, int bankSize,
                  int granularity, void* bankSwitch, int hiColour);
void rpfSetStretch(int mode);  // 3: 4/3 wide; else 4
void rpfGetFrameStats(int* shown, int* dropped);

int rpfOpen(void* handle, int x, int y, int track);
int rpfStep();
void rpfClose();
void rpfShutdown();

struct RpfSpriteStream;
RpfSpriteStream* rpfSpriteOpen(RpfReadFn read, void* handle, RpfOpcodeFn hook);
int rpfSpriteStep(RpfSpriteStream* stream, host::SurfaceId* surface, int* rowBytes, int* height);
void rpfSpriteClose(RpfSpriteStream* stream);

// Checks the 26-byte header.
bool rpfHeaderOk(const u8* header, size_t size);

// State for tests and diagnostics.
struct RpfView {
    bool open = false;
    bool timerRunning = false;
    u32 period = 0;  // microseconds
    u32 due = 0;     // microseconds on the host clock
    bool dropRequest = false;
    bool droppedLast = false;
    int shown = 0;
    int dropped = 0;
    host::SurfaceId current = 0;
    host::SurfaceId previous = 0;
    int widthBlocks = 0;
    int heightBlocks = 0;
    int fields = 0;
    bool hiColour = false;
    int rowBytes = 0;
    int lines = 0;
    u32 recordOffset = 0;  // in the current chunk
    // The last show: the width shown, the source columns, the position.
    int shownWidth = 0;
    int sourceColumns = 0;
    const u8* palette = nullptr;
};
RpfView rpfView();

// Back to the start without touching the display (tests): rpfShutdown
// first while the display lives.
void rpfReset();
