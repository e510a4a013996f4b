/*
 * Plays movies stored as chunks of records, each record being a length, an opcode, a version and a
 * payload. A step interprets records up to the next show record: palettes, buffers and sound are
 * set up on the way, and frames are decoded into a pair of surfaces. The main movie is also paced
 * by a timer, while sprite streams use fewer opcodes and hand back their surface. Both work on
 * g_player.stream, into which a sprite's state is exchanged for one step. The memory functions,
 * the read function and the display must be set before a movie is opened.
 */
#include "media/rpf.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/clock.h"
#include "krx/core/bytes.h"
#include "media/rpfdecode.h"
#include "media/rpfsound.h"

namespace {

constexpr char kSignature[20] = {'M', 'o', 'r', 'v', 'a', 'n', 'd', 'e', 'l',  ' ',
                                 'R', 'P', 'F', ' ', 'F', 'i', 'l', 'e', 0x1A, 0x00};
constexpr u16 kRpfVersion = 0x0100;
// The header stores this beside the version, and the two add up to 0x1233; for version 0x0100 it
// is 0x1133.
constexpr u16 kVersionCheck = 0x1233 - kRpfVersion;
constexpr int kChunkHeader = 4;
// A 16-bit little-endian payload length, then one byte each for opcode and version.
constexpr int kRecordHeader = 4;
// Spare bytes added to each allocation, so a slightly longer chunk later fits without a new one.
constexpr u32 kReadSlack = 100;

// Opcodes.
enum : int {
    kEndMovie = 0,
    kEndChunk = 1,
    kTimer = 2,
    kSoundSetup = 3,
    kSync = 4,
    kBuffers = 5,
    kMapFirst = 6,
    kShow = 7,
    kSoundData = 8,
    kSilence = 9,
    kMode = 10,
    kRamps = 11,
    kPaletteEntries = 12,
    kPackedPalette = 13,
    kChangeBits = 14,
    kBlockMap = 15,
    kChangeForm = 16,
    kBlockCodes = 17,
};

}  // namespace

// The per-stream state block: what a sprite stream swaps in and out. Outside
// the anonymous namespace: RpfSpriteStream, declared in the header, holds one.
struct RpfStreamState {
    // Used by sprite streams; rpfOpen clears it for the main movie.
    RpfOpcodeFn opcodeHook = nullptr;
    RpfReadFn read = nullptr;
    u8* buffer = nullptr;
    u32 capacity = 0;
    bool owned = false;
    void* handle = nullptr;
    // The header of the chunk after the one in the buffer, read together with that chunk; it tells
    // readChunk how much to read next.
    u8 nextHeader[kChunkHeader] = {};
    // False until a chunk has been read in full, and again after a failed read, so that nextRecord
    // does not touch stale bytes.
    bool hasChunk = false;
    u32 chunkBody = 0;     // bytes of records in the buffer
    u32 recordOffset = 0;  // the next record
    // An id of 0 means no surface. Decoding may exchange the two.
    host::SurfaceId current = 0;
    host::SurfaceId previous = 0;
    int widthBlocks = 0;
    int heightBlocks = 0;
    int fields = 1;
    bool hiColour = false;
    int rowBytes = 0;
    int lines = 0;
    // Payloads held by reference for the rest of the chunk.
    bool hasBits = false;
    // Offsets into the read buffer, valid until the next readChunk, which clears both flags.
    u32 bitsAt = 0, bitsLength = 0;
    bool hasMap = false;
    u32 mapAt = 0, mapLength = 0;
};

namespace {

// The payload points into the stream's read buffer, so a record is dead once the next chunk is
// read.
struct Record {
    int opcode = 0;
    int version = 0;
    const u8* payload = nullptr;
    u32 length = 0;
};

// The default show function, which spares showFrame a test for null.
void noShow(host::SurfaceId, int, int, int, int, int, int, int, int) {}

struct PlayerState {
    RpfAllocFn allocate = nullptr;
    RpfFreeFn free = nullptr;
    RpfReadFn read = nullptr;
    host::DisplayDevice* display = nullptr;
    int screenWidth = 640;
    int screenHeight = 480;
    bool hiColourScreen = false;
    bool screenSet = false;
    RpfShowFn show = noShow;
    RpfPaletteFn palette = nullptr;
    // 4 shows the columns as they are; 3 turns three source columns into four.
    int stretch = 4;
    // The main movie.
    bool open = false;
    int x = 0, y = 0;
    u32 trackBit = 1;
    int shown = 0, dropped = 0;
    bool timerRunning = false;
    u32 period = 0, due = 0;
    bool dropRequest = false, droppedLast = false;
    int lastMode = 0;
    u8 colours[256][3] = {};
    // Kept from the latest decoded frame until the show record that uses it.
    RpfDirty lastDirty;
    int shownWidth = 0, sourceColumns = 0;
    RpfStreamState stream;  // the stream being interpreted
};

PlayerState g_player;

// Wraps at 32 bits, after about 71 minutes, so times are compared by their signed difference.
u32 nowUs() { return host::ticks() * 1000u; }

void waitUntil(u32 target) {
    for (;;) {
        // The signed difference is right across the wrap: target 0x10 and now 0xFFFFFFF0 give 32
        // microseconds left.
        const i32 left = static_cast<i32>(target - nowUs());
        if (left <= 0) return;
        // Rounded up to whole milliseconds, so 1500 microseconds left sleep for 2. The loop then
        // checks the clock again.
        host::clock().sleep(static_cast<u32>((i64(left) + 999) / 1000));
    }
}

void waitForDue() {
    if (g_player.timerRunning) waitUntil(g_player.due);
}

// Without a display the ids are just forgotten.
void releaseBuffers(RpfStreamState& s) {
    if (g_player.display) {
        if (s.current) g_player.display->release(s.current);
        if (s.previous) g_player.display->release(s.previous);
    }
    s.current = s.previous = 0;
}

// Memory goes back only when the stream owns it and a free function is set; the fields are cleared
// in either case.
void freeReadBuffer(RpfStreamState& s) {
    if (s.buffer && s.owned && g_player.free) g_player.free(s.buffer);
    s.buffer = nullptr;
    s.capacity = 0;
    s.owned = false;
}

// The read buffer holds at least n bytes (old contents are not kept).
bool reserve(RpfStreamState& s, u32 n) {
    if (s.capacity >= n && s.buffer) return true;
    if (!g_player.allocate) return false;
    // The old buffer goes before the new one is requested, so the two never coexist. If the
    // request fails, the stream is left with no buffer.
    freeReadBuffer(s);
    s.buffer = static_cast<u8*>(g_player.allocate(size_t(n) + kReadSlack));
    if (!s.buffer) return false;
    s.capacity = n + kReadSlack;
    s.owned = true;
    return true;
}

// Reads the chunk the next chunk header announces, with the header of the
// chunk after it.
bool readChunk(RpfStreamState& s) {
    // Cleared before anything can fail: a broken read leaves no chunk, and the held payloads lie
    // in a buffer about to be overwritten.
    s.hasChunk = false;
    s.hasBits = s.hasMap = false;
    const u32 body = loadLe16(s.nextHeader);
    // A body of 1000 bytes means a read of 1004; the last 4 are the following chunk's header,
    // saved below for the next call. The largest body is 65535, so the sum cannot overflow.
    const u32 n = body + kChunkHeader;
    if (!s.read || !reserve(s, n) || !s.read(s.handle, s.buffer, n)) return false;
    std::memcpy(s.nextHeader, s.buffer + body, kChunkHeader);
    s.chunkBody = body;
    s.recordOffset = 0;
    s.hasChunk = true;
    return true;
}

// The header and the first chunk's header (30 bytes).
bool readHeader(RpfStreamState& s) {
    u8 head[kRpfHeaderSize + kChunkHeader];
    if (!s.read || !s.read(s.handle, head, sizeof head)) return false;
    if (!rpfHeaderOk(head, kRpfHeaderSize)) return false;
    std::memcpy(s.nextHeader, head + kRpfHeaderSize, kChunkHeader);
    return true;
}

// The fields an opcode reads: a shorter payload is bad data.
u32 fieldsOf(int opcode, int version) {
    switch (opcode) {
        case kTimer:
            return 6;
        case kSoundSetup:
            return version >= 1 ? 10 : 8;
        case kBuffers:
            return version >= 2 ? 8 : version >= 1 ? 6 : 4;
        case kMapFirst:
        case kChangeForm:
        case kBlockCodes:
            return 14;
        case kShow:
            return version >= 1 ? 6 : 4;
        case kSoundData:
        case kSilence:
        case kMode:
        case kRamps:
            return 6;
        case kPaletteEntries:
            return 4;
        default:
            // The remaining opcodes have no fixed fields; what they carry is bounded by the
            // record's length where it is used.
            return 0;
    }
}

// The next record of the chunk; kRpfBadRecord when it passes the chunk.
int nextRecord(RpfStreamState& s, Record& r) {
    if (!s.hasChunk) return kRpfReadFailed;
    const u32 at = s.recordOffset;
    // The body size is tested first, because the unsigned subtraction would wrap for a body under
    // 4 bytes. In a body of 20 a record may start at 16 at the latest, and is then empty.
    if (s.chunkBody < kRecordHeader || at > s.chunkBody - kRecordHeader) return kRpfBadRecord;
    const u8* h = s.buffer + at;
    r.length = loadLe16(h);
    r.opcode = h[2];
    r.version = h[3];
    if (r.length > s.chunkBody - at - kRecordHeader) return kRpfBadRecord;
    r.payload = h + kRecordHeader;
    // The offset moves on before the record is interpreted, so an opcode that nobody handles is
    // skipped just by asking for the next record.
    s.recordOffset = at + kRecordHeader + r.length;
    if (r.length < fieldsOf(r.opcode, r.version)) return kRpfBadRecord;
    return 0;
}

// The frame buffers (opcode 5): two off-screen surfaces.
int setUpBuffers(RpfStreamState& s, const Record& r) {
    // The old surfaces go first, so any failure below leaves the stream without buffers, and
    // decodeFrame then refuses to run.
    releaseBuffers(s);
    const int width = loadLe16(r.payload);
    const int height = loadLe16(r.payload + 2);
    // Older record versions lack the later fields: one field per frame before version 1, palette
    // colour before version 2.
    const int fields = r.version >= 1 ? loadLe16(r.payload + 4) : 1;
    const bool hi = r.version >= 2 && loadLe16(r.payload + 6) != 0;
    // The geometry is kept in bytes: each value 1..255.
    if (width < 1 || width > 255 || height < 1 || height > 255 || fields < 1 || fields > 255)
        return kRpfBuffersFailed;
    s.widthBlocks = width;
    s.heightBlocks = height;
    s.fields = fields;
    s.hiColour = hi;
    // Blocks are 8 by 8 pixels. A width of 80 gives 640 bytes a row, or 1280 in high colour; a
    // height of 30 with 2 fields gives 480 lines.
    s.rowBytes = width * 8 * (hi ? 2 : 1);
    s.lines = height * 8 * fields;
    if (!g_player.display) return kRpfBuffersFailed;
    host::SurfaceDesc desc;
    desc.caps = host::kSurfaceOffscreen | host::kSurfaceSystemMemory;
    desc.width = width * 8;
    desc.height = s.lines;
    desc.format = hi ? host::kFormatRgb555 : host::kFormatPalette8;
    // If the second surface fails, the first is given back as well, so a stream has both or
    // neither.
    if (!host::succeeded(g_player.display->createSurface(desc, s.current)) ||
        !host::succeeded(g_player.display->createSurface(desc, s.previous))) {
        releaseBuffers(s);
        return kRpfBuffersFailed;
    }
    return 0;
}

// Decodes a frame record (opcodes 6, 16, 17) into the current buffer.
int decodeFrame(RpfStreamState& s, const Record& r, RpfDirty* dirty) {
    if (!s.current || !s.previous) return kRpfBadRecord;
    const u8* p = r.payload;
    // The rectangle lies at bytes 4 to 11, the flags at 12 and the coded data from 14. fieldsOf
    // has already made sure of those 14 bytes.
    const RpfRect rect{loadLe16(p + 4), loadLe16(p + 6), loadLe16(p + 8), loadLe16(p + 10)};
    // With bit 0 set the last frame becomes the reference and the older surface is drawn over;
    // exchanging the ids avoids copying pixels. With it clear, decoding goes on top of the current
    // frame.
    if (loadLe16(p + 12) & 1) std::swap(s.current, s.previous);
    host::LockedSurface cur, prev;
    host::DisplayDevice* display = g_player.display;
    if (!host::succeeded(display->lock(s.current, cur, true))) return kRpfLockFailed;
    if (!host::succeeded(display->lock(s.previous, prev, true))) {
        // The first lock must not outlive the failure of the second.
        display->unlock(s.current);
        return kRpfLockFailed;
    }
    RpfFrameBuffers frame;
    frame.current = cur.pixels;
    frame.previous = prev.pixels;
    // One pitch serves both surfaces, which were created from the same description.
    frame.pitch = cur.pitch;
    frame.widthBlocks = s.widthBlocks;
    frame.heightBlocks = s.heightBlocks;
    frame.fields = s.fields;
    frame.hiColour = s.hiColour;
    const RpfBytes data{p + 14, r.length - 14};
    int result;
    if (r.opcode == kMapFirst) {
        result = rpfDecodeMapFirst(frame, rect, data, dirty);
    } else if (r.opcode == kChangeForm) {
        result = rpfDecodeChangeBits(frame, rect, {s.buffer + s.bitsAt, s.bitsLength},
                                     {s.buffer + s.mapAt, s.mapLength}, data, dirty);
    } else {
        result = rpfDecodeBlockCode(frame, rect, {s.buffer + s.mapAt, s.mapLength}, data, dirty);
    }
    display->unlock(s.previous);
    display->unlock(s.current);
    // Any decoder failure is reported as bad data. The surfaces are unlocked by then, whatever the
    // result.
    return result == 0 ? 0 : kRpfBadRecord;
}

void setEntry(int index, u8 red, u8 green, u8 blue) {
    if (index < 0 || index > 255) return;  // past the palette: not written
    g_player.colours[index][0] = red;
    g_player.colours[index][1] = green;
    g_player.colours[index][2] = blue;
}

// A ramp: rows x columns entries, row by row; a one-row or one-column ramp
// gives 0 for that component (the gradient divides by rows - 1).
void ramp(int first, int rows, int columns, bool greenRows) {
    // Components run from 0 to 63, blue up to 39. Four rows give 0, 21, 42, 63; three columns give
    // 0, 31, 63, which 5/8 turns into 0, 19, 39. The row component goes to green or red, as
    // greenRows says.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int byRow = rows > 1 ? r * 63 / (rows - 1) : 0;
            const int blue = columns > 1 ? (c * 63 / (columns - 1)) * 5 / 8 : 0;
            setEntry(first + r * columns + c, static_cast<u8>(greenRows ? 0 : byRow),
                     static_cast<u8>(greenRows ? byRow : 0), static_cast<u8>(blue));
        }
    }
}

int paletteRecord(const Record& r) {
    const u8* p = r.payload;
    if (r.opcode == kRamps) {
        // Two ramps of first entry, rows and columns, one byte each: the first mixes red with
        // blue, the second green with blue.
        ramp(p[0], p[1], p[2], false);
        ramp(p[3], p[4], p[5], true);
    } else if (r.opcode == kPaletteEntries) {
        const int first = loadLe16(p), count = loadLe16(p + 2);
        // Checked before the loop, as it reads 3 bytes per entry: a count of 2 needs 10 bytes with
        // the two fields.
        if (r.length < 4 + 3u * u32(count)) return kRpfBadRecord;
        for (int i = 0; i < count; ++i)
            setEntry(first + i, p[4 + 3 * i], p[5 + 3 * i], p[6 + 3 * i]);
    } else {
        // Packed: a mask byte per group of 8 entries, 3 bytes per set bit;
        // it stops at the payload's end.
        u32 at = 0;
        for (int group = 0; group < 32 && at < r.length; ++group) {
            // Bit 0 is the group's first entry: mask 0x05 in group 2 sets entries 16 and 18 from
            // the next 6 bytes.
            const u8 mask = p[at++];
            for (int bit = 0; bit < 8; ++bit) {
                if (!(mask & (1 << bit))) continue;
                if (r.length - at < 3) return 0;
                setEntry(group * 8 + bit, p[at], p[at + 1], p[at + 2]);
                at += 3;
            }
        }
    }
    return 0;
}

// The frame timer (opcode 2).
void frameTimer(const Record& r) {
    const u64 rate = loadLe32(r.payload), sub = loadLe16(r.payload + 4);
    // Computed in 64 bits, since the product can pass 32. For example, 8333 by 8 gives 66664 + 4 =
    // 66668 microseconds. The cap keeps the period positive as a signed number, as the time
    // comparisons need.
    const u32 period = static_cast<u32>(std::min<u64>(rate * sub + sub / 2, 0x7FFFFFFF));
    // A repeated record with the same period leaves the running deadline alone, so it does not
    // disturb the pace.
    if (g_player.timerRunning && g_player.period == period) return;
    // A frame still due under the old period gets its time before the new period begins.
    waitForDue();
    g_player.timerRunning = true;
    g_player.period = period;
    g_player.due = nowUs() + period;
}

// The synchronisation (opcode 4): pacing, then the sound's start.
void synchronise() {
    if (g_player.timerRunning) {
        const u32 p = g_player.period;
        // Waits until a quarter period after the due time. With a period of 40000 that is 10000
        // past it, and being more than 20000 later still asks for a drop.
        const u32 target = g_player.due + (p + 3) / 4;
        waitUntil(target);
        const i32 late = static_cast<i32>(nowUs() - target);
        // Advances from the old deadline, not from the present time, so small delays do not add
        // up.
        g_player.due += p;
        // droppedLast is read here before it is cleared below, which keeps two frames in a row
        // from being dropped.
        g_player.dropRequest = late > static_cast<i32>(p / 2) && !g_player.droppedLast;
    } else {
        g_player.dropRequest = false;
    }
    g_player.droppedLast = false;  // cleared at every synchronisation
    // When the sound start asks for it, the deadline is set anew from the present time, so that
    // pictures and sound begin together. OneAndAQuarter with a period of 40000 makes it 50000 from
    // now.
    const RpfTimerRestart restart = rpfSoundStart();
    if (g_player.timerRunning && restart != RpfTimerRestart::None) {
        const u32 p = g_player.period;
        g_player.due = nowUs() + p + (restart == RpfTimerRestart::OneAndAQuarter ? p / 4 : 0);
    }
}

// The show record (opcode 7) of the main movie.
void showFrame(const Record& r) {
    RpfStreamState& s = g_player.stream;
    // Counts the frames that are dropped or not drawn as well.
    ++g_player.shown;
    const int first = loadLe16(r.payload), count = loadLe16(r.payload + 2);
    // The palette is sent before the early returns, so colour changes get through even when the
    // picture does not.
    if (!s.hiColour && g_player.palette) g_player.palette(&g_player.colours[0][0], first, count);
    if (s.hasBits) return;  // counted, not drawn
    // A frame that changes the palette is not dropped. The picture has been decoded by now, so
    // dropping spares just the show call and later frames still have their reference.
    if (g_player.dropRequest && count == 0) {
        g_player.droppedLast = true;
        ++g_player.dropped;
        return;
    }
    const int stretch = g_player.stretch;
    // A row of 640 bytes with stretch 4 gives ((640 - 12) & ~15) + 12 = 636 shown from 636 source
    // columns. With stretch 3 the base is 853, and 844 are shown from 633.
    const int base = s.rowBytes * 4 / stretch;
    const int shown = base >= 12 ? ((base - 12) & ~15) + 12 : base;
    g_player.shownWidth = shown;
    g_player.sourceColumns = shown / 4 * stretch;
    int x = g_player.x;
    // A negative position centres the picture. In high colour the shown width is in bytes, so it
    // is halved to pixels here and x is doubled back to bytes below.
    if (x < 0) x = (g_player.screenWidth - (s.hiColour ? shown / 2 : shown)) / 2;
    if (s.hiColour) x *= 2;
    // Rounds down to a multiple of 4 bytes: a centred x of 2 becomes 0.
    x &= ~3;
    int y = g_player.y;
    if (y < 0) y = (g_player.screenHeight - s.lines) / 2;
    RpfDirty d = g_player.lastDirty;
    // Stretched columns no longer match the dirty rectangle's, so the full width is shown. The
    // change is made to a copy, and lastDirty stays as decoded.
    if (stretch == 3) {
        d.x = 0;
        d.width = shown;
    }
    g_player.show(s.current, s.rowBytes, s.lines, d.x, d.y, d.width, d.height, x, y);
}

// Interprets the main movie's records up to a show record.
int stepMain() {
    // Returns 0 after a show record; any other result stops the movie or ends it. Errors are
    // passed up, and rpfStep does the closing.
    RpfStreamState& s = g_player.stream;
    for (;;) {
        Record r;
        if (const int e = nextRecord(s, r)) return e;
        switch (r.opcode) {
            case kEndMovie:
                return kRpfEnd;
            case kEndChunk:
                // Reading goes on at the start of the new chunk, within the same step.
                if (!readChunk(s)) return kRpfReadFailed;
                break;
            case kTimer:
                frameTimer(r);
                break;
            case kSoundSetup: {
                // Without a sound device the setup is skipped and the movie plays silently.
                if (!rpfSoundDevice()) break;
                waitForDue();
                u32 flags = loadLe16(r.payload + 2);
                if (r.version == 0) flags &= ~kRpfSoundCompressed;  // never compressed
                // The minimum is a 32-bit field from version 1 and a 16-bit one before.
                const u32 minimum =
                    r.version >= 1 ? loadLe32(r.payload + 6) : loadLe16(r.payload + 6);
                if (rpfSoundInit(flags, loadLe16(r.payload + 4), minimum) != 0)
                    return kRpfSoundFailed;
                break;
            }
            case kSync:
                synchronise();
                break;
            case kBuffers: {
                if (setUpBuffers(s, r) != 0) return kRpfBuffersFailed;
                if (s.hiColour && !g_player.hiColourScreen) return kRpfDoesNotFit;
                // A row of 640 bytes stretched by 3 comes to 853, rounded down to 848, too wide
                // for a 640 screen. A negative position counts as 0 here because it means centred.
                int fit = (s.rowBytes * 4 / g_player.stretch) & ~15;
                if (s.hiColour) fit /= 2;
                if (fit + std::max(g_player.x, 0) > g_player.screenWidth ||
                    s.lines + std::max(g_player.y, 0) > g_player.screenHeight)
                    return kRpfDoesNotFit;
                break;
            }
            case kMapFirst:
            case kChangeForm:
            case kBlockCodes: {
                if (r.opcode == kBlockCodes && r.version < 3) return kRpfBadRecord;
                // Change forms and block codes need a block map, and change forms also need change
                // bits. Both must come earlier in the same chunk, since readChunk clears the
                // flags.
                if ((r.opcode != kMapFirst && !s.hasMap) || (r.opcode == kChangeForm && !s.hasBits))
                    return kRpfBadRecord;
                if (const int e = decodeFrame(s, r, &g_player.lastDirty)) return e;
                break;
            }
            case kShow:
                showFrame(r);
                // One step therefore yields one show record, with its decoding, sound and waiting
                // done on the way.
                return 0;
            case kSoundData:
            case kSilence:
                // The record carries a mask of tracks, and those without the chosen bit are passed
                // over. Silence goes to the sound side as a null pointer with a length.
                if (loadLe16(r.payload + 2) & g_player.trackBit) {
                    if (r.opcode == kSoundData)
                        rpfSoundData(r.payload + 6, r.length - 6, loadLe16(r.payload + 4));
                    else
                        rpfSoundData(nullptr, 0, loadLe16(r.payload + 4));
                }
                break;
            case kMode:
                // Once rpfSetScreen has been called the movie's mode is not examined. Otherwise it
                // must equal lastMode.
                if (!g_player.screenSet) {
                    const int mode = loadLe16(r.payload + 4);
                    if (mode != g_player.lastMode) return kRpfModeRefused;
                }
                break;
            case kRamps:
            case kPaletteEntries:
            case kPackedPalette:
                if (const int e = paletteRecord(r)) return e;
                break;
            case kChangeBits:
                s.hasBits = true;
                // Kept as an offset, to be turned back into bytes by decodeFrame; likewise for the
                // map.
                s.bitsAt = static_cast<u32>(r.payload - s.buffer);
                s.bitsLength = r.length;
                break;
            case kBlockMap:
                s.hasMap = true;
                s.mapAt = static_cast<u32>(r.payload - s.buffer);
                s.mapLength = r.length;
                break;
            default:
                break;  // skipped by its length
        }
    }
}

}  // namespace

struct RpfSpriteStream {
    RpfStreamState state;
};

// The signature, the header's own size at 20, the version at 22 and its check value at 24 must all
// match. Null or too few bytes give false before anything is read.
bool rpfHeaderOk(const u8* h, size_t size) {
    return h && size >= size_t(kRpfHeaderSize) &&
           std::memcmp(h, kSignature, sizeof kSignature) == 0 &&
           loadLe16(h + 20) == kRpfHeaderSize && loadLe16(h + 22) == kRpfVersion &&
           loadLe16(h + 24) == kVersionCheck;
}

// Set both before a stream is opened and leave them while one holds memory, since a buffer is
// freed with whatever function is set at that time.
void rpfSetMemoryFuncs(RpfAllocFn allocate, RpfFreeFn free) {
    g_player.allocate = allocate;
    g_player.free = free;
}

// rpfOpen copies this into the stream, so a change affects the next movie opened. Sprite streams
// bring their own.
void rpfSetReadFunc(RpfReadFn read) { g_player.read = read; }

void rpfSetSoundObject(host::SoundDevice* device) { rpfSoundSetDevice(device); }

void rpfSetVolume(i32 hundredthsDb) { rpfSoundSetVolume(hundredthsDb); }

void rpfSetShowFunc(RpfShowFn show) { g_player.show = show ? show : noShow; }

void rpfSetPaletteFunc(RpfPaletteFn palette) { g_player.palette = palette; }

void rpfSetSurface(host::DisplayDevice* display) {
    // Frame buffers made by another display object are not this one's.
    if (display != g_player.display) g_player.stream.current = g_player.stream.previous = 0;
    g_player.display = display;
}

void rpfSetScreen(int width, int height, int, int, void*, int, int, void*, int hiColour) {
    // The unnamed parameters are ignored: the size and the colour depth are what the fit checks
    // and centring use.
    g_player.screenWidth = width;
    g_player.screenHeight = height;
    g_player.hiColourScreen = hiColour != 0;
    g_player.screenSet = true;
}

// Everything but 3 becomes 4, so the divisions by the stretch cannot meet zero.
void rpfSetStretch(int mode) { g_player.stretch = mode == 3 ? 3 : 4; }

void rpfGetFrameStats(int* shown, int* dropped) {
    if (shown) *shown = g_player.shown;
    if (dropped) *dropped = g_player.dropped;
}

int rpfOpen(void* handle, int x, int y, int track) {
    if (!g_player.display) return kRpfNoDisplay;
    // A movie still open is closed first, which waits out its last frame and releases its sound.
    rpfClose();
    RpfStreamState& s = g_player.stream;
    g_player.x = x;
    g_player.y = y;
    // A track outside 0 to 15 gives an empty mask, which matches no sound record.
    g_player.trackBit = track >= 0 && track < 16 ? 1u << track : 0;
    s.read = g_player.read;
    s.handle = handle;
    s.opcodeHook = nullptr;
    if (!readHeader(s)) return kRpfBadRecord;
    if (!readChunk(s)) return kRpfReadFailed;
    // Set after the header and the first chunk have been read, so a failed open leaves rpfStep
    // answering kRpfNotOpen.
    g_player.open = true;
    g_player.shown = g_player.dropped = 0;
    g_player.dropRequest = g_player.droppedLast = false;
    return 0;
}

int rpfStep() {
    if (!g_player.open) return kRpfNotOpen;
    const int result = stepMain();
    // Errors close the movie, while kRpfEnd leaves it open for the caller to close.
    if (result != 0 && result != kRpfEnd) rpfClose();
    return result;
}

void rpfClose() {
    if (!g_player.open) return;
    // The last frame keeps its time on screen before the movie ends. The read buffer and the
    // surfaces stay for the next movie; rpfShutdown releases them.
    waitForDue();
    g_player.timerRunning = false;
    rpfSoundRelease();
    g_player.open = false;
}

void rpfShutdown() {
    rpfClose();
    freeReadBuffer(g_player.stream);
    releaseBuffers(g_player.stream);
    // The chunk went with the read buffer, so nextRecord must not look at it.
    g_player.stream.hasChunk = false;
}

RpfSpriteStream* rpfSpriteOpen(RpfReadFn read, void* handle, RpfOpcodeFn hook) {
    if (!g_player.display || !g_player.allocate) return nullptr;
    void* memory = g_player.allocate(sizeof(RpfSpriteStream));
    if (!memory) return nullptr;
    std::memset(memory, 0, sizeof(RpfSpriteStream));
    // Built in place because the memory comes from the caller's allocator; the constructor also
    // sets defaults that zeroed memory lacks, such as one field. rpfSpriteClose is the
    // counterpart.
    RpfSpriteStream* sprite = new (memory) RpfSpriteStream();
    RpfStreamState& s = sprite->state;
    s.read = read;
    s.handle = handle;
    s.opcodeHook = hook;
    if (!readHeader(s)) {
        rpfSpriteClose(sprite);
        return nullptr;
    }
    readChunk(s);  // a failure shows as -2 at the first step
    return sprite;
}

namespace {

// A sprite stream's state becomes the player's for one step, and goes back
// after it; the main movie's state waits in the stream record meanwhile
// (the two are exchanged), so the main movie finds it as it was.
void rpfLoadState(RpfSpriteStream* sprite) { std::swap(g_player.stream, sprite->state); }
// The same exchange a second time restores both states, so each load must be paired with one save.
void rpfSaveState(RpfSpriteStream* sprite) { std::swap(g_player.stream, sprite->state); }

}  // namespace

int rpfSpriteStep(RpfSpriteStream* sprite, host::SurfaceId* surface, int* rowBytes, int* height) {
    if (!sprite) return kRpfNotOpen;
    // From here to rpfSaveState the main movie's state is parked in the sprite, so the loop leaves
    // by break or by flag; a return in between would leave the two exchanged.
    rpfLoadState(sprite);
    RpfStreamState& s = g_player.stream;
    int result = 0;
    for (bool done = false; !done;) {
        Record r;
        if ((result = nextRecord(s, r)) != 0) break;
        switch (r.opcode) {
            case kEndMovie:
                result = kRpfEnd;
                done = true;
                break;
            case kEndChunk:
                if (!readChunk(s)) {
                    result = kRpfReadFailed;
                    done = true;
                }
                break;
            case kBlockMap:
                s.hasMap = true;
                s.mapAt = static_cast<u32>(r.payload - s.buffer);
                s.mapLength = r.length;
                break;
            case kBuffers: {
                const bool hi = r.version >= 2 && loadLe16(r.payload + 6) != 0;
                const int fields = r.version >= 1 ? loadLe16(r.payload + 4) : 1;
                // Sprites are limited to palette colour and one field, tested before any surface
                // is made.
                if (hi || fields != 1 || setUpBuffers(s, r) != 0) {
                    result = kRpfBuffersFailed;
                    done = true;
                }
                break;
            }
            case kBlockCodes: {
                if (r.version < 3 || !s.hasMap) {
                    result = kRpfBadRecord;
                    done = true;
                    break;
                }
                if (s.hiColour) {
                    result = kRpfBadRecord;
                    done = true;
                    break;
                }
                RpfDirty dirty;
                // The dirty rectangle is not passed on; the caller gets the whole surface.
                if ((result = decodeFrame(s, r, &dirty)) != 0) done = true;
                break;
            }
            case kShow:
                if (r.version >= 1 && loadLe16(r.payload + 4) != 0) {
                    result = kRpfBadRecord;
                } else {
                    // The surface still belongs to the stream. A later step may draw over it or
                    // replace it, and closing the sprite releases it.
                    if (surface) *surface = s.current;
                    if (rowBytes) *rowBytes = s.rowBytes;
                    if (height) *height = s.lines;
                    result = 0;
                }
                done = true;
                break;
            default:
                if (s.opcodeHook) {
                    // A hook result other than 0 ends the step and is returned as it is. The
                    // record has already been passed, so the next step continues after it.
                    result = s.opcodeHook(r.opcode, r.version, r.payload, r.length);
                    if (result != 0) done = true;
                }
                break;
        }
    }
    rpfSaveState(sprite);
    return result;
}

void rpfSpriteClose(RpfSpriteStream* sprite) {
    if (!sprite) return;
    // Memory and surfaces go back before the object that holds them. The destructor is called by
    // hand because the object was constructed in place.
    freeReadBuffer(sprite->state);
    releaseBuffers(sprite->state);
    sprite->~RpfSpriteStream();
    if (g_player.free) g_player.free(sprite);
}

RpfView rpfView() {
    // Values are copied as they stand now, but the palette is a pointer to the live table of 256
    // entries of 3 bytes and changes with later records.
    const RpfStreamState& s = g_player.stream;
    RpfView v;
    v.open = g_player.open;
    v.timerRunning = g_player.timerRunning;
    v.period = g_player.period;
    v.due = g_player.due;
    v.dropRequest = g_player.dropRequest;
    v.droppedLast = g_player.droppedLast;
    v.shown = g_player.shown;
    v.dropped = g_player.dropped;
    v.current = s.current;
    v.previous = s.previous;
    v.widthBlocks = s.widthBlocks;
    v.heightBlocks = s.heightBlocks;
    v.fields = s.fields;
    v.hiColour = s.hiColour;
    v.rowBytes = s.rowBytes;
    v.lines = s.lines;
    v.recordOffset = s.recordOffset;
    v.shownWidth = g_player.shownWidth;
    v.sourceColumns = g_player.sourceColumns;
    v.palette = &g_player.colours[0][0];
    return v;
}

void rpfReset() {
    // The frame buffers die with their display; only memory is given back.
    rpfClose();
    // Comes before the state is cleared, because the free function is part of that state.
    freeReadBuffer(g_player.stream);
    rpfSoundReset();
    g_player = PlayerState{};
}
