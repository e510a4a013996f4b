/*
 * Decodes small movies held in memory and lays their frames over window buffers. A sprite joins a
 * list sorted by layer, takes a handle slot through which its stream reads the movie image, and
 * from then on the update pass turns elapsed time into decoded frames. Each decoded frame is
 * copied out of the stream's surface and paired with its mask, and the last one due is blended
 * over the saved background. Redraws of a window go through a separate path that saves the
 * background again and lays the same frame back. The list, handles, display and time source are
 * shared in g_sprites, and a walk counter there delays releases so that end callbacks may free
 * sprites while the list is being walked.
 */
#include "media/moviesprite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine3d/hwpoly.h"
#include "engine3d/view.h"
#include "host/process.h"
#include "krx/core/alloc.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "krx/files/db.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "krx/ui/wm.h"
#include "media/rpf.h"
#include "shell/frameclock.h"
#include "shell/scale.h"
#include "shell/settings.h"

struct MovieSprite {
    int window = -1;
    int handle = -1;
    // While true, the background buffer holds only zeros, so it must not be copied into the
    // window.
    bool backgroundNotSaved = true;
    host::SurfaceId frame = 0;
    // The last good frame, copied from the stream's surface (width x height,
    // pitch = width): a damaged frame, a new buffer size or the stream's end
    // cannot take it away. Null until the first frame.
    u8* shown = nullptr;
    // Points at shown once a frame has been taken; null means there is nothing to composite yet.
    const u8* pixels = nullptr;
    int pitch = 0;
    Rect drawn{0, 0, -1, -1};  // drawn through Direct3D, sprite coordinates
    u8* movie = nullptr;
    size_t movieSize = 0;
    // The stream's read position in the movie image, moved by readImage and rewound by openStream.
    size_t movieRead = 0;
    u8* alpha = nullptr;
    size_t alphaSize = 0;
    size_t alphaRead = 0;
    u8* mask = nullptr;      // the current frame's mask
    u8* nextMask = nullptr;  // the next frame's, read and checked before it is taken
    // The longest mask the current alpha file may hold, from its header. The two mask buffers can
    // be larger than this after a chained movie.
    u32 maskCapacity = 0;
    // How many bytes of mask are valid; 0 until the first good frame.
    u32 maskBytes = 0;
    u8* background = nullptr;
    RpfSpriteStream* stream = nullptr;
    int width = 0, height = 0, x = 0, y = 0;
    int layer = 0;
    // Milliseconds gathered but not yet spent on frames; update() leaves the remainder here.
    u32 time = 0;
    int rate = 10;
    u32 flags = 0;
    // Set when the sprite was drawn or its movie ended, cleared by the flush pass.
    bool updated = false;
    MovieSpriteEndFn callback = nullptr;
    void* data = nullptr;
    MovieSprite* next = nullptr;
    MovieSprite* prev = nullptr;
    bool dead = false;  // freed during a walk: released when it ends
    int framesStepped = 0;
};

namespace {

constexpr u32 kTag = 0x4D524130;  // "MRA0"
constexpr size_t kAlphaHeader = 16;
constexpr int kDefaultRate = 10;
constexpr u32 kRateZeroMs = 100;  // the time of a sprite whose rate is 0
// 4194304 pixels, so 2048 x 2048 is just allowed.
constexpr u64 kMaxSpritePixels = u64(1) << 22;

struct SpriteState {
    MovieSprite* head = nullptr;
    MovieSprite* tail = nullptr;
    // The slot index, not a pointer, is what a stream gets as its read handle; readImage looks the
    // sprite up here.
    MovieSprite* handles[kMovieSpriteMax] = {};
    host::DisplayDevice* display = nullptr;
    u32 (*time)() = gameGetFrameDelta;
    // How many list walks are in progress. Above 0, freeing a sprite only marks it dead.
    int walks = 0;
};

SpriteState g_sprites;

bool optionOn() { return optionsTestFlag(kOptMovieSprite) != 0; }

// The length of one frame in whole milliseconds, rounded down: rate 10 gives 100, rate 15 gives
// 66. At 15 the update needs 1 ms more, as 15 * 66 / 1000 is still 0.
u32 frameTime(int rate) { return rate > 0 ? 1000u / u32(rate) : kRateZeroMs; }

// Keeps the list in rising layer order, so walks from the head draw higher layers later and on
// top. A new sprite goes before the first one of an equal layer, which leaves the older sprite
// above it.
void link(MovieSprite* s) {
    MovieSprite* at = g_sprites.head;
    while (at && at->layer < s->layer) at = at->next;
    IList<MovieSprite>::insertBefore(g_sprites.head, g_sprites.tail, at, s);
}

void unlink(MovieSprite* s) { IList<MovieSprite>::unlink(g_sprites.head, g_sprites.tail, s); }

// Copies the stream's new frame into the sprite's own picture.
bool takeFrame(MovieSprite* s, host::SurfaceId surface) {
    host::LockedSurface locked;
    if (!g_sprites.display || !surface || !s->shown ||
        g_sprites.display->lock(surface, locked, true) != host::Result::Ok) {
        debug_printf("Couldn't lock movie surface\n");
        return false;
    }
    // Row by row, because the surface's pitch may be larger than the width while the copy is
    // packed.
    for (int row = 0; row < s->height; ++row)
        std::memcpy(s->shown + size_t(row) * size_t(s->width),
                    locked.pixels + size_t(row) * size_t(locked.pitch), size_t(s->width));
    // A failed unlock is only reported: the picture has already been copied and is still used.
    if (g_sprites.display->unlock(surface) != host::Result::Ok)
        debug_printf("Error unlocking surface\n");
    s->pixels = s->shown;
    s->pitch = s->width;
    return true;
}

// Frees at once, so the caller must not be in the middle of walking the list. The stream is closed
// before the movie image it reads from is freed.
void release(MovieSprite* s) {
    if (s->mask) TRACKED_FREE(s->mask);
    if (s->nextMask) TRACKED_FREE(s->nextMask);
    if (s->shown) TRACKED_FREE(s->shown);
    if (s->background) TRACKED_FREE(s->background);
    if (s->stream) rpfSpriteClose(s->stream);
    if (s->alpha) TRACKED_FREE(s->alpha);
    if (s->movie) TRACKED_FREE(s->movie);
    if (s->handle >= 0 && g_sprites.handles[s->handle] == s) g_sprites.handles[s->handle] = nullptr;
    unlink(s);
    // The sprite was built with placement new in a tracked block, so its destructor runs by hand
    // before the block is given back.
    s->~MovieSprite();
    TRACKED_FREE(s);
}

// Sprites freed during a walk of the list are released when it ends.
class SpriteWalk {
public:
    SpriteWalk() { ++g_sprites.walks; }
    ~SpriteWalk() {
        // Walks can nest, for example when an end callback frees all sprites; only the outermost
        // one releases the dead.
        if (--g_sprites.walks > 0) return;
        for (MovieSprite* s = g_sprites.head; s;) {
            // Taken first, since release() frees the node that holds the link.
            MovieSprite* next = s->next;
            if (s->dead) release(s);
            s = next;
        }
    }
    SpriteWalk(const SpriteWalk&) = delete;
    SpriteWalk& operator=(const SpriteWalk&) = delete;
};

// The stream's read hook: the next bytes of the movie image; the read
// position stops at the image's end.
int readImage(void* handle, void* buffer, u32 n) {
    const auto index = static_cast<int>(reinterpret_cast<intptr_t>(handle));
    if (index < 0 || index >= kMovieSpriteMax || !g_sprites.handles[index]) return 0;
    MovieSprite* s = g_sprites.handles[index];
    // The clamp keeps the subtraction from wrapping below zero.
    const size_t left = s->movieSize - std::min(s->movieRead, s->movieSize);
    const size_t copied = std::min<size_t>(n, left);
    if (copied) std::memcpy(buffer, s->movie + s->movieRead, copied);
    s->movieRead += copied;
    // A short read still delivers the bytes that were left, but reports 0. With 10 bytes left and
    // 16 asked for, 10 are copied and the result is 0.
    return copied == n ? 1 : 0;
}

// A whole file into a tracked block.
bool readWhole(const char* name, u8** data, size_t* size) {
    DbFile* f = name ? db_fopen(name, "rb") : nullptr;
    if (!f) return false;
    const long length = db_filelength(f);
    const size_t n = length > 0 ? size_t(length) : 0;
    if (*data && *size != n) {
        TRACKED_FREE(*data);
        *data = nullptr;
    }
    // At least one byte is asked for, so an empty file also gets a block.
    if (!*data) *data = static_cast<u8*>(TRACKED_MALLOC(std::max<size_t>(n, 1)));
    *size = db_fread(*data, 1, n, f);
    db_fclose(f);
    return true;
}

// Checks the alpha header and makes the mask buffer; the size of the
// sprite from it. False with the message.
bool readAlphaHeader(MovieSprite* s, const char* name, int* width, int* height) {
    if (s->alphaSize < kAlphaHeader || loadBe32(s->alpha) != kTag) {
        debug_printf("Invalid alpha channel file %s\n", name ? name : "");
        return false;
    }
    // The mask limit is at offset 8 and the two 16-bit dimensions at 12 and 14; the word at offset
    // 4 is not read.
    const u32 capacity = loadBe32(s->alpha + 8);
    // A mask is never longer than the file that holds it.
    if (capacity > s->alphaSize) {
        debug_printf("Couldn't allocate memory for alpha channel, size %d\n",
                     static_cast<int>(capacity));
        return false;
    }
    // A chained movie's buffer replaces the old one; the mask shown so far
    // stays with the last good frame.
    const u32 size = std::max({capacity, s->maskBytes, 1u});
    // Example: an old mask of 500 bytes and a new limit of 300 give two buffers of 500, so the old
    // mask fits, while maskCapacity becomes 300 and holds for the masks still to come. Both
    // buffers need the same size because step() swaps them.
    u8* mask = static_cast<u8*>(TRACKED_MALLOC(size));
    if (s->maskBytes) std::memcpy(mask, s->mask, s->maskBytes);
    if (s->mask) TRACKED_FREE(s->mask);
    if (s->nextMask) TRACKED_FREE(s->nextMask);
    s->mask = mask;
    s->nextMask = static_cast<u8*>(TRACKED_MALLOC(size));
    s->maskCapacity = capacity;
    *width = loadBe16(s->alpha + 12);
    *height = loadBe16(s->alpha + 14);
    s->alphaRead = kAlphaHeader;
    return true;
}

// A mask's runs must cover each row exactly, their alpha bytes inside it.
// A run of no pixels is allowed: it is read and changes nothing.
bool maskOk(const u8* mask, u32 bytes, int width, int height) {
    ByteReader r(mask, bytes);
    for (int row = 0; row < height; ++row) {
        int x = 0;
        while (x < width) {
            const u16 code = r.be16();
            // Also what ends the loop on a long series of empty runs: each one uses up two bytes.
            if (!r.ok()) return false;
            int n;
            if (code & 0x8000) {
                n = code & 0x7FFF;
            } else if (code & 0x4000) {
                n = code & 0x3FFF;
            } else {
                n = code;
                if (!r.skip(size_t(n + (n & 1)))) return false;
            }
            x += n;
            if (x > width) return false;  // a run past the row
        }
    }
    return true;
}

// One frame of the stream; the sprite ends at the end of its movie or on
// anything it cannot show, keeping the last good frame and its mask.
void step(MovieSprite* s) {
    host::SurfaceId surface = 0;
    int rowBytes = 0, lines = 0;
    const int result = rpfSpriteStep(s->stream, &surface, &rowBytes, &lines);
    ++s->framesStepped;
    // The end of the movie and a stream error are treated alike.
    if (result != 0) {
        s->flags |= kMovieSpriteEnded;
        return;
    }
    // The next mask: its length, then as many bytes as the image holds.
    u32 length = 0;
    // With fewer than 4 bytes left the length stays 0, and the empty mask then fails maskOk(),
    // which ends the sprite.
    if (s->alphaSize - std::min(s->alphaRead, s->alphaSize) >= 4) {
        length = loadBe32(s->alpha + s->alphaRead);
        s->alphaRead += 4;
    }
    const size_t have = s->alphaSize - std::min(s->alphaRead, s->alphaSize);
    const bool fits = length <= s->maskCapacity;
    // Bounded by the stated length, the bytes left in the file and the buffer limit. With a length
    // of 200 and 120 bytes left, 120 are copied, and the frame passes only if those already cover
    // all the rows.
    const u32 copied = static_cast<u32>(std::min<size_t>({length, have, s->maskCapacity}));
    if (copied) std::memcpy(s->nextMask, s->alpha + s->alphaRead, copied);
    s->alphaRead += std::min<size_t>(length, have);
    if (!fits || rowBytes != s->width || lines != s->height ||
        !maskOk(s->nextMask, copied, s->width, s->height)) {
        debug_printf("Damaged movie sprite frame\n");
        s->flags |= kMovieSpriteEnded;
        return;
    }
    if (!takeFrame(s, surface)) {
        s->flags |= kMovieSpriteEnded;
        return;
    }
    s->frame = surface;
    // Swapped only after the picture was taken; the old mask's buffer becomes the space for the
    // next one.
    std::swap(s->mask, s->nextMask);
    s->maskBytes = copied;
}

// Copies between the window and the background under the sprite, clipped
// to the window.
void copyBackground(MovieSprite* s, bool save) {
    u8* window = wm_get_buffer(s->window);
    const int ww = wm_get_width(s->window), wh = wm_get_height(s->window);
    if (!window || !s->background) return;
    for (int row = 0; row < s->height; ++row) {
        const int wy = s->y + row;
        if (wy < 0 || wy >= wh) continue;
        // The sprite columns that fall inside the window. With x = -5, width 20 and a window 10
        // wide, from is 5 and to is 15, which are window columns 0 to 9.
        const int from = std::max(0, -s->x), to = std::min(s->width, ww - s->x);
        if (from >= to) continue;
        u8* w = window + size_t(wy) * size_t(ww) + size_t(s->x + from);
        u8* b = s->background + size_t(row) * size_t(s->width) + size_t(from);
        if (save)
            std::memcpy(b, w, size_t(to - from));
        else
            std::memcpy(w, b, size_t(to - from));
    }
}

// The frame over the background through the mask, into the window, for
// the sprite pixels in [left, right] x [top, bottom]; runs are clipped to
// the window.
void composite(MovieSprite* s, int left, int top, int right, int bottom) {
    u8* window = wm_get_buffer(s->window);
    const int ww = wm_get_width(s->window), wh = wm_get_height(s->window);
    if (!window || !s->pixels || !s->background) return;
    windowShadeTable();  // built before the first blend
    const BlendColours colours{color_current_palette, color_inverse_map};
    ByteReader r(s->mask, s->maskBytes);
    for (int row = 0; row < s->height; ++row) {
        const int wy = s->y + row;
        // Rows outside the wanted part are still parsed below: runs have no fixed length, so the
        // next row's start is known only by reading through this one.
        const bool rowShown = row >= top && row <= bottom && wy >= 0 && wy < wh;
        const u8* frame = s->pixels + size_t(row) * size_t(s->pitch);
        const u8* back = s->background + size_t(row) * size_t(s->width);
        // A row above the window would give a negative offset; the clamp avoids it, and rowShown
        // keeps such a row from being written.
        u8* out = window + size_t(std::max(wy, 0)) * size_t(ww);
        int x = 0;
        while (x < s->width) {
            const u16 code = r.be16();
            if (!r.ok()) return;
            int n;
            const u8* weights = nullptr;
            if (code & 0x8000) {
                n = code & 0x7FFF;
            } else if (code & 0x4000) {
                n = code & 0x3FFF;
            } else {
                n = code;
                // An odd run carries one padding byte, taken with it so that the next code is read
                // from the right place.
                weights = r.take(size_t(n + (n & 1)));
                if (!weights) return;
            }
            if (rowShown && !(code & 0x8000)) {
                for (int px = x; px < x + n; ++px) {
                    const int wx = s->x + px;
                    if (px < left || px > right || wx < 0 || wx >= ww) continue;
                    out[wx] = weights ? blendPixel(frame[px], back[px], weights[px - x], colours)
                                      : frame[px];
                }
            }
            x += n;
        }
    }
}

Rect boxOf(const MovieSprite* s) {
    Rect box{s->x, s->y, s->x + s->width, s->y + s->height};
    return box;
}

// Restores the background, composites the frame and marks the box.
void draw(MovieSprite* s) {
    // The first draw saves what lies under the sprite. Later draws put it back first, or the
    // previous frame would show through the new frame's transparent runs.
    if (s->backgroundNotSaved) {
        copyBackground(s, true);
        s->backgroundNotSaved = false;
    } else {
        copyBackground(s, false);
    }
    composite(s, 0, 0, s->width - 1, s->height - 1);
    Rect box = boxOf(s);
    clipRectToView(&box);
    s->updated = true;
}

// Example at rate 10: with 250 ms gathered, 10 * 250 / 1000 gives 2 frames, which cost 200 ms, and
// 50 ms stay for the next update. A rate of 0 or less gives no frames, so the sprite stands still.
void update(MovieSprite* s) {
    s->time += g_sprites.time ? g_sprites.time() : 0;
    const u32 frames = u32(std::max(s->rate, 0)) * s->time / 1000u;
    if (frames == 0) return;
    // The rate cannot be 0 here, since frames would then have been 0 as well.
    s->time -= frames * 1000u / u32(s->rate);
    // Late frames are decoded, not skipped, because the stream and the masks are both read in
    // sequence; only the last one is drawn.
    for (u32 i = 0; i < frames; ++i) {
        step(s);
        if (s->flags & kMovieSpriteEnded) {
            // The end is only noted here; the next update pass calls the callback or frees the
            // sprite.
            s->updated = true;
            return;
        }
    }
    draw(s);
}

// Takes null, and a second call for a sprite already marked dead does nothing.
void freeSprite(MovieSprite* s) {
    if (!s || s->dead) return;
    if (g_sprites.walks > 0) {
        s->dead = true;  // released when the walk ends
        return;
    }
    release(s);
}

// The product is formed in 64 bits so that it cannot overflow before it is compared.
bool validSize(int width, int height) {
    return width > 0 && height > 0 && u64(width) * u64(height) <= kMaxSpritePixels;
}

// Opens the stream over the movie image.
bool openStream(MovieSprite* s) {
    s->movieRead = 0;
    s->stream = rpfSpriteOpen(readImage, reinterpret_cast<void*>(static_cast<intptr_t>(s->handle)),
                              nullptr);
    if (!s->stream) {
        debug_printf("Couldn't open movie stream\n");
        return false;
    }
    return true;
}

}  // namespace

// Frames are locked through this display and the stream player is given the same one, so both must
// be set together.
void movieSpriteSetSurface() {
    g_sprites.display = video_get_display();
    rpfSetSurface(g_sprites.display);
}

MovieSprite* movieSpriteCreateEx(const char* movie, const char* alpha, int x, int y, int layer,
                                 int window) {
    void* memory = TRACKED_CALLOC(1, sizeof(MovieSprite));
    MovieSprite* s = new (memory) MovieSprite();
    s->time = kRateZeroMs;
    s->layer = layer;
    // Linked before anything can fail, so each error path below can use freeSprite(), which
    // unlinks it.
    link(s);
    if (!g_sprites.display) movieSpriteSetSurface();
    // Open both, then a handle, then read them whole.
    DbFile* m = movie ? db_fopen(movie, "rb") : nullptr;
    if (!m) {
        debug_printf("Couldn't open movie file %s\n", movie ? movie : "");
        freeSprite(s);
        return nullptr;
    }
    // Opened only to learn that the file exists; readWhole() opens it again.
    db_fclose(m);
    DbFile* a = alpha ? db_fopen(alpha, "rb") : nullptr;
    if (!a) {
        debug_printf("Couldn't open alpha channel %s\n", alpha ? alpha : "");
        freeSprite(s);
        return nullptr;
    }
    db_fclose(a);
    // The first free slot is taken; when all are in use the creation fails.
    for (int i = 0; i < kMovieSpriteMax; ++i) {
        if (!g_sprites.handles[i]) {
            g_sprites.handles[i] = s;
            s->handle = i;
            break;
        }
    }
    if (s->handle < 0) {
        debug_printf("Couldn't allocate handle for movie sprite\n");
        freeSprite(s);
        return nullptr;
    }
    readWhole(movie, &s->movie, &s->movieSize);
    readWhole(alpha, &s->alpha, &s->alphaSize);
    int width = 0, height = 0;
    if (!openStream(s) || !readAlphaHeader(s, alpha, &width, &height)) {
        freeSprite(s);
        return nullptr;
    }
    if (!validSize(width, height)) {
        debug_printf("Couldn't allocate memory for background, size %d\n", width * height);
        freeSprite(s);
        return nullptr;
    }
    s->background = static_cast<u8*>(TRACKED_CALLOC(size_t(width) * size_t(height), 1));
    s->shown = static_cast<u8*>(TRACKED_CALLOC(size_t(width) * size_t(height), 1));
    s->x = x;
    s->y = y;
    s->width = width;
    s->height = height;
    s->window = window;
    s->rate = kDefaultRate;
    s->drawn = {0, 0, width - 1, height - 1};
    // Starts with one full frame of time, so at the default rate the first update already decodes
    // a frame.
    s->time = frameTime(s->rate);
    return s;
}

MovieSprite* movieSpriteCreate(const char* movie, const char* alpha, int x, int y, int layer,
                               int rate, int window) {
    MovieSprite* s = movieSpriteCreateEx(movie, alpha, x, y, layer, window);
    // A rate of 0 is accepted and keeps the sprite from advancing.
    if (s && rate != -1) s->rate = rate;
    return s;
}

// The handle, position, layer, callback and saved background carry over, and the last frame of the
// old movie stays until the new one has a good frame. The sprite must not be used after a failure;
// inside a walk it is merely marked dead until the walk ends.
void movieSpriteOpen(MovieSprite* s, const char* movie, const char* alpha) {
    if (!s || s->dead) return;
    if (!readWhole(movie, &s->movie, &s->movieSize)) {
        debug_printf("Couldn't open movie file %s\n", movie ? movie : "");
        freeSprite(s);
        return;
    }
    if (!readWhole(alpha, &s->alpha, &s->alphaSize)) {
        debug_printf("Couldn't open alpha channel %s\n", alpha ? alpha : "");
        freeSprite(s);
        return;
    }
    // The old stream must go before openStream() rewinds the read position that both would share
    // through the same handle.
    rpfSpriteClose(s->stream);
    s->stream = nullptr;
    s->frame = 0;
    int width = 0, height = 0;
    if (!openStream(s) || !readAlphaHeader(s, alpha, &width, &height)) {
        freeSprite(s);
        return;
    }
    // The picture and background buffers were made for the first movie's size and are not made
    // again.
    if (width != s->width || height != s->height) {
        debug_printf("Chained movie not same size!!!!\n");
        host::exitProcess(1);
    }
    s->flags &= ~(kMovieSpriteEnded | kMovieSpriteStopped);
    s->time = frameTime(s->rate);
    step(s);
    if (!(s->flags & kMovieSpriteEnded)) draw(s);
}

void movieSpriteSetCallback(MovieSprite* s, MovieSpriteEndFn callback, void* data) {
    if (!s) return;
    s->callback = callback;
    s->data = data;
}

// Freezes the sprite on its last frame. Clearing the ended flag keeps the update pass from calling
// the callback again; movieSpriteOpen() sets it going again.
void movieSpriteStop(MovieSprite* s) {
    if (!s) return;
    s->flags |= kMovieSpriteStopped;
    s->flags &= ~kMovieSpriteEnded;
}

void movieSpriteUpdateAll() {
    if (!optionOn()) return;
    // Keeps sprites freed by a callback in memory until the loop is done, so the next pointer
    // taken below stays valid.
    SpriteWalk walk;
    for (MovieSprite* s = g_sprites.head; s;) {
        MovieSprite* next = s->next;
        if (s->dead) {
            s = next;
            continue;
        }
        if (s->flags & kMovieSpriteEnded) {
            if (!s->callback || s->callback(s->data) == 0) {
                // The callback may have freed the sprite itself and still returned 0.
                if (!s->dead) {
                    // Only a saved background is put back; before the first draw the buffer has
                    // nothing of the window in it.
                    if (!s->backgroundNotSaved) copyBackground(s, false);
                    freeSprite(s);
                }
                s = next;
                continue;
            }
        }
        // A sprite whose callback chained a new movie goes on to its update in this same pass,
        // while one that was stopped is passed over.
        if (!s->dead && !(s->flags & kMovieSpriteStopped)) update(s);
        s = next;
    }
}

void movieSpriteFlushAll() {
    if (!optionOn()) return;
    for (MovieSprite* s = g_sprites.head; s; s = s->next) {
        if (s->dead || !s->updated) continue;
        Rect strips[4];
        // A new sprite's drawn rectangle is its whole box, which gives no strips; there are some
        // only after a Direct3D redraw covered just a part.
        const int n = movieSpriteStrips(s->width, s->height, s->drawn, strips);
        for (int i = 0; i < n; ++i) {
            const Rect& r = strips[i];
            wm_draw_rect(s->window, {s->x + r.left, s->y + r.top, s->x + r.right, s->y + r.bottom});
        }
        s->updated = false;
    }
}

// Both corners of a rectangle are inclusive. For a 100 x 80 box with {10, 20, 59, 49} drawn, the
// strips are {0, 0, 99, 19}, {0, 20, 9, 49}, {60, 20, 99, 49} and {0, 50, 99, 79}. An empty {0, 0,
// -1, -1} gives one strip, the whole box.
int movieSpriteStrips(int width, int height, const Rect& d, Rect out[4]) {
    const int right = width - 1, bottom = height - 1;
    const Rect strips[4] = {
        {0, 0, right, d.top - 1},
        {0, d.top, d.left - 1, d.bottom},
        {d.right + 1, d.top, right, d.bottom},
        {0, d.bottom + 1, right, bottom},
    };
    int n = 0;
    for (const Rect& r : strips)
        if (r.left <= r.right && r.top <= r.bottom) out[n++] = r;
    return n;
}

void movieSpriteResetTimers() {
    // Time gathered so far is dropped, so sprites do not run through a row of late frames after a
    // long wait.
    for (MovieSprite* s = g_sprites.head; s; s = s->next) s->time = frameTime(s->rate);
}

int movieSpriteRedrawRect(const Rect& rect) {
    int laid = 0;
    for (MovieSprite* s = g_sprites.head; s; s = s->next) {
        // A sprite that was never drawn has no frame to lay down; its first draw will save the
        // background.
        if (s->dead || s->backgroundNotSaved) continue;
        // The overlap in sprite coordinates, inclusive. The rectangle {100, 50, 199, 149} and an
        // 80 x 60 sprite at (150, 40) give {0, 10, 49, 59}.
        const Rect part{std::max(rect.left - s->x, 0), std::max(rect.top - s->y, 0),
                        std::min(rect.right - s->x, s->width - 1),
                        std::min(rect.bottom - s->y, s->height - 1)};
        if (part.left > part.right || part.top > part.bottom) continue;
        ++laid;
        Rect box = boxOf(s);
        if (hwpolyIsActive() && rectOverlapsView(box)) {
            // Remembered so that the flush pass sends only the rest of the box through the window.
            s->drawn = part;
            Rect win{0, 0, -1, -1};
            wm_get_rect(s->window, &win);
            if (s->pixels)
                hwpolyBlitMovieFrame(s->pixels, s->width, s->height, win.left + s->x,
                                     win.top + s->y + part.top, s->mask, s->maskBytes, part.left,
                                     part.top, part.right, part.bottom + 1);
            continue;
        }
        // Save what is under the part now, then lay the frame over it.
        u8* window = wm_get_buffer(s->window);
        const int ww = wm_get_width(s->window), wh = wm_get_height(s->window);
        // The window must hold the freshly redrawn content here, without this sprite's own pixels,
        // or those would become its background. Where sprites overlap, the higher one saves the
        // lower one's new pixels, as the list runs in layer order.
        if (window && s->background) {
            for (int row = part.top; row <= part.bottom; ++row) {
                const int wy = s->y + row;
                if (wy < 0 || wy >= wh) continue;
                for (int col = part.left; col <= part.right; ++col) {
                    const int wx = s->x + col;
                    if (wx >= 0 && wx < ww)
                        s->background[size_t(row) * size_t(s->width) + size_t(col)] =
                            window[size_t(wy) * size_t(ww) + size_t(wx)];
                }
            }
        }
        composite(s, part.left, part.top, part.right, part.bottom);
        clipRectToView(&box);
    }
    return laid;
}

void movieSpriteFree(MovieSprite* s) { freeSprite(s); }

void movieSpriteFreeAll() {
    // With a walk open, freeSprite() only marks the sprites, so the loop can follow their links;
    // they are released when the walk, or an outer one, ends.
    SpriteWalk walk;
    for (MovieSprite* s = g_sprites.head; s; s = s->next) freeSprite(s);
}

void movieSpriteSetTimeSource(u32 (*source)()) {
    // Null brings back the game's own frame delta.
    g_sprites.time = source ? source : gameGetFrameDelta;
}

MovieSpriteView movieSpriteView(const MovieSprite* s) {
    MovieSpriteView v;
    if (!s) return v;
    v.window = s->window;
    v.x = s->x;
    v.y = s->y;
    v.width = s->width;
    v.height = s->height;
    v.layer = s->layer;
    v.time = s->time;
    v.rate = s->rate;
    v.flags = s->flags;
    v.updated = s->updated;
    v.backgroundSaved = !s->backgroundNotSaved;
    v.drawn = s->drawn;
    v.framesStepped = s->framesStepped;
    return v;
}

MovieSprite* movieSpriteFirst() {
    // Sprites marked dead are still linked until their walk ends, so they are passed over here.
    MovieSprite* s = g_sprites.head;
    while (s && s->dead) s = s->next;
    return s;
}

MovieSprite* movieSpriteNext(const MovieSprite* s) {
    MovieSprite* n = s ? s->next : nullptr;
    while (n && n->dead) n = n->next;
    return n;
}

// Releases directly, without the dead mark, so it must not be called from an end callback, where a
// walk still holds pointers into the list. The display is forgotten too, and the next creation
// fetches it again.
void movieSpriteReset() {
    g_sprites.walks = 0;
    while (g_sprites.head) release(g_sprites.head);
    g_sprites = SpriteState{};
}
