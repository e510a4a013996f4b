/*
 * Decodes FLC animations frame by frame into an 8-bit image that each player owns. flicLoad checks
 * the header and puts the read position at the first frame; flicPreload may then move the data
 * into memory, after which readBytes, bytesLeft and seekTo work on that copy instead of the file.
 * flicNextFrame asks framesDue how many frames to make, and nextFrame reads each body into the
 * chunk buffer shared through g_flic, decodes it into the scratch image and swaps that in only on
 * success. Because of the shared buffer, frames must be decoded one at a time.
 */
#include "media/flic.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/clock.h"
#include "krx/core/alloc.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "shell/paths.h"

namespace {

constexpr int kHeaderSize = 128;
constexpr int kFrameHeaderSize = 16;
constexpr int kChunkHeaderSize = 6;
constexpr u32 kStartChunkBuffer = 32768;
constexpr int kMaxFramesAtOnce = 4;
constexpr int kMaxSide = 4096;
// That is 4194304 pixels: 2048 x 2048 just passes, while 4096 x 4096 keeps to kMaxSide and is
// still refused.
constexpr u32 kMaxPixels = 4u << 20;

// FLC sub-chunk types.
constexpr u16 kColour256 = 4;
constexpr u16 kDelta = 7;
constexpr u16 kColour64 = 11;
constexpr u16 kBlack = 13;
constexpr u16 kByteRun = 15;
constexpr u16 kCopy = 16;

struct FlicState {
    u8* chunk = nullptr;  // shared by every player
    u32 chunkSize = 0;
    bool frozen = false;
    bool firstFrameOnly = false;
};

FlicState g_flic;

// Also serves a player that flicLoad gives up on halfway: the fields start as null, so each test
// frees just what was obtained. The object was made by placement new, hence the explicit
// destructor call before its memory goes back.
void freePlayer(FlicPlayer* p) {
    if (p->file) db_fclose(p->file);
    if (p->preload) TRACKED_FREE(p->preload);
    if (p->image.pixels) TRACKED_FREE(p->image.pixels);
    if (p->scratch) TRACKED_FREE(p->scratch);
    p->~FlicPlayer();
    TRACKED_FREE(p);
}

// The shared chunk buffer, grown to `bytes`.
bool reserveChunk(u32 bytes) {
    // The buffer does not shrink here: one grown for a big frame is kept for smaller ones. Growing
    // may move the block, so callers must read g_flic.chunk after this call.
    if (g_flic.chunk && g_flic.chunkSize >= bytes) return true;
    const u32 size = std::max(bytes, kStartChunkBuffer);
    void* grown = g_flic.chunk ? TRACKED_REALLOC(g_flic.chunk, size) : TRACKED_MALLOC(size);
    if (!grown) {
        debug_printf("realloc failed, flicRead()\n");
        return false;
    }
    g_flic.chunk = static_cast<u8*>(grown);
    g_flic.chunkSize = size;
    return true;
}

// Bytes of the animation left after the read position.
u32 bytesLeft(const FlicPlayer* p) {
    if (p->file) {
        const long at = db_ftell(p->file);
        return at >= 0 && u32(at) <= p->fileLength ? p->fileLength - u32(at) : 0;
    }
    return p->preload && p->readOffset <= p->preloadSize ? p->preloadSize - p->readOffset : 0;
}

// Reads `bytes` from the file or the preload; -4 on a short read.
int readBytes(FlicPlayer* p, u8* out, u32 bytes) {
    if (p->file) {
        const size_t got = db_fread(out, 1, bytes, p->file);
        if (got != bytes) {
            debug_printf("File read error, flicRead(), expected %d, got %d\n",
                         static_cast<int>(bytes), static_cast<int>(got));
            return kFlicReadError;
        }
        return kFlicOk;
    }
    if (p->preload) {
        // Compares with what remains instead of adding to the offset, a sum that could wrap in 32
        // bits. A refused read leaves readOffset where it was.
        if (p->readOffset > p->preloadSize || p->preloadSize - p->readOffset < bytes) {
            debug_printf("File read error, flicRead()\n");
            return kFlicReadError;
        }
        std::memcpy(out, p->preload + p->readOffset, bytes);
        p->readOffset += bytes;
        return kFlicOk;
    }
    debug_printf("No file in flicRead()\n");
    return kFlicReadError;
}

// Takes an offset from the start of the file in both cases. The preload begins at the first frame,
// so with firstFrameOffset 128 a seek to 500 gives readOffset 372; anything before the first frame
// becomes 0.
void seekTo(FlicPlayer* p, u32 offset) {
    if (p->file) {
        db_fseek(p->file, static_cast<long>(offset), 0);
    } else if (p->preload) {
        p->readOffset = offset >= p->firstFrameOffset ? offset - p->firstFrameOffset : 0;
    }
}

// Frames due now: at most 4; the last frame time becomes now (the rest of
// the interval is dropped).
int framesDue(FlicPlayer* p) {
    const u32 now = host::ticks();
    // Unsigned subtraction keeps the interval right when the tick counter wraps.
    const u32 since = now - p->lastFrameTime;
    if (static_cast<i32>(since) < static_cast<i32>(p->frameDelay)) return 0;
    // With a delay of 70, 200 elapsed ticks give 2 frames and the odd 60 are lost; 500 would give
    // 7 and are cut to 4. The division needs a frameDelay of at least 1, which flicLoad sees to.
    const u32 frames = std::min<u32>(since / p->frameDelay, kMaxFramesAtOnce);
    p->lastFrameTime = now;
    return static_cast<int>(frames);
}

// ---- Sub-chunk decoders: each checks every read and write; false for a
// damaged chunk. `img` is the frame being made. ----

struct Target {
    u8* pixels;
    int width;
    int height;
    u8 (*palette)[3];
};

// The index runs on from packet to packet: one that skips 10 and carries 5 colours sets entries 10
// to 14, and the next packet's skip counts from 15.
bool decodeColour(ByteReader& r, Target& t, bool sixBit) {
    const u16 packets = r.le16();
    int index = 0;
    for (u16 k = 0; k < packets; ++k) {
        const int skip = r.u8v();
        const int count = r.u8v();  // 0 copies nothing
        if (!r.ok() || index + skip + count > 256) return false;
        index += skip;
        for (int i = 0; i < count; ++i, ++index) {
            for (int c = 0; c < 3; ++c) {
                const u8 v = r.u8v();
                t.palette[index][c] = sixBit ? v : static_cast<u8>(v >> 2);
            }
        }
        if (!r.ok()) return false;
    }
    return r.ok();
}

// Word-oriented delta: a line count, then per line opcode words (a
// negative line skip, a last byte, or the packet count), then packets of
// a column skip and a signed count (positive: literal words; negative: one
// word repeated).
bool decodeDelta(ByteReader& r, Target& t) {
    const int lines = r.le16();
    int y = 0;
    for (int line = 0; line < lines; ++line) {
        int packets = -1;
        // Several opcode words may come before a line's packets. Only a word with both top bits
        // clear gives a packet count, 0 to 16383, and so ends the loop.
        while (packets < 0) {
            const u16 op = r.le16();
            if (!r.ok()) return false;
            switch (op & 0xC000) {
                case 0xC000:  // skip lines
                    // The word is a negative 16-bit number: 0xFFFE skips 0x10000 - 0xFFFE = 2
                    // lines.
                    y += 0x10000 - op;
                    break;
                case 0x8000:  // the line's last byte
                    if (y >= t.height) return false;
                    t.pixels[size_t(y) * size_t(t.width) + size_t(t.width - 1)] =
                        static_cast<u8>(op);
                    break;
                case 0x0000:
                    packets = op;
                    break;
                default:  // 0x4000: undefined
                    return false;
            }
        }
        if (y >= t.height) return false;
        u8* row = t.pixels + size_t(y) * size_t(t.width);
        int x = 0;
        for (int k = 0; k < packets; ++k) {
            x += r.u8v();
            // Counts words of two pixels: 5 takes 10 literal bytes, while 0xFD reads as -3 and
            // writes one pair of bytes three times.
            const int count = static_cast<i8>(r.u8v());
            if (!r.ok()) return false;
            const int words = count < 0 ? -count : count;
            if (x + 2 * words > t.width) return false;
            if (count >= 0) {
                const u8* literal = r.take(size_t(2 * words));
                if (!literal) return false;
                std::memcpy(row + x, literal, size_t(2 * words));
                x += 2 * words;
            } else {
                const u8 a = r.u8v(), b = r.u8v();
                for (int i = 0; i < words; ++i) {
                    row[x++] = a;
                    row[x++] = b;
                }
            }
            if (!r.ok()) return false;
        }
        ++y;
    }
    return r.ok();
}

// Byte runs: per line a packet count byte (ignored), then runs until the
// line is full: 0..127 repeats the next byte, 128..255 copies 256 - count
// bytes.
bool decodeByteRun(ByteReader& r, Target& t) {
    for (int y = 0; y < t.height; ++y) {
        u8* row = t.pixels + size_t(y) * size_t(t.width);
        r.u8v();
        int x = 0;
        while (x < t.width) {
            const int count = r.u8v();
            if (!r.ok()) return false;
            // A count of 0 fills nothing but still uses up two bytes, so a line made of such runs
            // ends when the data does.
            if (count < 128) {
                const u8 v = r.u8v();
                if (!r.ok() || x + count > t.width) return false;
                std::memset(row + x, v, static_cast<size_t>(count));
                x += count;
            } else {
                // A count of 250 copies 256 - 250 = 6 bytes.
                const int n = 256 - count;
                const u8* literal = x + n <= t.width ? r.take(size_t(n)) : nullptr;
                if (!literal) return false;
                std::memcpy(row + x, literal, size_t(n));
                x += n;
            }
        }
    }
    return r.ok();
}

bool decodeChunk(u16 type, ByteReader& r, Target& t) {
    const size_t pixels = size_t(t.width) * size_t(t.height);
    switch (type) {
        case kColour256:
            return decodeColour(r, t, false);
        case kColour64:
            return decodeColour(r, t, true);
        case kDelta:
            return decodeDelta(r, t);
        case kByteRun:
            return decodeByteRun(r, t);
        case kBlack:
            std::memset(t.pixels, 0, pixels);
            return true;
        case kCopy:
            return r.bytes(t.pixels, pixels);  // at least width x height bytes
        default:
            return true;  // skipped by its size
    }
}

// Decodes one frame body (count sub-chunks) into the scratch image and the
// palette copy; false when the frame is damaged.
bool decodeFrame(FlicPlayer* p, const u8* body, u32 size, int count, u8 (*palette)[3]) {
    Target t{p->scratch, p->image.width, p->image.height, palette};
    u32 at = 0;
    for (int k = 0; k < count; ++k) {
        // Each chunk is checked against what is left, so `at` cannot pass `size` and the
        // subtraction cannot wrap. An empty body that announces chunks fails here, before `body`
        // is read.
        if (size - at < u32(kChunkHeaderSize)) return false;
        const u32 chunkSize = loadLe32(body + at);
        const u16 type = loadLe16(body + at + 4);
        // The stored size includes the chunk's own 6 bytes. A smaller one would wrap the length
        // passed to the reader below, and 0 would keep `at` from moving.
        if (chunkSize < u32(kChunkHeaderSize) || chunkSize > size - at) return false;
        ByteReader r(body + at + kChunkHeaderSize, chunkSize - kChunkHeaderSize);
        if (!decodeChunk(type, r, t)) return false;
        at += chunkSize;
    }
    return true;
}

// Reads and decodes the next frame; 0 or -4.
int nextFrame(FlicPlayer* p) {
    u8 header[kFrameHeaderSize];
    if (readBytes(p, header, kFrameHeaderSize) != kFlicOk) {
        debug_printf("Header read error, flicNextFrame()\n");
        return kFlicReadError;
    }
    const u32 size = loadLe32(header);
    const int chunks = loadLe16(header + 6);
    // The stored size includes the 16 header bytes, so 100 means 84 more to read. Testing it
    // against bytesLeft first keeps a false size from growing the shared buffer.
    if (size < u32(kFrameHeaderSize) || size - kFrameHeaderSize > bytesLeft(p)) {
        debug_printf("Data read error, flicNextFrame()\n");
        return kFlicReadError;
    }
    const u32 body = size - kFrameHeaderSize;
    // The body is always read, so the next frame starts where it should.
    if (body > 0) {
        if (!reserveChunk(body)) return -1;
        if (readBytes(p, g_flic.chunk, body) != kFlicOk) {
            debug_printf("Data read error, flicNextFrame()\n");
            return kFlicReadError;
        }
    }
    // A frame without chunks repeats the picture: it leaves image and palette alone but still
    // counts as a frame.
    if (chunks > 0) {
        const size_t pixels = size_t(p->image.width) * size_t(p->image.height);
        // Delta chunks write only the pixels that change, so scratch must start as a full copy of
        // the current image.
        std::memcpy(p->scratch, p->image.pixels, pixels);
        u8 palette[256][3];
        std::memcpy(palette, p->palette, sizeof palette);
        if (!decodeFrame(p, g_flic.chunk, body, chunks, palette)) {
            debug_printf("Damaged frame %d, flicNextFrame()\n", p->currentFrame);
            return kFlicReadError;
        }
        // Image and palette change only here, after the whole frame has decoded. The swap
        // alternates two buffers, so a caller must read image.pixels again after each frame.
        std::swap(p->image.pixels, p->scratch);
        std::memcpy(p->palette, palette, sizeof palette);
    }
    ++p->currentFrame;
    return kFlicOk;
}

}  // namespace

int flicInit() {
    if (!reserveChunk(kStartChunkBuffer)) return -1;
    return 0;
}

void flicExit() {
    if (g_flic.chunk) TRACKED_FREE(g_flic.chunk);
    g_flic.chunk = nullptr;
    g_flic.chunkSize = 0;
}

FlicPlayer* flicLoad(const char* name) {
    void* memory = TRACKED_CALLOC(1, sizeof(FlicPlayer));
    if (!memory) {
        debug_printf("malloc failed, flicLoad()\n");
        return nullptr;
    }
    FlicPlayer* p = new (memory) FlicPlayer();
    const char* path = gameResolvePath(name);
    p->file = path ? db_fopen(path, "rb") : nullptr;
    if (!p->file) {
        debug_printf("db_fopen() failed, flicLoad(%s)\n", path ? path : "");
        freePlayer(p);
        return nullptr;
    }
    u8 header[kHeaderSize];
    if (db_fread(header, 1, kHeaderSize, p->file) != size_t(kHeaderSize)) {
        debug_printf("Header read failed, flicLoad()\n");
        freePlayer(p);
        return nullptr;
    }
    const long length = db_filelength(p->file);
    p->fileLength = length > 0 ? static_cast<u32>(length) : 0;
    p->frameCount = loadLe16(header + 6);
    const int width = loadLe16(header + 8);
    const int height = loadLe16(header + 10);
    p->frameDelay = std::max<u32>(loadLe32(header + 16), 1);  // a delay of 0 counts as 1
    p->firstFrameOffset = loadLe32(header + 80);
    p->secondFrameOffset = loadLe32(header + 84);
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        u32(width) * u32(height) > kMaxPixels) {
        debug_printf("flicLoad: image %dx%d refused\n", width, height);
        freePlayer(p);
        return nullptr;
    }
    // flicPreload subtracts these two as unsigned numbers and relies on this order.
    if (p->firstFrameOffset > p->fileLength) {
        debug_printf("flicLoad: first frame at %u, past the end (%u)\n", p->firstFrameOffset,
                     p->fileLength);
        freePlayer(p);
        return nullptr;
    }
    const size_t pixels = size_t(width) * size_t(height);
    p->image.pixels = static_cast<u8*>(TRACKED_CALLOC(1, pixels));
    p->scratch = static_cast<u8*>(TRACKED_CALLOC(1, pixels));
    if (!p->image.pixels || !p->scratch) {
        debug_printf("malloc 2 failed, flicLoad()\n");
        freePlayer(p);
        return nullptr;
    }
    p->image.width = width;
    p->image.height = height;
    p->image.rowLength = width;
    // Puts the last frame one tick more than the delay into the past, so the first flicNextFrame
    // finds the interval already over.
    p->lastFrameTime = host::ticks() - p->frameDelay - 1;
    p->currentFrame = 0;
    seekTo(p, p->firstFrameOffset);
    p->flags = kFlicLoop;
    return p;
}

int flicPreload(FlicPlayer* p) {
    if (!p || !p->file) return -1;
    // Reading goes on where the file stood.
    const long at = db_ftell(p->file);
    seekTo(p, p->firstFrameOffset);
    if (p->preload) TRACKED_FREE(p->preload);
    p->preload = nullptr;
    const u32 size = p->fileLength - p->firstFrameOffset;
    u8* data = static_cast<u8*>(TRACKED_MALLOC(std::max<u32>(size, 1)));
    if (db_fread(data, 1, size, p->file) != size) {
        debug_printf("File read error, flicPreload()\n");
        TRACKED_FREE(data);
        seekTo(p, at > 0 ? static_cast<u32>(at) : p->firstFrameOffset);
        return -1;
    }
    db_fclose(p->file);
    p->file = nullptr;
    p->preload = data;
    p->preloadSize = size;
    p->readOffset = 0;
    // The file pointer is null by now, so seekTo turns the old file position into an offset into
    // the preload.
    if (at > 0) seekTo(p, static_cast<u32>(at));
    return 0;
}

int flicPreloadSmall(FlicPlayer* p, int limit) {
    if (!p) return -1;
    // A negative limit counts as 0. A length returned here is above 0, which tells it apart from
    // flicPreload's 0 and -1.
    if (p->fileLength > static_cast<u32>(std::max(limit, 0)))
        return static_cast<int>(p->fileLength);
    return flicPreload(p);
}

int flicNextFrame(FlicPlayer* p, u8* destination, int destinationRowLength) {
    if (!p) return kFlicNoPlayer;
    // Asked even while frozen or held, because it moves lastFrameTime on: after a freeze, play
    // resumes without a burst of late frames.
    int due = framesDue(p);
    // Tested before the frozen switch and without regard to the delay, so even a frozen player
    // gets its first frame.
    if (g_flic.firstFrameOnly) {
        if (p->currentFrame > 0) return kFlicHeld;
        due = 1;
    } else if (g_flic.frozen) {
        return kFlicHeld;
    }
    if (due == 0) return kFlicNotDue;
    for (int i = 0; i < due; ++i) {
        // Tested before reading, so the last frame stays up for its own delay before the end is
        // reported.
        if (p->currentFrame == p->frameCount) {
            // The callback runs before the loop flag is read, so it may set or clear that flag to
            // decide what follows. It must not close the player, which is used again right after.
            if (p->endCallback) p->endCallback();
            if (!(p->flags & kFlicLoop)) return kFlicEnded;
            p->currentFrame = 0;
            seekTo(p, p->firstFrameOffset);
        }
        if (const int r = nextFrame(p); r != kFlicOk) return r;
    }
    if (destination) {
        for (int y = 0; y < p->image.height; ++y)
            std::memcpy(destination + size_t(y) * size_t(destinationRowLength),
                        p->image.pixels + size_t(y) * size_t(p->image.rowLength),
                        size_t(p->image.width));
    }
    return kFlicOk;
}

const FlicImage* flicGetImage(FlicPlayer* p) { return p ? &p->image : nullptr; }

int flicClose(FlicPlayer* p) {
    if (!p) return kFlicNoPlayer;
    freePlayer(p);
    return 0;
}

void flicSetFlags(FlicPlayer* p, u32 bits) {
    if (p) p->flags |= bits;
}

void flicClearFlags(FlicPlayer* p, u32 bits) {
    if (p) p->flags &= ~bits;
}

void flicSetEndCallback(FlicPlayer* p, FlicEndCallback callback) {
    if (p) p->endCallback = callback;
}

void flicSetFrozen(int on) { g_flic.frozen = on != 0; }
void flicFirstFrameOnly() { g_flic.firstFrameOnly = true; }
void flicAllFrames() { g_flic.firstFrameOnly = false; }

const u8* flicGetPalette(FlicPlayer* p) { return p ? &p->palette[0][0] : nullptr; }

u32 flicChunkBufferSize() { return g_flic.chunkSize; }

void flicReset() {
    // Must come first: the assignment below would lose the only pointer to the buffer.
    flicExit();
    g_flic = FlicState{};
}
