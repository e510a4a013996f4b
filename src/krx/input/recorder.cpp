#include "krx/input/recorder.h"

#include <unistd.h>

#include <algorithm>

#include "host/clock.h"
#include "host/process.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/core/memory.h"
#include "krx/files/db.h"
#include "krx/input/dinput.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/keylayout.h"

namespace {

// A recording named by the game is a game path: opened through the file
// database, so it may be read from an archive and never leaves the game
// directory.
DbFile* openThroughDatabase(const char* name, const char* mode) { return db_fopen(name, mode); }

struct RecState {
    u32 state = kRecIdle;
    RecorderEvent* buffer = nullptr;
    int count = 0;      // recording: events buffered; playing: events read
    int readIndex = 0;  // playing: next event to play
    DbFile* file = nullptr;
    u32 startTick = 0;
    u32 poll = 0;
    RecorderEvent last;
    int options = 0;
    int activeOptions = 0;
    RecCompletion completion = nullptr;
    int restoreLayout = 0;
    bool restoreLayoutNoted = false;
    RecOpenFn opener = openThroughDatabase;
};

RecState g_rec;
bool g_exitHookRegistered = false;

constexpr u32 kStateMask = ~kRecStopRequest;
// The longest one poll of a playback waits to keep the recorded pace (ms).
constexpr u32 kMaxPollWait = 1000;

u32 baseState() { return g_rec.state & kStateMask; }

bool allocateBuffer() {
    g_rec.buffer =
        static_cast<RecorderEvent*>(mem_malloc(sizeof(RecorderEvent) * kRecBufferEvents));
    g_rec.count = 0;
    g_rec.readIndex = 0;
    return g_rec.buffer != nullptr;
}

void releaseFileAndBuffer() {
    if (g_rec.file) db_fclose(g_rec.file);
    g_rec.file = nullptr;
    if (g_rec.buffer) mem_free(g_rec.buffer);
    g_rec.buffer = nullptr;
    g_rec.count = 0;
    g_rec.readIndex = 0;
}

// Waits until no mouse button is held. Outside playback the mouse module
// keeps reading (so it sees the release); during playback the cursor
// follows the recording, so the device itself is asked.
void waitForButtonsUp() {
    for (;;) {
        bool held;
        if (baseState() == kRecPlaying) {
            DinputMouseState s;
            held = dinput_get_mouse_state(&s) && (s.left || s.right);
        } else {
            inputMouseUpdate();
            held = (inputMouseButtons() & 0x0F) != 0;
        }
        if (!held) return;
        host::clock().sleep(1);
    }
}

// Adds an event to the recording, writing out a buffer that holds 4095
// first. When that write fails the event takes the last free slot; with no
// slot left the recording stops rather than overrun the buffer.
void appendEvent(const RecorderEvent& e) {
    // A recording already stopping for want of room takes nothing more.
    if ((g_rec.state & kRecStopRequest) && g_rec.count >= kRecBufferEvents) return;
    if (g_rec.count >= kRecFlushAt) rec_flush();
    if (g_rec.count >= kRecBufferEvents) {
        debug_printf("recorder: cannot write the recording; stopping it\n");
        g_rec.state |= kRecStopRequest;
        return;
    }
    g_rec.buffer[g_rec.count++] = e;
}

enum class ReadResult { Ok, End, Damaged };

// Reads one event. End: the file ended exactly before a record.
ReadResult readEvent(RecorderEvent* e, DbFile* f) {
    u8 bytes[24];
    const size_t got = db_fread(bytes, 1, 12, f);
    if (got == 0 && db_feof(f) == 1) return ReadResult::End;
    if (got != 12) return ReadResult::Damaged;
    ByteReader head(bytes, 12);
    const i32 type = static_cast<i32>(head.be32());
    size_t rest;
    switch (type) {
        case kRecEventStart:
        case kRecEventMouse:
            rest = 12;
            break;
        case kRecEventKey:
            rest = 2;
            break;
        default:
            return ReadResult::Damaged;
    }
    if (db_fread(bytes + 12, 1, rest, f) != rest) return ReadResult::Damaged;
    ByteReader r(bytes, 12 + rest);
    RecorderEvent out;
    out.type = static_cast<i32>(r.be32());
    out.time = r.be32();
    out.poll = r.be32();
    if (type == kRecEventKey) {
        out.data[0] = r.be16();
    } else {
        for (i32& d : out.data) d = static_cast<i32>(r.be32());
    }
    *e = out;
    return ReadResult::Ok;
}

// Checks a whole recording before it plays: every record complete and of a
// known type, a start marker first, a layout that exists, key bytes that are
// bytes, only the two buttons, and time and poll numbers that never go back
// between one start marker and the next.
bool recordingIsSound(DbFile* f) {
    RecorderEvent e;
    RecorderEvent prev;
    bool first = true;
    for (;;) {
        const ReadResult r = readEvent(&e, f);
        if (r == ReadResult::End) return !first;
        if (r == ReadResult::Damaged) return false;
        if (first && e.type != kRecEventStart) return false;
        switch (e.type) {
            case kRecEventStart:
                if (e.data[2] < 0 || e.data[2] >= kKeyLayoutCount) return false;
                break;
            case kRecEventKey:
                if (e.data[0] > 0xFF) return false;
                if (e.time < prev.time || e.poll < prev.poll) return false;
                break;
            case kRecEventMouse:
                if (e.data[2] & ~0x3) return false;
                if (e.time < prev.time || e.poll < prev.poll) return false;
                break;
        }
        prev = e;
        first = false;
    }
}

int readBatch() {
    g_rec.count = 0;
    g_rec.readIndex = 0;
    if (!g_rec.file) return 0;
    while (g_rec.count < kRecBufferEvents) {
        if (readEvent(&g_rec.buffer[g_rec.count], g_rec.file) != ReadResult::Ok) break;
        ++g_rec.count;
    }
    return g_rec.count;
}

void finishRecording() {
    if (g_rec.count > 0 && !rec_flush())
        debug_printf("recorder: %d events could not be written\n", g_rec.count);
    releaseFileAndBuffer();
}

void finishPlayback() {
    releaseFileAndBuffer();
    if (g_rec.restoreLayoutNoted) kb_set_layout(g_rec.restoreLayout);
    g_rec.restoreLayoutNoted = false;
    g_rec.activeOptions = 0;
    g_rec.options = 0;
    RecCompletion done = g_rec.completion;
    g_rec.completion = nullptr;
    g_rec.state = kRecIdle;
    if (done) done();
}

u32 elapsedSinceStart() { return host::ticks() - g_rec.startTick; }

// Returns 3 for a mouse event.
int playEvent(const RecorderEvent& e) {
    switch (e.type) {
        case kRecEventStart:
            if (!g_rec.restoreLayoutNoted) {
                g_rec.restoreLayout = kb_get_layout();
                g_rec.restoreLayoutNoted = true;
            }
            kb_set_layout(e.data[2]);
            waitForButtonsUp();
            inputMouseHide();
            inputMouseSetPosition(e.data[0], e.data[1]);
            inputMouseShow();
            kb_clear();
            g_rec.activeOptions = g_rec.options;
            g_rec.startTick = host::ticks();
            g_rec.poll = 0;
            return 0;
        case kRecEventKey:
            kb_key_event(e.data[0] & 0xFF);
            return 0;
        case kRecEventMouse:
            inputMouseApply(e.data[0], e.data[1], e.data[2]);
            return 3;
        default:
            return 0;
    }
}

int stepPlayback() {
    if (g_rec.readIndex >= g_rec.count && readBatch() == 0) {
        g_rec.state |= kRecStopRequest;
        kb_clear();
        return 0;
    }
    // Keep the recorded pace: spread the time between the last event and
    // the next one over the polls between them, so that this poll comes at
    // the time the recording gives the poll number it is about to take.
    const RecorderEvent& next = g_rec.buffer[g_rec.readIndex];
    const RecorderEvent& last = g_rec.last;
    const u32 upcoming = g_rec.poll + 1;
    if (last.poll < next.poll && last.time < next.time && upcoming >= last.poll &&
        upcoming <= next.poll) {
        const u64 span = static_cast<u64>(next.time - last.time) * (upcoming - last.poll);
        const u32 target = last.time + static_cast<u32>(span / (next.poll - last.poll));
        // One poll waits at most kMaxPollWait: a recording whose times leap
        // ahead must not hold the program in this loop for days. The clock
        // catches up with the recording when the next event plays.
        const u32 begin = elapsedSinceStart();
        const u32 wait =
            static_cast<i32>(target - begin) > 0 ? std::min(target - begin, kMaxPollWait) : 0;
        for (u32 waited = 0; waited < wait; waited = elapsedSinceStart() - begin)
            host::clock().sleep(wait - waited);
    }
    ++g_rec.poll;
    int result = 0;
    while (g_rec.readIndex < g_rec.count && g_rec.buffer[g_rec.readIndex].poll <= g_rec.poll) {
        const RecorderEvent e = g_rec.buffer[g_rec.readIndex++];
        // Let the clock follow the recording.
        const i32 drift = static_cast<i32>(elapsedSinceStart() - e.time);
        if (drift > 5 || drift < -5) g_rec.startTick += static_cast<u32>(drift);
        if (playEvent(e) == 3) result = 3;
        g_rec.last = e;
    }
    return result;
}

}  // namespace

int rec_start(const char* fileName) {
    if (g_rec.state != kRecIdle || g_rec.buffer || !fileName) return 0;
    if (!allocateBuffer()) return 0;
    g_rec.file = g_rec.opener(fileName, "wb");
    if (!g_rec.file) {
        releaseFileAndBuffer();
        return 0;
    }
    if (!g_exitHookRegistered) {
        host::addExitHook(recExitHook);
        g_exitHookRegistered = true;
    }
    waitForButtonsUp();
    RecorderEvent start;
    start.type = kRecEventStart;
    inputMousePosition(&start.data[0], &start.data[1]);
    start.data[2] = kb_get_layout();
    g_rec.buffer[g_rec.count++] = start;
    g_rec.poll = 1;
    g_rec.startTick = host::ticks();
    kb_clear();
    g_rec.state = kRecRecording;
    return 1;
}

int rec_play(const char* fileName, int options, RecCompletion completion) {
    if (g_rec.state != kRecIdle || g_rec.buffer || !fileName) return 0;
    if (!allocateBuffer()) return 0;
    g_rec.file = g_rec.opener(fileName, "rb");
    if (!g_rec.file) {
        releaseFileAndBuffer();
        return 0;
    }
    const bool sound = recordingIsSound(g_rec.file);
    if (!sound || db_fseek(g_rec.file, 0, 0) != 0 || readBatch() == 0) {
        if (!sound) debug_printf("recorder: %s is not a sound recording\n", fileName);
        releaseFileAndBuffer();
        return 0;
    }
    waitForButtonsUp();
    kb_clear();
    g_rec.options = options;
    g_rec.activeOptions = 0;
    g_rec.completion = completion;
    g_rec.poll = 0;
    g_rec.last = RecorderEvent{};
    g_rec.restoreLayoutNoted = false;
    g_rec.startTick = host::ticks();
    g_rec.state = kRecPlaying;
    return 1;
}

int rec_stop() {
    if (baseState() == kRecRecording || baseState() == kRecPlaying) g_rec.state |= kRecStopRequest;
    kb_clear();
    return 1;
}

u32 rec_get_state() { return g_rec.state; }

int rec_update() {
    if (g_rec.state & kRecStopRequest) {
        g_rec.state &= kStateMask;
        if (g_rec.state == kRecRecording) {
            finishRecording();
            g_rec.state = kRecIdle;
        } else if (g_rec.state == kRecPlaying) {
            finishPlayback();
        }
        return 0;
    }
    if (g_rec.state == kRecRecording) {
        ++g_rec.poll;
        if (g_rec.count >= kRecFlushAt) rec_flush();
        return 0;
    }
    if (g_rec.state == kRecPlaying) return stepPlayback();
    return 0;
}

int rec_flush() {
    if (!g_rec.file || !g_rec.buffer) return 0;
    // On a failed write the file goes back to where this flush began, so
    // the next flush writes the same events again without duplicating any.
    std::FILE* stream = dbDiskStream(g_rec.file);
    const long start = stream ? std::ftell(stream) : -1;
    bool ok = start >= 0;
    for (int i = 0; ok && i < g_rec.count; ++i)
        ok = rec_write_event(&g_rec.buffer[i], g_rec.file) == 1;
    if (ok) ok = std::fflush(stream) == 0;
    if (!ok) {
        if (stream) std::clearerr(stream);
        if (start >= 0) {
            std::fseek(stream, start, SEEK_SET);
            const int fd = fileno(stream);
            if (fd >= 0 && ftruncate(fd, start) != 0) {
                // Nothing more to do: the next flush overwrites from here.
            }
        }
        return 0;
    }
    g_rec.count = 0;
    return 1;
}

int rec_write_event(const RecorderEvent* event, DbFile* file) {
    if (!event || !file) return 0;
    if (event->type != kRecEventStart && event->type != kRecEventMouse &&
        event->type != kRecEventKey)
        return 0;
    bool ok = db_write_be32(file, static_cast<u32>(event->type)) == 0 &&
              db_write_be32(file, event->time) == 0 && db_write_be32(file, event->poll) == 0;
    if (event->type == kRecEventKey) {
        ok = ok && db_write_be16(file, static_cast<u16>(event->data[0])) == 0;
    } else {
        for (i32 d : event->data) ok = ok && db_write_be32(file, static_cast<u32>(d)) == 0;
    }
    return ok ? 1 : 0;
}

int rec_read_event(RecorderEvent* event, DbFile* file) {
    if (!event || !file) return 0;
    return readEvent(event, file) == ReadResult::Ok ? 1 : 0;
}

void recAddKeyEvent(int byte) {
    if (baseState() != kRecRecording || !g_rec.buffer) return;
    RecorderEvent e;
    e.type = kRecEventKey;
    e.time = elapsedSinceStart();
    e.poll = g_rec.poll;
    e.data[0] = byte & 0xFF;
    appendEvent(e);
}

void recAddMouseEvent(int dx, int dy, int rawButtons) {
    if (baseState() != kRecRecording || !g_rec.buffer) return;
    RecorderEvent e;
    e.type = kRecEventMouse;
    e.time = elapsedSinceStart();
    // A poll reads the keys before its per-poll step and the mouse after
    // it; the change belongs to the poll the keys read just before it were
    // stamped with, so that playback applies both before that poll's key
    // is taken and the key keeps its mouse position.
    e.poll = g_rec.poll > 1 ? g_rec.poll - 1 : g_rec.poll;
    e.data[0] = dx;
    e.data[1] = dy;
    e.data[2] = rawButtons & 0x3;
    appendEvent(e);
}

bool recIsPlaying() { return baseState() == kRecPlaying; }
int recActiveOptions() { return recIsPlaying() ? g_rec.activeOptions : 0; }

void recSetFileOpener(RecOpenFn opener) { g_rec.opener = opener ? opener : openThroughDatabase; }

void recExitHook() {
    if (baseState() == kRecRecording) {
        finishRecording();
    } else if (baseState() == kRecPlaying) {
        releaseFileAndBuffer();
    }
    g_rec.state = kRecIdle;
}

void recReset() {
    releaseFileAndBuffer();
    g_rec = RecState{};
}
