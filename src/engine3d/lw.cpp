/*
 * Loads LightWave scene files into a tree of 3D objects with keyframed clips, plays those clips
 * and draws the result. The first file loaded into a scene defines its objects; a further file
 * adds a clip, matched to the objects by name. In play, lwSetClip picks a clip, lwAdvance moves
 * its frame by elapsed time, and lwDrawScene poses the objects through lwApplyFrame and draws
 * them. Copies of a scene have their own objects and play state but share frames, boxes, pivots
 * and names through reference counts. Hooks and the scene cache live in one module-wide state, and
 * the object hook must be set before a scene with objects is loaded.
 */
#include "engine3d/lw.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine3d/lib3d.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/view.h"
#include "host/process.h"
#include "krx/core/textfield.h"

namespace {

constexpr size_t kLineChars = 99;  // a line read takes at most this many characters
constexpr size_t kMaxSceneFile = 16u << 20;
constexpr float kDegrees = 0.017453293f;
constexpr int kCacheNameSize = 32;
constexpr size_t kCountedHeader = 16;  // keeps the data 16-byte aligned

// The scene is a private copy owned by the cache, freed by lwFreeScenes. The entry has no
// destructor, so dropping one without lwFreeScene loses the scene.
struct SceneCacheEntry {
    char name[kCacheNameSize];
    LwScene* scene;
};

// The hooks start out empty, so the code tests a hook before it calls it. Without an object hook
// loading ends the program; the game hooks are optional.
struct LwState {
    LwLoadObjectHook loadObject = nullptr;
    LwGameHooks game;
    std::vector<SceneCacheEntry> cache;
};

LwState g_lw;

// Callers carry on as if the tested condition held, for example by indexing with the value just
// checked, so this must not return. The message is cut to 255 characters.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fatal(const char* format, ...) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    lib3dPrintf("%s", text);
    host::exitProcess(1);
}

std::string mapName(const std::string& name) {
    return g_lw.game.mapName ? g_lw.game.mapName(name.c_str()) : name;
}

// ---- lines and words ----------------------------------------------------------

// A scene file in memory, read line by line as fgets with a buffer of 100
// would: at most 99 characters a read.
class SceneText {
public:
    // Keeps a view of the buffer, not a copy, so the buffer must outlive the reader.
    SceneText(const u8* data, size_t size)
        : data_(reinterpret_cast<const char*>(data)), size_(size) {}
    size_t position() const { return at_; }
    // Lets the object list be read in two passes and then the same text again for the clip. Only
    // pass a value that position() gave, or the next read may start inside a line.
    void seek(size_t at) { at_ = at; }
    bool atEnd() const { return at_ >= size_; }

    // The next non-empty line without its newline and trailing blanks;
    // false at the end of the file.
    bool next(std::string* line) {
        while (at_ < size_) {
            size_t end = at_;
            while (end < size_ && end - at_ < kLineChars && data_[end] != '\n') ++end;
            // The newline counts towards the 99 characters. A line of exactly 99 characters leaves
            // its newline for the next read, which then sees an empty line and skips it. A line of
            // 150 comes back as two lines, of 99 and 51 characters.
            if (end < size_ && data_[end] == '\n' && end - at_ < kLineChars) ++end;
            std::string raw(data_ + at_, end - at_);
            at_ = end;
            const size_t newline = raw.find('\n');
            if (newline != std::string::npos) raw.resize(newline);
            while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r'))
                raw.pop_back();
            if (raw.empty()) continue;
            *line = raw;
            return true;
        }
        // The caller's string is left as it was, so at the end of the file it still holds the line
        // read before.
        return false;
    }

private:
    const char* data_;
    size_t size_;
    size_t at_ = 0;
};

// Runs of blanks and tabs count as one separator, so no word is empty.
std::vector<std::string> lwSplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.emplace_back(line, start, i - start);
    }
    return words;
}

// A line shorter than the prefix compares unequal, so no length check is needed. Longer keywords
// that begin with the prefix match as well.
bool startsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// Both the object list and the clip reader use this to find where an object's section starts. They
// have to agree, since the clip reader refuses more sections than the list has objects.
bool isObjectLine(const std::string& line) {
    return startsWith(line, "LoadObject") || startsWith(line, "AddNullObject");
}

// The part after the last '/' or '\'.
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Text that is no number gives 0 and raises no error; the same goes for integer below.
float number(const std::string& word) {
    return static_cast<float>(std::strtod(word.c_str(), nullptr));
}
long integer(const std::string& word) { return std::strtol(word.c_str(), nullptr, 10); }

// trunc(1000 / fps). Rates of 0 and above 1000 give 0 (one frame per
// call); a rate so slow that the time does not fit is the longest time.
u32 msPerFrame(float fps) {
    // Written as a negated range test so that a NaN rate, which fails both comparisons, also gives
    // 0. At 30 frames per second the result is 33, the fraction of 33.33 being dropped.
    if (!(fps > 0.0f && fps <= 1000.0f)) return 0;
    const float ms = 1000.0f / fps;
    return ms < 4294967296.0f ? static_cast<u32>(ms) : 0xFFFFFFFFu;
}

// ---- counted arrays -----------------------------------------------------------

template <typename T>
T* zeroedArray(int count) {
    // At least one element is allocated, so a scene without objects still gets a real block that
    // can be counted and released.
    const size_t bytes = sizeof(T) * static_cast<size_t>(std::max(count, 1));
    auto* p = static_cast<T*>(lwAllocCounted(bytes));
    std::memset(static_cast<void*>(p), 0, bytes);
    return p;
}

// Copies of a scene add a reference to the frame table but not to the matrices and positions
// inside it. The inner arrays therefore have to be released here before the table's count drops
// from 1 to 0, while the table can still be read.
void releaseFrames(LwClip& clip) {
    if (!clip.frames) return;
    // The frame table and its arrays go together, at the last reference.
    i32* count = reinterpret_cast<i32*>(reinterpret_cast<u8*>(clip.frames) - kCountedHeader);
    if (*count == 1)
        for (int f = 0; f < clip.frameCount; ++f) {
            lwRelease(clip.frames[f].matrices);
            lwRelease(clip.frames[f].positions);
        }
    lwRelease(clip.frames);
    clip.frames = nullptr;
}

// ---- scene building -------------------------------------------------------------

LwScene* newScene() {
    auto* scene = static_cast<LwScene*>(LIB3D_MALLOC(sizeof(LwScene)));
    std::memset(scene, 0, sizeof *scene);
    scene->root = objectCreate();
    // The objects carry their index, from 0 up, as user data; -1 tells the root apart from them.
    objectSetUserData(scene->root, -1);
    return scene;
}

void lwLinkObjects(LwScene* scene) {
    for (int i = 0; i < scene->objectCount; ++i) {
        Object3D* o = scene->objects[i];
        if (!o) continue;
        const u8 parent = scene->parents[i];
        // kLwRoot is a marker and not an index, so it must be tested before the array is read. A
        // parent slot that holds no object falls back to the root, which keeps the child in the
        // tree.
        Object3D* to = parent == kLwRoot ? scene->root : scene->objects[parent];
        objectAttach(to ? to : scene->root, o);
    }
    objectComputeRadius(scene->root);
}

// The parent indices must name objects and form no cycle.
void checkParents(const LwScene* scene) {
    const int n = scene->objectCount;
    for (int i = 0; i < n; ++i) {
        const u8 parent = scene->parents[i];
        // Parents are stored from 0 but numbered from 1 in the file, hence the added 1 in the
        // message.
        if (parent != kLwRoot && parent >= n)
            fatal("bad parent object %d for %s\n", parent + 1, scene->names[i]);
        int at = i;
        // A chain without a cycle passes through each object at most once, so it reaches the root
        // in at most n steps. With two objects that name each other, the walk goes 0, 1, 0 and
        // stops at step 2.
        for (int steps = 0; scene->parents[at] != kLwRoot; ++steps) {
            if (steps >= n) fatal("parent objects of %s form a cycle\n", scene->names[i]);
            at = scene->parents[at];
        }
    }
}

// The names in one counted block: the pointers, then the strings (entries
// past the names given are empty).
char** packNames(const std::vector<std::string>& names, int count) {
    // Sizes the block first, then fills it. With 8-byte pointers, the names "a" and "bc" take 16
    // bytes of pointers and 2 + 3 bytes of text, 21 in all. As the pointers lead into their own
    // block, one lwRelease frees everything and copies of a scene can share it.
    const size_t slots = static_cast<size_t>(std::max(count, 1));
    size_t bytes = slots * sizeof(char*);
    for (size_t i = 0; i < slots; ++i) bytes += (i < names.size() ? names[i].size() : 0) + 1;
    auto* block = static_cast<u8*>(lwAllocCounted(bytes));
    auto** pointers = reinterpret_cast<char**>(block);
    char* text = reinterpret_cast<char*>(block + slots * sizeof(char*));
    for (size_t i = 0; i < slots; ++i) {
        const std::string empty;
        const std::string& name = i < names.size() ? names[i] : empty;
        pointers[i] = text;
        std::memcpy(text, name.c_str(), name.size() + 1);
        text += name.size() + 1;
    }
    return pointers;
}

// Makes two passes over the rest of the file: the first counts the object lines so the arrays can
// be sized, the second fills them. The reader is left at the end of the file, so the caller has to
// seek back.
void lwReadObjectList(LwScene* scene, SceneText& text, const std::string& base,
                      const char* textureDirectory) {
    if (scene->objects) fatal("objpool already defined for animation\n");
    const size_t start = text.position();
    std::string line;
    int count = 0;
    while (text.next(&line))
        if (isObjectLine(line)) ++count;
    if (count > kLwMaxObjects) fatal("Too many objects! %d %d\n", count, kLwMaxObjects);
    text.seek(start);
    scene->objectCount = count;
    scene->objects = static_cast<Object3D**>(
        LIB3D_MALLOC(sizeof(Object3D*) * static_cast<size_t>(std::max(count, 1))));
    std::memset(scene->objects, 0, sizeof(Object3D*) * static_cast<size_t>(std::max(count, 1)));
    scene->parents = zeroedArray<u8>(count);
    scene->names = zeroedArray<char[kLwNameSize]>(count);
    scene->shared = zeroedArray<u8>(count);

    std::vector<std::string> whole;  // the objects' whole names so far
    int index = -1;
    bool parentsOver = false;  // a light or camera section began
    while (text.next(&line)) {
        if (!isObjectLine(line)) {
            // Lines ahead of the first object belong to the file's header, and there is no object
            // yet to give a parent to.
            if (index < 0) continue;
            if (startsWith(line, "AddLight") || startsWith(line, "ShowCamera") ||
                startsWith(line, "AmbientColor") || startsWith(line, "AmbIntensity"))
                parentsOver = true;
            // Lights and cameras may have parents too. Without the flag, their ParentObject lines
            // would overwrite the parent of the last object read.
            if (!parentsOver && startsWith(line, "ParentObject")) {
                const std::vector<std::string> w = lwSplitWords(line);
                if (w.size() < 2) fatal("bad parent object line, got %s\n", line.c_str());
                const long n = integer(w[1]);
                if (n < 0 || n > count)
                    fatal("bad parent object %ld for %s\n", n, scene->names[index]);
                // The file counts objects from 1 and uses 0 for none: ParentObject 3 is stored as
                // 2, and ParentObject 0 as kLwRoot. A parent may come later in the file than its
                // child, so linking waits until the whole list is read.
                scene->parents[index] = n == 0 ? kLwRoot : static_cast<u8>(n - 1);
            }
            continue;
        }
        ++index;
        parentsOver = false;
        const std::vector<std::string> w = lwSplitWords(line);
        if (w.size() != 2) fatal("Error parsing object line, got %s\n", line.c_str());
        if (!g_lw.loadObject) fatal("No load object function given to anim loader\n");
        const std::string name = baseName(w[1]);
        int first = -1, earlier = 0;
        for (int j = 0; j < index; ++j) {
            // Only objects that were loaded themselves are compared, so first is always an
            // original and never a copy. Case is ignored.
            if (scene->shared[j] != kLwNoShare) continue;
            if (strcasecmp(whole[static_cast<size_t>(j)].c_str(), name.c_str()) == 0) {
                first = j;
                break;
            }
        }
        // Counts the original and its copies so far, which gives the suffix of the new name. Three
        // lines for "ship" become "ship", "ship-1" and "ship-2".
        if (first >= 0)
            for (int j = 0; j < index; ++j)
                if (scene->shared[j] == first || j == first) ++earlier;
        Object3D* o = nullptr;
        if (first >= 0) {
            o = objectCopy(scene->objects[first]);
            scene->shared[index] = static_cast<u8>(first);
            whole.push_back(name + "-" + std::to_string(earlier));
        } else {
            scene->shared[index] = kLwNoShare;
            whole.push_back(name);
            if (startsWith(line, "AddNullObject")) {
                o = objectCreate();
            } else {
                // The hook gets only the base name under "obj/"; directories written in the scene
                // file are dropped.
                const std::string path = base + "obj/" + name;
                o = g_lw.loadObject(path.c_str(), textureDirectory, 0.0f, 0.0f, 0.0f);
            }
        }
        copyTextField(scene->names[index], whole.back().c_str());
        if (!o) fatal("Couldn't find object %s\n", name.c_str());
        objectSetUserData(o, index);
        scene->objects[index] = o;
        scene->parents[index] = kLwRoot;
    }
    // Names are packed once the list is complete, because the block is sized for them exactly. The
    // parent check has to come before the linking, as a cycle would be built into the object tree.
    scene->wholeNames = packNames(whole, count);
    checkParents(scene);
    lwLinkObjects(scene);
}

// Appends a zeroed clip and its pivot array. Both tables may move when they grow, so a LwClip
// reference or pointer taken earlier is no longer valid after this call. The entries of clips and
// pivots with the same index belong together.
LwClip& lwAddClip(LwScene* scene) {
    const int n = scene->clipCount + 1;
    scene->clips =
        static_cast<LwClip*>(LIB3D_REALLOC(scene->clips, sizeof(LwClip) * static_cast<size_t>(n)));
    scene->pivots = static_cast<Point3D**>(
        LIB3D_REALLOC(scene->pivots, sizeof(Point3D*) * static_cast<size_t>(n)));
    LwClip& clip = scene->clips[n - 1];
    std::memset(&clip, 0, sizeof clip);
    clip.flags = kLwClipTimed;
    scene->pivots[n - 1] = zeroedArray<Point3D>(scene->objectCount);
    scene->clipCount = n;
    return clip;
}

// One header line: the keyword and its number.
float headerValue(SceneText& text, const char* keyword) {
    // Header lines are taken in a fixed order; a different keyword in this place ends the program.
    std::string line;
    if (!text.next(&line)) fatal("couldn't read %d things, got %s\n", 2, "");
    const std::vector<std::string> w = lwSplitWords(line);
    if (w.size() < 2) fatal("couldn't read %d things, got %s\n", 2, line.c_str());
    if (w[0] != keyword) fatal("Expecting %s, got %s\n", keyword, line.c_str());
    return number(w[1]);
}

// The object whose whole name equals the name, case ignored as the object
// list ignores it; with several, the n-th of them is the n-th copy.
int objectNamed(const LwScene* scene, const std::string& name, int occurrence) {
    std::vector<int> matches;
    for (int i = 0; i < scene->objectCount; ++i)
        if (scene->wholeNames && strcasecmp(scene->wholeNames[i], name.c_str()) == 0)
            matches.push_back(i);
    if (matches.empty()) return -1;
    // A clip names its second "ship" as "ship-1", which normally matches one entry, so the
    // occurrence is cut to the last match there is.
    return matches[static_cast<size_t>(
        std::min<int>(occurrence, static_cast<int>(matches.size()) - 1))];
}

// Reads an ObjectMotion section into the clip's frames of one object.
void readMotion(SceneText& text, LwClip& clip, int object, int firstFrame, int lastFrame,
                const std::string& sceneName, float divisor) {
    std::string line;
    if (!text.next(&line) || lwSplitWords(line).empty() || lwSplitWords(line)[0] != "9")
        fatal("Badly formed objectmotion section, got %s\n", line.c_str());
    std::string countLine;
    if (!text.next(&countLine))
        fatal("%s: not enough frames to fill animation, needed %d got %s\n", sceneName.c_str(),
              static_cast<int>(clip.frameCount), "");
    const std::vector<std::string> cw = lwSplitWords(countLine);
    const long keys = cw.empty() ? 0 : integer(cw[0]);
    // The file must announce at least one key per frame of the clip, so motion with sparse keys is
    // refused. Keys that turn out to be missing or out of range are made up for by the fill at the
    // end.
    if (keys < clip.frameCount)
        fatal("%s: not enough frames to fill animation, needed %d got %s\n", sceneName.c_str(),
              static_cast<int>(clip.frameCount), countLine.c_str());
    std::vector<bool> keyed(static_cast<size_t>(clip.frameCount), false);
    int stored = 0;
    // Keys up to the file's count, never past the end of the file.
    for (long k = 0; k < keys && stored < clip.frameCount; ++k) {
        std::string values, timing;
        if (!text.next(&values)) break;
        // A key takes two lines. The first holds position x, y, z in words 0 to 2 and angles in
        // degrees about Y, X and Z in words 3, 4 and 5, followed by three values that are not
        // used. The second starts with the frame number.
        const std::vector<std::string> v = lwSplitWords(values);
        if (v.size() < 9) fatal("Not enough data in motion line %s\n", values.c_str());
        if (!text.next(&timing)) break;
        const std::vector<std::string> t = lwSplitWords(timing);
        if (t.size() < 5) fatal("Not enough data in motion line %s\n", timing.c_str());
        const long frame = integer(t[0]);
        if (frame < firstFrame || frame > lastFrame) continue;
        // Frames are stored from 0: with a first frame of 10, key 12 goes to index 2. The range
        // test above keeps the index inside the clip.
        const int at = static_cast<int>(frame - firstFrame);
        Matrix3 rz, ry, rx, zy;
        matRotZ(&rz, number(v[5]) * kDegrees);
        matRotY(&ry, number(v[3]) * kDegrees);
        matRotX(&rx, number(v[4]) * kDegrees);
        // Matrix products depend on their order. Z and Y are combined first and X joins last;
        // swapping the calls would turn the object differently.
        matMultiply(&ry, &rz, &zy);  // Rz x Ry
        matMultiply(&rx, &zy, &clip.frames[at].matrices[object]);
        clip.frames[at].positions[object] = {number(v[0]) / divisor, number(v[1]) / divisor,
                                             number(v[2]) / divisor};
        // Every stored key counts, a frame keyed twice too.
        ++stored;
        // As repeated keys use up the count, a later frame can be left without one. In a clip of 3
        // frames with keys 0, 0, 1, 2, reading stops after key 1, and frame 2 takes the pose of
        // frame 1 below.
        keyed[static_cast<size_t>(at)] = true;
    }
    // A frame without a key repeats the last keyed one (identity and the
    // origin before any).
    Matrix3 matrix;
    matIdentity(&matrix);
    Point3D position{0, 0, 0};
    for (int f = 0; f < clip.frameCount; ++f) {
        if (keyed[static_cast<size_t>(f)]) {
            matrix = clip.frames[f].matrices[object];
            position = clip.frames[f].positions[object];
        } else {
            clip.frames[f].matrices[object] = matrix;
            clip.frames[f].positions[object] = position;
        }
    }
}

void applyFrame(LwScene* scene, const LwClip& clip, int frame) {
    for (int i = 0; i < scene->objectCount; ++i) {
        Object3D* o = scene->objects[i];
        if (!o) continue;
        o->orientation = clip.frames[frame].matrices[i];
        o->position = clip.frames[frame].positions[i];
    }
    // Takes the box stored for this frame by lwComputeClipBounds, which spares a walk over the
    // whole tree each time a frame is shown.
    scene->root->boxMin = clip.boxMin[frame];
    scene->root->boxMax = clip.boxMax[frame];
}

void setPivots(LwScene* scene, int clip) {
    for (int i = 0; i < scene->objectCount; ++i)
        if (scene->objects[i]) scene->objects[i]->pivot = scene->pivots[clip][i];
}

// Poses the real objects in every frame in turn and stores the root's box for each. The objects
// are left in the clip's last frame, so a frame must be applied before they are drawn. Needs the
// objects linked to the root.
void lwComputeClipBounds(LwScene* scene, LwClip& clip) {
    for (int f = 0; f < clip.frameCount; ++f) {
        for (int i = 0; i < scene->objectCount; ++i) {
            Object3D* o = scene->objects[i];
            if (!o) continue;
            o->orientation = clip.frames[f].matrices[i];
            o->position = clip.frames[f].positions[i];
        }
        objectComputeRadius(scene->root);
        clip.boxMin[f] = scene->root->boxMin;
        clip.boxMax[f] = scene->root->boxMax;
    }
}

}  // namespace

// ---- counted blocks -------------------------------------------------------------

void* lwAllocCounted(size_t bytes) {
    // The count sits in the first 4 bytes of the header and starts at 1, the caller's own
    // reference. The data behind it is not cleared. Such a block must be freed by lwRelease, since
    // its pointer is not the start of the allocation.
    auto* block = static_cast<u8*>(LIB3D_MALLOC(kCountedHeader + bytes));
    *reinterpret_cast<i32*>(block) = 1;
    return block + kCountedHeader;
}

// The count is a plain integer without locking, so scenes that share blocks must be handled by one
// thread at a time.
void lwAddRef(void* block) {
    if (block) ++*reinterpret_cast<i32*>(static_cast<u8*>(block) - kCountedHeader);
}

void lwRelease(void* block) {
    if (!block) return;
    u8* start = static_cast<u8*>(block) - kCountedHeader;
    i32& count = *reinterpret_cast<i32*>(start);
    if (--count <= 0) LIB3D_FREE(start);
}

void lwSetLoadObjectHook(LwLoadObjectHook hook) { g_lw.loadObject = hook; }
void lwSetGameHooks(const LwGameHooks& hooks) { g_lw.game = hooks; }

// ---- loading ------------------------------------------------------------------

LwScene* lwLoadSceneFile(LwScene* scene, const char* name, const char* textureDirectory) {
    if (!name) return scene;
    const std::string path = name;
    const size_t slash = path.find_last_of("/\\");
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash) + "/";
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find('.');
    const std::string listName = dot == std::string::npos ? file + ".scs" : file;
    const std::string sceneName = dot == std::string::npos ? file : file.substr(0, dot);
    // The map hook turns the list name into a leading path. If it answers "data/" for "walk.scs",
    // the name "anims/walk" gives the base "data/anims/" and the file "data/anims/walk.lws", which
    // goes through the hook once more before it is opened.
    const std::string base = mapName(listName) + directory;
    const std::string fileName = base + sceneName + ".lws";

    size_t size = 0;
    u8* data = lib3dReadWholeFile(mapName(fileName).c_str(), kMaxSceneFile, &size);
    if (!data) {
        lib3dPrintf("couldn't load animation %s for read\n", fileName.c_str());
        return scene;
    }
    SceneText text(data, size);
    std::string line;
    if (!text.next(&line) || !startsWith(line, "LWSC")) {
        lib3dPrintf("%s not a valid scene file\n", base.c_str());
        LIB3D_FREE(data);
        return scene;
    }
    text.next(&line);  // the format version

    if (!scene) scene = newScene();
    // Objects come from the first file only; later files must use names from that list. Reading
    // the list runs to the end of the text, so the reader goes back to the header lines for the
    // clip.
    if (!scene->objects) {
        const size_t listStart = text.position();
        lwReadObjectList(scene, text, base, textureDirectory);
        text.seek(listStart);
    }

    // The reference stays valid through this function because no further clip is added in it.
    LwClip& clip = lwAddClip(scene);
    const int clipIndex = scene->clipCount - 1;
    const float first = headerValue(text, "FirstFrame");
    const float last = headerValue(text, "LastFrame");
    // The line must be there, but its value is not used.
    headerValue(text, "FrameStep");
    const float fps = headerValue(text, "FramesPerSecond");
    // Frame numbers that are no 32-bit integers make no clip.
    for (const float v : {first, last})
        if (!(std::fabs(v) < 2147483648.0f))
            fatal("bad frame range %g to %g in %s\n", static_cast<double>(first),
                  static_cast<double>(last), sceneName.c_str());
    const long firstFrame = static_cast<long>(first);
    const long lastFrame = static_cast<long>(last);
    // Both ends count, so frames 1 to 30 make 30. The limit below is the largest value the 16-bit
    // frameCount can hold.
    const long frames = lastFrame - firstFrame + 1;
    if (frames < 1 || frames > 0x7FFF)
        fatal("bad frame range %ld to %ld in %s\n", firstFrame, lastFrame, sceneName.c_str());
    clip.frameCount = static_cast<i16>(frames);
    clip.currentFrame = 0;
    clip.framesPerSecond = fps;
    clip.msPerFrame = msPerFrame(fps);
    clip.frames = zeroedArray<LwFrame>(clip.frameCount);
    for (int f = 0; f < clip.frameCount; ++f) {
        clip.frames[f].matrices = zeroedArray<Matrix3>(scene->objectCount);
        clip.frames[f].positions = zeroedArray<Point3D>(scene->objectCount);
        // An object that has no motion in this file keeps these values: no rotation, at the
        // origin.
        for (int i = 0; i < scene->objectCount; ++i) matIdentity(&clip.frames[f].matrices[i]);
    }
    clip.boxMin = zeroedArray<Point3D>(clip.frameCount);
    clip.boxMax = zeroedArray<Point3D>(clip.frameCount);

    // Object sections.
    const float divisor = static_cast<float>(std::max(objectGetLoadDivisor(), 1));
    std::vector<std::string> seen;
    bool have = text.next(&line);
    int sections = 0;
    while (have && isObjectLine(line)) {
        if (++sections > scene->objectCount)
            fatal("Too many objects! %d %d\n", sections, static_cast<int>(scene->objectCount));
        const std::vector<std::string> w = lwSplitWords(line);
        if (w.size() < 2) fatal("bad object load line, got %s\n", line.c_str());
        std::string objectName = baseName(w[1]);
        int earlier = 0;
        for (const std::string& s : seen)
            if (strcasecmp(s.c_str(), objectName.c_str()) == 0) ++earlier;
        seen.push_back(objectName);
        // Builds the same suffix as the object list, so the second section for "ship" finds
        // "ship-1". The plain base name goes into seen, or a third section would not be counted as
        // another "ship".
        if (earlier > 0) objectName.append("-").append(std::to_string(earlier));
        const int object = objectNamed(scene, objectName, earlier);
        if (object < 0) fatal("couldn't find object name %s\n", objectName.c_str());
        have = false;
        // Reads on to the next object line, which is kept in line for the outer loop. At the end
        // of the file have stays false and the outer loop ends.
        while (text.next(&line)) {
            if (isObjectLine(line)) {
                have = true;
                break;
            }
            if (startsWith(line, "ObjectMotion")) {
                readMotion(text, clip, object, static_cast<int>(firstFrame),
                           static_cast<int>(lastFrame), sceneName, divisor);
            } else if (startsWith(line, "PivotPoint")) {
                const std::vector<std::string> p = lwSplitWords(line);
                if (p.size() != 4) fatal("badly formed pivot line %s\n", line.c_str());
                // Pivots are divided by the same number as the motion positions, so that both stay
                // in one scale.
                scene->pivots[clipIndex][object] = {number(p[1]) / divisor, number(p[2]) / divisor,
                                                    number(p[3]) / divisor};
            }
        }
    }
    LIB3D_FREE(data);
    lwComputeClipBounds(scene, clip);
    setPivots(scene, 0);
    return scene;
}

LwScene* lwLoadScene(LwScene* scene, const char* name) {
    return lwLoadSceneFile(scene, name, nullptr);
}

// ---- clips --------------------------------------------------------------------

void lwSetClip(LwScene* scene, int clip, int direction) {
    if (!scene || clip < 0 || clip >= scene->clipCount) return;
    scene->currentClip = clip;
    LwClip& c = scene->clips[clip];
    // Direction 1 starts at frame 0 and any other value at the last frame, 29 in a clip of 30,
    // ready for negative steps. Clearing the accumulated time keeps a rest from earlier play from
    // moving the clip at once.
    c.currentFrame = static_cast<i16>(direction == 1 ? 0 : c.frameCount - 1);
    c.accumulated = 0;
    setPivots(scene, clip);
    scene->root->boxMin = c.boxMin[c.currentFrame];
    scene->root->boxMax = c.boxMax[c.currentFrame];
}

// Returns 1 when a step would go past either end; the frame then stays on that end, and looping is
// up to the caller. In a clip of 10 frames, going from 8 to 9 returns 0 and the next step returns
// 1. A negative step plays backwards.
int lwAdvance(LwScene* scene, int step) {
    if (!scene || scene->currentClip < 0 || scene->currentClip >= scene->clipCount) return 0;
    LwClip& c = scene->clips[scene->currentClip];
    if ((c.flags & kLwClipStopped) || step == 0) return 0;
    u32 n = 1;
    if ((c.flags & kLwClipTimed) && c.msPerFrame != 0) {
        // Whole frames are taken from the accumulated time and the rest is kept for the next call.
        // At 33 ms a frame, a rest of 20 plus 50 new ms gives 2 steps and leaves 4. With less than
        // one frame's time, n is 0 and the frame stays. An untimed clip, or one with msPerFrame 0,
        // moves one step per call.
        c.accumulated += g_lw.game.frameDelta ? g_lw.game.frameDelta() : 0;
        n = c.accumulated / c.msPerFrame;
        c.accumulated %= c.msPerFrame;
    }
    int ended = 0;
    int frame = c.currentFrame;
    for (u32 i = 0; i < n; ++i) {
        frame += step;
        if (frame >= c.frameCount) {
            frame = c.frameCount - 1;
            ended = 1;
        } else if (frame < 0) {
            frame = 0;
            ended = 1;
        }
        // Since step is not 0 here, an end is met after at most frameCount steps, so a long pause
        // with a huge n does not make a long loop.
        if (ended) break;  // further steps stay at the end
    }
    c.currentFrame = static_cast<i16>(frame);
    return ended;
}

void lwApplyFrame(LwScene* scene) {
    if (!scene || scene->currentClip < 0 || scene->currentClip >= scene->clipCount) return;
    const LwClip& c = scene->clips[scene->currentClip];
    applyFrame(scene, c, c.currentFrame);
}

float lwDrawScene(Object3D* object, LwScene* scene, u32 drawFlags) {
    if (!viewCurrent()) return 0.0f;
    if (!scene) return polyDrawObject(object, drawFlags);
    // The scene hangs under the object only while it is drawn, so it takes the object's place in
    // the world. It must be detached again so that one scene can be drawn under different objects.
    objectAttach(object, scene->root);
    lwApplyFrame(scene);
    Point3D sun;
    if (g_lw.game.sunPosition && g_lw.game.setLightDirection && g_lw.game.sunPosition(&sun)) {
        // The vector runs from the sun to the object and is not normalised. The light is set
        // before the draw call so that it applies to this object.
        const Point3D direction{object->position.x - sun.x, object->position.y - sun.y,
                                object->position.z - sun.z};
        g_lw.game.setLightDirection(&direction);
    }
    const float distance = polyDrawObject(object, drawFlags);
    objectDetach(scene->root);
    return distance;
}

void lwSetClipTimed(LwScene* scene, int on) {
    if (!scene || scene->currentClip >= scene->clipCount) return;
    LwClip& c = scene->clips[scene->currentClip];
    if (on)
        c.flags |= kLwClipTimed;
    else
        c.flags &= ~kLwClipTimed;
}

void lwSetClipRate(LwScene* scene, float framesPerSecond) {
    if (!scene || scene->currentClip >= scene->clipCount) return;
    LwClip& c = scene->clips[scene->currentClip];
    c.framesPerSecond = framesPerSecond;
    // Rate 0 stops the clip and leaves msPerFrame as it was; any other rate starts it again. A
    // negative rate, or one above 1000, gives msPerFrame 0 and so one step per call; playing
    // backwards is done by the step of lwAdvance.
    if (framesPerSecond != 0.0f) {
        c.msPerFrame = msPerFrame(framesPerSecond);
        c.flags &= ~kLwClipStopped;
    } else {
        c.flags |= kLwClipStopped;
    }
}

// ---- copies and freeing -----------------------------------------------------------

LwScene* lwCopyScene(const LwScene* scene) {
    if (!scene) return nullptr;
    LwScene* copy = newScene();
    copy->objectCount = scene->objectCount;
    copy->currentClip = 0;
    const size_t objects = static_cast<size_t>(std::max(scene->objectCount, 1));
    copy->objects = static_cast<Object3D**>(LIB3D_MALLOC(sizeof(Object3D*) * objects));
    for (int i = 0; i < scene->objectCount; ++i) {
        copy->objects[i] = scene->objects[i] ? objectCopy(scene->objects[i]) : nullptr;
        if (copy->objects[i]) objectSetUserData(copy->objects[i], i);
    }
    copy->parents = scene->parents;
    copy->names = scene->names;
    copy->wholeNames = scene->wholeNames;
    copy->shared = scene->shared;
    lwAddRef(copy->parents);
    lwAddRef(copy->names);
    lwAddRef(copy->wholeNames);
    lwAddRef(copy->shared);
    copy->clipCount = scene->clipCount;
    if (scene->clipCount > 0) {
        const size_t clips = static_cast<size_t>(scene->clipCount);
        copy->clips = static_cast<LwClip*>(LIB3D_MALLOC(sizeof(LwClip) * clips));
        // Copies the clip records with their current frame, accumulated time, rate and flags, so
        // that each scene plays on its own from here. The pointers inside are copied as they are,
        // which is why each block gets a reference below.
        std::memcpy(copy->clips, scene->clips, sizeof(LwClip) * clips);
        copy->pivots = static_cast<Point3D**>(LIB3D_MALLOC(sizeof(Point3D*) * clips));
        for (int c = 0; c < scene->clipCount; ++c) {
            lwAddRef(copy->clips[c].frames);
            lwAddRef(copy->clips[c].boxMin);
            lwAddRef(copy->clips[c].boxMax);
            copy->pivots[c] = scene->pivots[c];
            lwAddRef(copy->pivots[c]);
        }
    }
    if (copy->objects && copy->parents) lwLinkObjects(copy);
    return copy;
}

void lwFreeScene(LwScene* scene) {
    if (!scene) return;
    for (int i = 0; i < scene->objectCount; ++i) {
        Object3D* o = scene->objects ? scene->objects[i] : nullptr;
        if (!o) continue;
        // Links are cut on both sides before anything is freed. Otherwise objectFree on the root
        // could reach the objects, and the loop below would free them a second time.
        o->parent = o->firstChild = o->nextSibling = nullptr;
    }
    if (scene->root) {
        scene->root->firstChild = nullptr;
        objectFree(scene->root);
    }
    for (int i = 0; i < scene->objectCount; ++i)
        if (scene->objects && scene->objects[i]) objectFreeOne(scene->objects[i]);
    lwRelease(scene->parents);
    lwRelease(scene->names);
    lwRelease(scene->wholeNames);
    lwRelease(scene->shared);
    for (int c = 0; c < scene->clipCount; ++c) {
        // Gives up this scene's references only; the blocks live on while another copy holds them.
        releaseFrames(scene->clips[c]);
        lwRelease(scene->clips[c].boxMin);
        lwRelease(scene->clips[c].boxMax);
        lwRelease(scene->pivots[c]);
    }
    LIB3D_FREE(scene->objects);
    LIB3D_FREE(scene->clips);
    LIB3D_FREE(scene->pivots);
    LIB3D_FREE(scene);
}

// ---- cache ----------------------------------------------------------------------

void lwAddScene(const char* name, const LwScene* scene) {
    if (!name || !scene) return;
    SceneCacheEntry entry{};
    copyTextField(entry.name, name);
    entry.scene = lwCopyScene(scene);
    g_lw.cache.push_back(entry);
}

// Gives out a fresh copy that the caller has to free, so users of one cached scene can play it
// independently. Names are compared with case, unlike object names. Without a match, *scene is not
// touched.
int lwFindScene(const char* name, LwScene** scene) {
    if (!name || !scene) return 0;
    for (const SceneCacheEntry& e : g_lw.cache)
        if (std::strcmp(e.name, name) == 0) {
            *scene = lwCopyScene(e.scene);
            return 1;
        }
    return 0;
}

// Copies handed out earlier stay usable, as they hold their own references.
void lwFreeScenes() {
    for (SceneCacheEntry& e : g_lw.cache) lwFreeScene(e.scene);
    g_lw.cache.clear();
}

void lwInit() {}
void lwExit() {}

void lwReset() {
    // Must come before the state is replaced, which would drop the cached pointers without freeing
    // their scenes. The hooks are cleared too, so they have to be set again before the next load.
    lwFreeScenes();
    g_lw = LwState{};
}
