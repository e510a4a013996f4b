/*
 * Turns pointer names into cursor images, still or animated, and keeps them in a fixed-size cache.
 * mouseLoad and mouseSetFrame look a name up, read picture or description files when it is
 * missing, store the result through cacheAdd and pass the image to the cursor through display. An
 * animation moves only when mouseAnimate is called, one frame at a time toward its target. The
 * shared state names the current entry and the running animation by cache index, and
 * mouseFreeEntry clears these when their entry goes.
 */
#include "toolkit/mousemgr.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/clock.h"
#include "host/files.h"
#include "host/process.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "krx/input/mouse.h"
#include "shell/gamefile.h"
#include "shell/pcx.h"

namespace {

// Frame steps run on the host tick, in milliseconds.
constexpr double kTicksPerSecond = 1000.0;

struct StaticPointer {
    std::vector<u8> pixels;  // as loaded, in the pointer's own palette
    int hotX = 0, hotY = 0;
    int width = 0, height = 0;
};

// The vectors run in parallel, one element per frame, and all frames share one width and height.
// shown can be displayed directly but goes stale when the game palette changes, until mouseRefresh
// rebuilds it from source.
struct AnimatedPointer {
    std::vector<std::vector<u8>> shown;   // remapped to the game palette
    std::vector<std::vector<u8>> source;  // as loaded
    std::vector<int> hotX, hotY;
    int width = 0, height = 0;
    // Seconds for one pass through all frames: 1.0 with four frames gives 250 ms per frame.
    float cycleTime = 0;
    // Host tick from which the next frame step is due.
    u32 nextStep = 0;
    int direction = 1;
    u8 targetFrame = 0;
    u8 frameCount = 0;
    u8 currentFrame = 0;
};

// An entry in use holds either still or anim, matching its type; a free one holds neither.
struct CacheEntry {
    std::unique_ptr<StaticPointer> still;
    std::unique_ptr<AnimatedPointer> anim;
    int type = M_FREE;
    u8 palette[768] = {};
    // Order of storing, used to choose which entry to replace.
    int stamp = 0;
    char name[kMouseNameSize] = {};
    // The description file's name, where name holds the picture's, so that both find the entry.
    char alias[kMouseNameSize] = {};
};

struct MouseState {
    CacheEntry cache[kMouseCacheSize];
    int stampCounter = 1;
    // Can name a still or an animation, while curAnim is -1 when no animation is selected.
    int current = -1;  // current cache entry
    int curAnim = -1;  // entry of the current animation
    bool haveStill = false;
    bool animating = false;
    // Copy of the current entry's palette, from which mouseAnimate remaps its frames.
    u8 palette[768] = {};
    // The image handed to the cursor and the one before it: a new image is
    // built in the other buffer, so the shown one never changes under the
    // cursor's feet.
    std::vector<u8> display[2];
    int displayed = 0;
    MouseNameHook nameHook = nullptr;
};
MouseState g_mouse;

// A hook that returns null leaves the name unchanged.
const char* hooked(const char* name) {
    const char* mapped = g_mouse.nameHook ? g_mouse.nameHook(name) : name;
    return mapped ? mapped : name;
}

// Compares without regard to case and only as far as a stored name can reach, so a long name still
// matches its shortened copy in the cache. Two names that differ only beyond that length count as
// the same.
bool sameName(const char* field, const char* name) {
    for (int i = 0; i < kMouseNameSize - 1; ++i) {
        int a = std::tolower(static_cast<u8>(field[i])), b = std::tolower(static_cast<u8>(name[i]));
        if (a != b) return false;
        if (a == 0) return true;
    }
    return true;
}

// Copies an image into the free display buffer, remapped from `palette`
// when one is given, and hands it to the cursor.
void display(const u8* pixels, int width, int height, int hotX, int hotY, const u8* palette) {
    int next = 1 - g_mouse.displayed;
    std::vector<u8>& buffer = g_mouse.display[next];
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    buffer.assign(pixels, pixels + n);
    // The remap changes the buffer alone; the cached pixels stay in their own palette for the next
    // time.
    if (palette) pictureRemap(buffer.data(), palette, width, height);
    g_mouse.displayed = next;
    mouseSetShape(buffer.data(), width, height, width, hotX, hotY, 0);
}

// The hot spot is a parameter because mouseLoadStatic shows the one it was given, while mouseLoad
// and mouseRefresh use the stored one.
void showStill(const CacheEntry& e, int hotX, int hotY) {
    const StaticPointer& s = *e.still;
    display(s.pixels.data(), s.width, s.height, hotX, hotY, e.palette);
    g_mouse.haveStill = true;
}

void showFrameRemapped(const AnimatedPointer& a, int frame, const u8* palette) {
    display(a.source[frame].data(), a.width, a.height, a.hotX[frame], a.hotY[frame], palette);
}

// Leaves current and haveStill alone; callers that need them cleared do it themselves.
void forgetAnimation() {
    g_mouse.curAnim = -1;
    g_mouse.animating = false;
    std::memset(g_mouse.palette, 0, sizeof g_mouse.palette);
}

void makeCurrentPalette(const CacheEntry& e) {
    std::memcpy(g_mouse.palette, e.palette, sizeof g_mouse.palette);
}

// The first entry whose name or alias matches, or -1.
int findEntry(const char* name) {
    for (int i = 0; i < kMouseCacheSize; ++i) {
        const CacheEntry& e = g_mouse.cache[i];
        // Without the check for an empty alias, an empty name would match each entry that has
        // none.
        if (e.type != M_FREE && (sameName(e.name, name) || (e.alias[0] && sameName(e.alias, name))))
            return i;
    }
    return -1;
}

// Takes ownership of the image; the caller passes exactly one of still and anim. The place is an
// entry of the same name, else the first free one, else the oldest. Freeing an entry can reset
// current and curAnim, so callers set these after this call and not before.
int cacheAdd(std::unique_ptr<StaticPointer> still, std::unique_ptr<AnimatedPointer> anim,
             const u8* palette, const char* name) {
    int taken = -1, firstFree = -1;
    for (int i = 0; i < kMouseCacheSize; ++i) {
        CacheEntry& e = g_mouse.cache[i];
        if (e.type == M_FREE) {
            // The search goes on past a free entry, as one with the same name may follow and must
            // be replaced, not duplicated.
            if (firstFree < 0) firstFree = i;
        } else if (sameName(e.name, name)) {
            mouseFreeEntry(i);
            taken = i;
            break;
        }
    }
    if (taken < 0) taken = firstFree;
    if (taken < 0) {
        // The entry stored earliest goes; using an entry does not renew it.
        int oldest = g_mouse.stampCounter;
        // No entry is free here, so each stamp came from an earlier store and lies below the
        // counter. With stamps 7, 3 and 5 and the counter at 8, the entry stamped 3 is chosen.
        for (int i = 0; i < kMouseCacheSize; ++i)
            if (g_mouse.cache[i].stamp < oldest) {
                oldest = g_mouse.cache[i].stamp;
                taken = i;
            }
        if (taken < 0) {
            debug_printf("Mouse cache overflow!!!!\n");
            host::exitProcess(1);
        }
        mouseFreeEntry(taken);
    }
    CacheEntry& e = g_mouse.cache[taken];
    e.type = still ? M_STATIC : M_ANIMATED;
    e.still = std::move(still);
    e.anim = std::move(anim);
    std::memcpy(e.palette, palette, sizeof e.palette);
    e.stamp = g_mouse.stampCounter++;
    copyTextField(e.name, name);
    // The alias is filled in later by mouseLoad or mouseSetFrame, which know the description's
    // name.
    e.alias[0] = 0;
    return taken;
}

// Loads a picture through both name hooks into a vector; false when it
// cannot be read.
bool loadPicture(const char* name, std::vector<u8>* pixels, int* width, int* height) {
    u8* block = pictureLoad(hooked(name), width, height);
    if (!block) return false;
    // The pixels are copied so that the tracked block can be freed here; the palette is still to
    // be fetched by the caller with pictureGetPalette.
    pixels->assign(block, block + static_cast<size_t>(*width) * static_cast<size_t>(*height));
    TRACKED_FREE(block);
    return true;
}

// Reads one description line without its line end; false at the end of the
// file.
bool readLine(DbFile* f, std::string* line) {
    char buffer[kMouseLineSize];
    if (!db_fgets(buffer, sizeof buffer, f)) return false;
    size_t n = std::strlen(buffer);
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) --n;
    line->assign(buffer, n);
    return true;
}

bool startsWithAnim(const std::string& line) {
    return line.size() >= 4 && host::equalNoCase(std::string_view(line).substr(0, 4), "anim");
}

// Splits "picture hotx hoty"; false when the line has no blank or no hot
// spot.
bool parsePointerLine(const std::string& line, std::string* picture, int* hotX, int* hotY) {
    size_t blank = line.find(' ');
    if (blank == std::string::npos) return false;
    *picture = line.substr(0, blank);
    // "arrow.pcx 3 5" gives the picture arrow.pcx and the hot spot 3, 5; a line with one number is
    // refused.
    return std::sscanf(line.c_str() + blank + 1, "%d %d", hotX, hotY) == 2;
}

// Picks the shorter way round the ring of frames. With 8 frames, going from 1 to 6 costs 5 steps
// forward or 3 backward (0, 7, 6), so the result is -1; from 6 to 1 it is 1. On a tie, as between
// 1 and 5, the way across the end of the ring is taken.
int chooseDirection(int count, int current, int target) {
    if (target < current) return count - current + target <= current - target ? 1 : -1;
    return count - target + current > target - current ? 1 : -1;
}

// Loads an animation description; the file is open and its first line
// read. Null (with a debug line) when the description is damaged.
std::unique_ptr<AnimatedPointer> readAnimation(DbFile* f, const std::string& first,
                                               const char* name, int frame, u8* lastPalette) {
    size_t blank = first.find(' ');
    if (blank == std::string::npos) return nullptr;
    int count = 0;
    float cycle = 0;
    // The first line reads like "anim 8 1.5": frame count, then cycle time. The count is bounded
    // before it sizes the loop and is narrowed to a byte, and a time that is not finite is refused
    // because mouseAnimate computes its step from it.
    if (std::sscanf(first.c_str() + blank + 1, "%d %f", &count, &cycle) != 2 || count < 1 ||
        count > kMouseMaxFrames || !std::isfinite(cycle) || cycle < 0) {
        debug_printf("Bad line %s in %s\n", first.c_str(), name);
        return nullptr;
    }
    if (frame < 0 || frame >= count) {
        debug_printf("mouseSetFrame: frame %d outside the %d frames of %s\n", frame, count, name);
        return nullptr;
    }
    auto a = std::make_unique<AnimatedPointer>();
    a->cycleTime = cycle;
    a->nextStep = host::ticks();
    a->frameCount = static_cast<u8>(count);
    a->targetFrame = static_cast<u8>(frame);
    // Frame 0 is shown first. With 8 frames, target 3 is reached forward and target 5 backward
    // through 7 and 6.
    a->direction = count / 2 > frame ? 1 : -1;
    for (int i = 0; i < count; ++i) {
        std::string line, picture;
        int hotX = 0, hotY = 0;
        // An empty line counts as a missing frame. Returning null frees the frames read so far;
        // closing the file is left to the caller.
        if (!readLine(f, &line) || line.empty()) {
            debug_printf("Not enough frames in %s, got %d, needed %d\n", name, i, count);
            return nullptr;
        }
        if (!parsePointerLine(line, &picture, &hotX, &hotY)) {
            debug_printf("Bad line %s in %s\n", line.c_str(), name);
            return nullptr;
        }
        std::vector<u8> pixels;
        int w = 0, h = 0;
        if (!loadPicture(picture.c_str(), &pixels, &w, &h)) {
            debug_printf("mouseSetFrame: can't load %s in %s\n", picture.c_str(), name);
            return nullptr;
        }
        // The first frame sets the size. The others must match it, because display reads each
        // frame with the one shared width and height.
        if (i > 0 && (w != a->width || h != a->height)) {
            debug_printf("mouseSetFrame: %s is %dx%d, other frames of %s %dx%d\n", picture.c_str(),
                         w, h, name, a->width, a->height);
            return nullptr;
        }
        a->width = w;
        a->height = h;
        // Overwritten on each pass, so the caller ends up with the last frame's palette and stores
        // it for the whole entry. Later remaps use it for all frames, which therefore need to
        // share one palette.
        std::memcpy(lastPalette, pictureGetPalette(), 768);
        std::vector<u8> shown = pixels;
        pictureRemap(shown.data(), lastPalette, w, h);
        a->source.push_back(std::move(pixels));
        a->shown.push_back(std::move(shown));
        a->hotX.push_back(hotX);
        a->hotY.push_back(hotY);
    }
    return a;
}

}  // namespace

void mouseSetNameHook(MouseNameHook hook) { g_mouse.nameHook = hook; }

void mouseResetScale() { mouse_set_speed(1.0); }

void mouseSetShape(const u8* pixels, int width, int height, int pitch, int hotX, int hotY,
                   int transparent) {
    mouse_set_shape(pixels, width, height, pitch, hotX, hotY, transparent);
}

void mouseHide() { mouse_hide(); }

void mouseShow() { mouse_show(); }

// Unlike findEntry, a hit also makes the entry current.
int mouseCacheFind(const char* name) {
    int i = findEntry(name);
    if (i >= 0) g_mouse.current = i;
    return i;
}

// The cursor keeps its image, since it was given a display buffer and not the entry's pixels.
// Other indices stay valid because entries do not move.
void mouseFreeEntry(int entry) {
    if (entry < 0 || entry >= kMouseCacheSize) return;
    CacheEntry& e = g_mouse.cache[entry];
    e.still.reset();
    e.anim.reset();
    e.name[0] = 0;
    e.alias[0] = 0;
    e.type = M_FREE;
    // Nothing keeps pointing at a freed entry.
    if (g_mouse.curAnim == entry) forgetAnimation();
    if (g_mouse.current == entry) g_mouse.current = -1;
}

void mouseFreeCache() {
    for (int i = 0; i < kMouseCacheSize; ++i) mouseFreeEntry(i);
}

// On a cache hit the given hot spot is used for this display only; the stored one keeps its first
// value.
int mouseLoadStatic(const char* name, int hotX, int hotY) {
    if (!name) return 0;
    int i = findEntry(name);
    if (i < 0) {
        auto s = std::make_unique<StaticPointer>();
        if (!loadPicture(name, &s->pixels, &s->width, &s->height)) {
            debug_printf("mouseLoadStatic: can't load %s\n", name);
            return 0;
        }
        s->hotX = hotX;
        s->hotY = hotY;
        i = cacheAdd(std::move(s), nullptr, pictureGetPalette(), name);
    }
    g_mouse.current = i;
    CacheEntry& e = g_mouse.cache[i];
    makeCurrentPalette(e);
    if (e.type == M_STATIC) {
        g_mouse.curAnim = -1;
        g_mouse.animating = false;
        showStill(e, hotX, hotY);
    } else {
        // The name belongs to a cached animation. It is made active without a new image, so the
        // cursor changes at the animation's next frame step.
        g_mouse.curAnim = i;
        g_mouse.animating = true;
    }
    return 1;
}

// Tries the cache, then a .mou name as a picture with its hot spot at 0, 0, and otherwise reads
// the name as a description file. The description's first line decides between an animation and a
// still.
int mouseLoad(const char* name) {
    if (!name) return 0;
    int i = mouseCacheFind(name);
    if (i >= 0) {
        forgetAnimation();
        g_mouse.haveStill = false;
        CacheEntry& e = g_mouse.cache[i];
        makeCurrentPalette(e);
        if (e.type == M_STATIC) {
            showStill(e, e.still->hotX, e.still->hotY);
        } else {
            AnimatedPointer& a = *e.anim;
            g_mouse.curAnim = i;
            // Target and current frame are equal, so the animation rests on frame 0 until
            // mouseSetFrame asks for another.
            a.currentFrame = a.targetFrame = 0;
            display(a.shown[0].data(), a.width, a.height, a.hotX[0], a.hotY[0], nullptr);
            g_mouse.animating = true;
        }
        return 1;
    }
    if (hasExtension(name, "mou")) return mouseLoadStatic(name, 0, 0);

    DbFile* f = db_fopen(hooked(name), "r");
    if (!f) {
        debug_printf("Can't find %s\n", name);
        return 0;
    }
    std::string line;
    bool gotLine = readLine(f, &line);
    // Only the first line was needed here; for an animation, mouseSetFrame opens the file again
    // and reads it from the start.
    db_fclose(f);
    if (!gotLine || line.empty()) return 0;
    int result;
    if (startsWithAnim(line)) {
        result = mouseSetFrame(name, 0);
    } else {
        std::string picture;
        int hotX = 0, hotY = 0;
        if (!parsePointerLine(line, &picture, &hotX, &hotY)) {
            debug_printf("Bad line %s in %s\n", line.c_str(), name);
            return 0;
        }
        result = mouseLoadStatic(picture.c_str(), hotX, hotY);
    }
    // The next mouseLoad with the description's name then hits the cache without opening the file.
    if (result && g_mouse.current >= 0) copyTextField(g_mouse.cache[g_mouse.current].alias, name);
    return result;
}

// Sets the frame an animation should move to and returns at once; mouseAnimate does the moving. An
// animation not yet cached is loaded first, and names that turn out to be stills go to mouseLoad,
// which ignores the frame.
int mouseSetFrame(const char* name, int frame) {
    if (!name) return 0;
    int i = findEntry(name);
    if (i >= 0 && g_mouse.cache[i].type == M_ANIMATED) {
        CacheEntry& e = g_mouse.cache[i];
        AnimatedPointer& a = *e.anim;
        if (frame < 0 || frame >= a.frameCount) {
            debug_printf("mouseSetFrame: frame %d outside the %d frames of %s\n", frame,
                         a.frameCount, name);
            return 0;
        }
        g_mouse.current = i;
        a.targetFrame = static_cast<u8>(frame);
        a.direction = chooseDirection(a.frameCount, a.currentFrame, frame);
        // A running animation keeps its image and just heads for the new target. One that was not
        // running must first put its current frame on the cursor.
        bool wasRunning = g_mouse.animating && g_mouse.curAnim == i;
        g_mouse.curAnim = i;
        makeCurrentPalette(e);
        if (!wasRunning) {
            showFrameRemapped(a, a.currentFrame, e.palette);
            g_mouse.animating = true;
        }
        // Makes the first step due at the next mouseAnimate call.
        a.nextStep = host::ticks();
        return 1;
    }
    if (i >= 0) return mouseLoad(name);

    // This happens before the file is opened, so after a failed load no animation runs, though the
    // cursor still has its last image.
    if (g_mouse.curAnim >= 0)
        forgetAnimation();
    else
        g_mouse.haveStill = false;
    DbFile* f = db_fopen(hooked(name), "r");
    if (!f) {
        debug_printf("mouseSetFrame: couldn't find %s\n", name);
        return 0;
    }
    std::string first;
    // The file is closed before mouseLoad, which opens it again. The two functions cannot call
    // each other endlessly, because mouseLoad comes back here only for a first line beginning with
    // "anim".
    if (!readLine(f, &first) || !startsWithAnim(first)) {
        db_fclose(f);
        return mouseLoad(name);
    }
    u8 palette[768] = {};
    std::unique_ptr<AnimatedPointer> anim = readAnimation(f, first, name, frame, palette);
    db_fclose(f);
    if (!anim) return 0;
    i = cacheAdd(nullptr, std::move(anim), palette, name);
    CacheEntry& e = g_mouse.cache[i];
    copyTextField(e.alias, name);
    g_mouse.current = i;
    g_mouse.curAnim = i;
    makeCurrentPalette(e);
    g_mouse.animating = true;
    const AnimatedPointer& a = *e.anim;
    // Frame 0 is shown whatever frame was asked for; mouseAnimate then walks to the target set by
    // readAnimation.
    display(a.shown[0].data(), a.width, a.height, a.hotX[0], a.hotY[0], nullptr);
    return 1;
}

// Has to be called regularly. Each call moves at most one frame.
void mouseAnimate() {
    if (!g_mouse.animating) return;
    if (g_mouse.curAnim < 0) {
        debug_printf("Animating == 1 but curAnim == 0\n");
        g_mouse.animating = false;
        return;
    }
    AnimatedPointer& a = *g_mouse.cache[g_mouse.curAnim].anim;
    u32 now = host::ticks();
    // The signed difference survives the wrap of the 32-bit tick: now = 5 and nextStep =
    // 0xFFFFFFF0 give 21, so the step is due.
    if (static_cast<i32>(now - a.nextStep) < 0) return;
    double step = std::floor(kTicksPerSecond * (static_cast<double>(a.cycleTime) / a.frameCount));
    // A longer step would look already past to the signed test above.
    if (step > 0x7FFFFFFF) step = 0x7FFFFFFF;
    // Counted from now and not from the missed time, so a late call causes no burst of steps to
    // catch up.
    a.nextStep = now + static_cast<u32>(step);
    if (a.currentFrame == a.targetFrame) return;
    int next = a.currentFrame + a.direction;
    // The frames form a ring: from 0 backward comes the last frame, and from the last forward
    // comes 0.
    if (next < 0) next = a.frameCount - 1;
    if (next >= a.frameCount) next = 0;
    a.currentFrame = static_cast<u8>(next);
    showFrameRemapped(a, next, g_mouse.palette);
}

// Meant for after a change of the game palette: it remaps the current pointer from its untouched
// pixels and shows it again, without moving an animation.
void mouseRefresh() {
    if (g_mouse.current < 0) return;
    CacheEntry& e = g_mouse.cache[g_mouse.current];
    if (e.type == M_STATIC) {
        if (!g_mouse.haveStill) {
            debug_printf("Hm, current mouse type is M_STATIC, but no current mouse pointer\n");
            return;
        }
        showStill(e, e.still->hotX, e.still->hotY);
    } else if (e.type == M_ANIMATED) {
        if (g_mouse.curAnim < 0) {
            debug_printf("Hm, current mouse type is M_ANIMATED, but no current mouse pointer\n");
            return;
        }
        AnimatedPointer& a = *e.anim;
        for (int i = 0; i < a.frameCount; ++i) {
            // The fresh copy is needed because the remap works in place and shown already holds
            // game palette indices.
            a.shown[i] = a.source[i];
            pictureRemap(a.shown[i].data(), e.palette, a.width, a.height);
        }
        int f = a.currentFrame;
        display(a.shown[f].data(), a.width, a.height, a.hotX[f], a.hotY[f], nullptr);
    }
}

void mouseShutdown() {
    // The cursor lets go of its image before the display buffers are cleared below.
    mouseSetShape(nullptr, 0, 0, 0, 0, 0, 0);
    mouseFreeCache();
    forgetAnimation();
    g_mouse.haveStill = false;
    g_mouse.current = -1;
    // The count can restart because all entries are free, and each gets a new stamp before it can
    // be compared.
    g_mouse.stampCounter = 1;
    for (std::vector<u8>& b : g_mouse.display) b.clear();
}

// An index outside the cache gives the default record, and a free entry leaves the size fields at
// their defaults.
MouseEntryInfo mouseEntryInfo(int entry) {
    MouseEntryInfo info;
    if (entry < 0 || entry >= kMouseCacheSize) return info;
    const CacheEntry& e = g_mouse.cache[entry];
    info.type = e.type;
    info.stamp = e.stamp;
    std::memcpy(info.name, e.name, sizeof info.name);
    std::memcpy(info.alias, e.alias, sizeof info.alias);
    if (e.still) {
        info.width = e.still->width;
        info.height = e.still->height;
    } else if (e.anim) {
        info.width = e.anim->width;
        info.height = e.anim->height;
        info.frameCount = e.anim->frameCount;
    }
    return info;
}

MouseAnimationInfo mouseAnimationInfo() {
    MouseAnimationInfo info;
    info.animating = g_mouse.animating;
    info.entry = g_mouse.curAnim;
    // A curAnim of 0 or more refers to an entry that holds an animation, since freeing the entry
    // resets it.
    if (g_mouse.curAnim >= 0) {
        const AnimatedPointer& a = *g_mouse.cache[g_mouse.curAnim].anim;
        info.currentFrame = a.currentFrame;
        info.targetFrame = a.targetFrame;
        info.direction = a.direction;
        info.nextStep = a.nextStep;
    }
    return info;
}

int mouseCurrentEntry() { return g_mouse.current; }

// Also drops the name hook, which mouseShutdown keeps.
void mousemgrReset() { g_mouse = MouseState{}; }
