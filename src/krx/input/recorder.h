// The input recorder: writes the raw keyboard bytes and mouse changes of a
// stretch of play to a file, stamped with the poll number and the time, and
// plays such a file back through the same keyboard and mouse paths at the
// recorded pace. The input poll runs its per-poll step; the keyboard and
// mouse feed it.
#pragma once

struct DbFile;

#include <cstdio>

#include "host/types.h"

// The state word: recording, playing or idle; the stop bit on top of
// recording or playing asks for a stop at the next poll.
constexpr u32 kRecRecording = 0;
constexpr u32 kRecPlaying = 1;
constexpr u32 kRecIdle = 2;
constexpr u32 kRecStopRequest = 0x80000000u;

// Playback options: real input that stops the playback (real input never
// reaches the game during playback).
constexpr int kRecStopOnKey = 0x1;
constexpr int kRecStopOnMove = 0x2;
constexpr int kRecStopOnButton = 0x4;

constexpr int kRecBufferEvents = 4096;
constexpr int kRecFlushAt = 4095;  // events held before the buffer is written out

enum RecorderEventType { kRecEventStart = 1, kRecEventKey = 2, kRecEventMouse = 3 };

// In memory: type, time (ms since the start), poll number, three data fields.
// Start marker: hot-spot x, y, keyboard layout. Key: the scan-code byte.
// Mouse: dx, dy, raw buttons (0x1 left, 0x2 right).
struct RecorderEvent {
    i32 type = 0;
    u32 time = 0;
    u32 poll = 0;
    i32 data[3] = {};
};

using RecCompletion = void (*)();

int rec_start(const char* fileName);
int rec_play(const char* fileName, int options, RecCompletion completion);
int rec_stop();
u32 rec_get_state();
// The per-poll step: 3 when it played a mouse event (the poll then does not
// read the real mouse), else 0.
int rec_update();
int rec_flush();
// One event in the file's big-endian form (24 bytes, or 14 for a key).
int rec_write_event(const RecorderEvent* event, DbFile* file);
int rec_read_event(RecorderEvent* event, DbFile* file);

// Feeds from the keyboard and mouse modules; they do nothing unless a
// recording runs.
void recAddKeyEvent(int byte);
void recAddMouseEvent(int dx, int dy, int rawButtons);

bool recIsPlaying();
// The playback options in force (from the start marker on), else 0.
int recActiveOptions();

// How recordings are opened; the default is the file database (db_fopen):
// a recording's name is a game path, read from loose files or an archive,
// written as a loose file inside the game directory.
using RecOpenFn = DbFile* (*)(const char* name, const char* mode);
void recSetFileOpener(RecOpenFn opener);

// Ends a running recording or playback at program exit, writing out the
// events still buffered.
void recExitHook();

// Closes any file, frees the buffer and forgets all state.
void recReset();
