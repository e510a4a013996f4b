/*
 * Keeps a catalogue of the directories under "objects", sorted by type, and builds space objects
 * from their definition files. A scan fills the catalogue, and creation looks class names up in
 * it, so the scan comes first. Creation parses the definition into animations and levels, loads
 * one scene per level with one clip per animation, then sets the start animation, radius, icon and
 * place. An animation's index is also its clip number, so the order of the list has to be kept.
 */
#include "space/world/objdef.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <utility>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "host/process.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/core/textline.h"
#include "krx/files/db.h"
#include "krx/files/slist.h"
#include "media/sound.h"
#include "script/intrpret.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"
#include "toolkit/icon.h"

namespace {

constexpr int kScanLineSize = 80;         // catalogue scan: 79 characters
constexpr int kDefinitionLineSize = 256;  // definitions: 255 characters
constexpr int kSoundServiceEvery = 32;

// The arrays run in parallel: one index means the same object in all three, so a move in one has
// to be made in the others. The strings are copies owned here.
struct Catalogue {
    char** directories = nullptr;
    char** names = nullptr;
    int* types = nullptr;
    int count = 0;
};

Catalogue g_cat;

char* dupTextOrEmpty(const char* text) { return TRACKED_STRDUP(text ? text : ""); }

// Cuts a line at its first newline and its first carriage return.
void cutLine(char* line) {
    line[std::strcspn(line, "\n")] = '\0';
    line[std::strcspn(line, "\r")] = '\0';
}

std::string definitionPath(const char* directory) {
    char path[128];
    std::snprintf(path, sizeof path, "%s/%s/%s.obj", "objects", directory, directory);
    return path;
}

DbFile* openMapped(const std::string& path) {
    const std::string mapped = interpretMapName(path.c_str());
    return db_fopen(mapped.c_str(), "rb");
}

// Appends one entry to a tracked array of strings.
char** appendString(char** strings, int count, const char* text) {
    // count is the length before the call. The block may move when it grows, so callers must store
    // the returned pointer over the old one.
    const size_t size = sizeof(char*) * static_cast<size_t>(count + 1);
    strings = static_cast<char**>(strings ? TRACKED_REALLOC(strings, size) : TRACKED_MALLOC(size));
    strings[count] = dupTextOrEmpty(text);
    return strings;
}

template <typename T>
T* appendValue(T* values, int count, T value) {
    const size_t size = sizeof(T) * static_cast<size_t>(count + 1);
    values = static_cast<T*>(values ? TRACKED_REALLOC(values, size) : TRACKED_MALLOC(size));
    values[count] = value;
    return values;
}

// The scene file of an animation: its extension (when it has one) becomes
// ".sco"; a name without one stays as it is, so that it can name another
// animation.
std::string sceneFileName(const std::string& file) {
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) return file;
    return file.substr(0, dot) + ".sco";
}

// Takes name:file or name:file:next. The value "back:-fly.lws:default" stores the name "back" and
// the scene "-fly.sco" and puts "default" in nextNames. The minus stays in the text until
// objmgrLoadScenes turns it into a direction. parseDefinitionLine has already checked for the
// first colon, which keeps first + 1 within the text.
void addAnimation(SpaceObject* object, const char* value, std::vector<std::string>* nextNames) {
    const std::string text = value;
    const size_t first = text.find(':');
    const std::string name = text.substr(0, first);
    std::string rest = text.substr(first + 1);
    std::string next;
    const size_t second = rest.find(':');
    if (second != std::string::npos) {
        next = rest.substr(second + 1);
        rest = rest.substr(0, second);
    }
    const int n = object->animationCount;
    object->animationNames = appendString(object->animationNames, n, name.c_str());
    object->animationScenes = appendString(object->animationScenes, n, sceneFileName(rest).c_str());
    object->nextAnimation = appendValue<i8>(object->nextAnimation, n, -1);
    object->direction = appendValue<i8>(object->direction, n, 1);
    object->animationCount = n + 1;
    nextNames->push_back(next);
}

// For "low:500" the level gets the directory "low/" and the range 500. Its scene slot stays null
// until objmgrLoadScenes fills it.
void addLevel(SpaceObject* object, const char* value) {
    const char* colon = std::strchr(value, ':');
    const std::string directory = std::string(value, colon) + "/";
    const int n = object->levelCount;
    object->levelDirectories = appendString(object->levelDirectories, n, directory.c_str());
    object->levelRanges =
        appendValue<float>(object->levelRanges, n, std::strtof(colon + 1, nullptr));
    object->levelScenes = appendValue<LwScene*>(object->levelScenes, n, nullptr);
    object->levelCount = n + 1;
}

// One definition line; false when it is refused.
void parseDefinitionLine(SpaceObject* object, char* line, const char* directory,
                         std::string* texture, std::vector<std::string>* nextNames) {
    // The first colon splits key from value; later ones belong to the value. A line without one is
    // reported and dropped, and parsing goes on.
    char* colon = std::strchr(line, ':');
    if (!colon) {
        debug_printf("loadObjectData: Malformed line %s\n", line);
        return;
    }
    *colon = '\0';
    const char* key = line;
    const char* value = skipBlanks(colon + 1);
    if (!strcasecmp(key, "name")) {
        objmgrSetName(object, value);
    } else if (!strcasecmp(key, "scale")) {
        object->scale = std::strtof(value, nullptr);
    } else if (!strcasecmp(key, "type")) {
        const int type = objmgrTypeOfWord(value, true);
        if (type < 0)
            debug_printf("Unknown type %s\n", value);
        else
            object->type = static_cast<u32>(type);
    } else if (!strcasecmp(key, "texture")) {
        char path[128];
        std::snprintf(path, sizeof path, "%s/%s/%s", "objects", directory, value);
        *texture = path;
    } else if (!strcasecmp(key, "animation") || !strcasecmp(key, "range")) {
        // Both need their own ':' in the value.
        if (!std::strchr(value, ':')) {
            *colon = ':';
            // The colon was overwritten to end the key, so it is put back first to print the whole
            // line.
            debug_printf("loadObjectData: Malformed line %s\n", line);
            return;
        }
        if (!strcasecmp(key, "range"))
            addLevel(object, value);
        else
            addAnimation(object, value, nextNames);
    } else {
        debug_printf("loadObjectData: Unknown command %s\n", key);
    }
}

void swapLevels(SpaceObject* object, int a, int b) {
    std::swap(object->levelRanges[a], object->levelRanges[b]);
    std::swap(object->levelDirectories[a], object->levelDirectories[b]);
    std::swap(object->levelScenes[a], object->levelScenes[b]);
}

[[noreturn]] void fatal(const char* format, const char* text) {
    debug_printf(format, text);
    host::exitProcess(1);
}

// Opens picture 0000 only to see whether the object has icons of its own, else uses the "def"
// pictures. The doubled percent sign survives as one, so "rock" gives the pattern "rock%04d.icn".
// The definition must have been read before, because the type decides the base name.
void loadIcon(SpaceObject* object) {
    const char* base = object->type == kObjAsteroid ? "ast" : object->directory;
    char name[64];
    std::snprintf(name, sizeof name, "%s0000.icn", base);
    char pattern[64];
    if (DbFile* file = db_fopen(gameResolvePath(name), "rb")) {
        db_fclose(file);
        std::snprintf(pattern, sizeof pattern, "%s%%04d.icn", base);
    } else {
        std::snprintf(pattern, sizeof pattern, "def%%04d.gfx");
    }
    object->icon = iconMgrLoad(1, pattern, 0.0f, 0.0f, 0.0f, 1.0f);
}

// The order matters: the definition supplies the type and the animations, the scenes are loaded
// from those animations, objmgrSetAnimation needs the loaded scene, and the radius is measured on
// that scene's root.
SpaceObject* objmgrCreateEx(const char* directory, const char* textureDirectory, float x, float y,
                            float z, bool noCache) {
    SpaceObject* object = objmgrAlloc();
    spaceGetLocation(object->location.quadrant, object->location.sector, object->location.system);
    soundUpdate();
    copyTextField(object->directory, directory);
    // The catalogue name goes in first so that a name line in the definition can replace it, while
    // className keeps the catalogue's.
    const char* className = objmgrGetClassName(directory);
    objmgrSetName(object, className);
    copyTextField(object->className, className);

    const std::string path = definitionPath(directory);
    std::string texture;
    if (!loadObjectData(object, path.c_str(), directory, &texture))
        objmgrSetName(object, "Unknown Object");
    if (textureDirectory) texture = textureDirectory;

    if (object->animationCount == 0) fatal("Couldn't load %s\n", path.c_str());
    objmgrLoadScenes(object, directory, noCache, texture.empty() ? nullptr : texture.c_str());

    object->object = objectCreate();
    object->object->life = -1;
    objmgrSetAnimation(object, "default");
    if (object->scene && object->scene->root) {
        Object3D* sceneRoot = object->scene->root;
        objectComputeRadius(sceneRoot);
        object->object->radius = sceneRoot->radius;
        object->object->squaredRadius = sceneRoot->squaredRadius;
    }
    loadIcon(object);
    objectSetPosition(object->object, x, y, z);
    soundUpdate();

    if (object->type == kObjCorona) {
        objmgrMoveToTail(object);
    } else if (object->type == kObjAsteroid && !object->radarPicture) {
        // The loaded picture is only needed to make the runs and is freed here. When it is
        // missing, the asteroid is still created.
        int width = 0, height = 0;
        if (u8* picture = pictureLoad("rdr01ast.gfx", &width, &height)) {
            object->radarPicture = bitmapMakeRuns(picture, width, height);
            object->radarWidth = static_cast<u32>(width);
            object->radarHeight = static_cast<u32>(height);
            TRACKED_FREE(picture);
        } else {
            debug_printf("Couldn't load %s\n", gameResolvePath("rdr01ast.gfx"));
        }
    }
    return object;
}

}  // namespace

// ---- the catalogue ----------------------------------------------------

int objmgrTypeOfWord(const char* word, bool withZeltor) {
    struct Word {
        const char* text;
        int type;
    };
    static const Word kWords[] = {
        {"asteroid", kObjAsteroid}, {"planet", kObjPlanet},         {"sun", kObjSun},
        {"moon", kObjMoon},         {"background", kObjBackground}, {"corona", kObjCorona},
        {"zeltor", kObjZeltor},
    };
    for (const Word& w : kWords) {
        // Without withZeltor the word counts as unknown. The catalogue scan asks that way and
        // files such objects under type 0, while the definition parser gets the real type.
        if (!withZeltor && w.type == kObjZeltor) continue;
        if (!strcasecmp(word, w.text)) return w.type;
    }
    return -1;
}

void objmgrScanObjects() {
    objmgrFreeCatalogue();
    int count = 0;
    char** directories = fileListDirectories("objects", &count);
    if (!directories || count <= 0) {
        if (directories) fileListFreeDirectories(directories);
        debug_printf("No objects directory!\n");
        host::exitProcess(1);
    }
    g_cat.directories =
        static_cast<char**>(TRACKED_CALLOC(static_cast<size_t>(count), sizeof(char*)));
    g_cat.names = static_cast<char**>(TRACKED_CALLOC(static_cast<size_t>(count), sizeof(char*)));
    g_cat.types = static_cast<int*>(TRACKED_CALLOC(static_cast<size_t>(count), sizeof(int)));
    g_cat.count = count;
    for (int i = 0; i < count; ++i) {
        const char* directory = directories[i];
        g_cat.directories[i] = dupTextOrEmpty(directory);
        // An object whose definition is missing or lacks these lines is listed under its directory
        // name with type 0.
        std::string name = directory;
        int type = 0;
        if (DbFile* file = openMapped(definitionPath(directory))) {
            char line[kScanLineSize];
            while (db_fgets(line, sizeof line, file)) {
                cutLine(line);
                // The prefix must start the line and include the colon; letter case is free. The
                // loop reads to the end of the file, so the last matching line wins.
                const bool isName = !strncasecmp(line, "Name:", 5);
                if (!isName && strncasecmp(line, "Type:", 5)) continue;
                const char* value = skipBlanks(line + 5);
                if (isName) {
                    name = value;
                } else {
                    const int t = objmgrTypeOfWord(value, false);
                    type = t < 0 ? 0 : t;
                }
            }
            db_fclose(file);
        }
        g_cat.names[i] = dupTextOrEmpty(name.c_str());
        g_cat.types[i] = type;
    }
    fileListFreeDirectories(directories);
    // Selection sort by type: each position takes the first entry of the
    // smallest type among the rest.
    for (int i = 0; i < count; ++i) {
        // Equal types can change their order: A, B, C with types 2, 2, 1 become C, B, A, because A
        // is swapped into C's place.
        int best = i;
        for (int j = i + 1; j < count; ++j)
            if (g_cat.types[j] < g_cat.types[best]) best = j;
        if (best == i) continue;
        std::swap(g_cat.directories[i], g_cat.directories[best]);
        std::swap(g_cat.names[i], g_cat.names[best]);
        std::swap(g_cat.types[i], g_cat.types[best]);
    }
}

// Pointers handed out by the getters and lookups end here. The cleared struct makes a second call,
// or one before the first scan, do nothing.
void objmgrFreeCatalogue() {
    for (int i = 0; i < g_cat.count; ++i) {
        if (g_cat.directories[i]) TRACKED_FREE(g_cat.directories[i]);
        if (g_cat.names[i]) TRACKED_FREE(g_cat.names[i]);
    }
    if (g_cat.directories) TRACKED_FREE(g_cat.directories);
    if (g_cat.names) TRACKED_FREE(g_cat.names);
    if (g_cat.types) TRACKED_FREE(g_cat.types);
    g_cat = Catalogue{};
}

char** objmgrGetCatalogueDirectories() { return g_cat.directories; }
char** objmgrGetCatalogueNames() { return g_cat.names; }
int* objmgrGetCatalogueTypes() { return g_cat.types; }
int objmgrGetCatalogueCount() { return g_cat.count; }

const char* objmgrGetClassName(const char* directory) {
    for (int i = 0; i < g_cat.count; ++i)
        if (!strcasecmp(g_cat.directories[i], directory)) return g_cat.names[i];
    return nullptr;
}

const char* objmgrGetDirectoryByName(const char* className) {
    for (int i = 0; i < g_cat.count; ++i)
        if (!strcasecmp(g_cat.names[i], className)) return g_cat.directories[i];
    return nullptr;
}

// ---- definitions ----------------------------------------------------------

int loadObjectData(SpaceObject* object, const char* path, const char* directory,
                   std::string* texture) {
    DbFile* file = openMapped(path);
    if (!file) return 0;
    // Holds one entry per animation added by this call, indexed like the object's arrays, so the
    // object must arrive without animations.
    std::vector<std::string> nextNames;
    char line[kDefinitionLineSize];
    for (int number = 1;; ++number) {
        if (number % kSoundServiceEvery != 0) soundUpdate();
        if (!db_fgets(line, sizeof line, file)) break;
        if (line[0] == '#') continue;
        cutLine(line);
        parseDefinitionLine(object, line, directory, texture, &nextNames);
    }
    db_fclose(file);
    // Follow-up names are looked up only now, when the whole list is known, so a line can name an
    // animation defined below it. An unknown name gives -1, the same as none.
    for (int i = 0; i < object->animationCount; ++i) {
        const std::string& next = nextNames[static_cast<size_t>(i)];
        if (!next.empty())
            object->nextAnimation[i] = static_cast<i8>(objmgrFindAnimation(object, next.c_str()));
    }
    return 1;
}

// The index serves all the animation arrays and is the clip number in objmgrSetAnimation. When a
// name is defined twice, the first is found.
int objmgrFindAnimation(const SpaceObject* object, const char* name) {
    for (int i = 0; i < object->animationCount; ++i)
        if (!strcasecmp(object->animationNames[i], name)) return i;
    return -1;
}

// Follows names until the text is no longer an animation's name, then takes it as a file. With
// "default" stored as "fly.sco", the text "-default" loses its sign, leads to "fly.sco" and gives
// "low/fly.sco" for the level "low/". The sign affects the direction, not the file.
std::string objmgrAnimationPath(const SpaceObject* object, const char* levelDirectory,
                                const char* text) {
    if (*text == '-' || *text == '+') ++text;
    // Each step follows one animation; more steps than animations is a loop.
    for (int steps = 0; steps <= object->animationCount; ++steps) {
        const int index = objmgrFindAnimation(object, text);
        if (index < 0) break;
        text = object->animationScenes[index];
        if (*text == '-') ++text;
    }
    return std::string(levelDirectory) + text;
}

void objmgrLoadScenes(SpaceObject* object, const char* directory, bool noCache,
                      const char* textureDirectory) {
    // An object without range lines still needs one level, because the loading loop and
    // levelScenes[0] at the end work on levels. It gets range 0.
    if (object->levelCount == 0) {
        object->levelDirectories = appendString(nullptr, 0, "");
        object->levelRanges = appendValue<float>(nullptr, 0, 0.0f);
        object->levelScenes = appendValue<LwScene*>(nullptr, 0, nullptr);
        object->levelCount = 1;
    }
    // Sorts by rising range before loading, so 500, 0, 100 become 0, 100, 500 and index 0 is the
    // level with the smallest range.
    for (int i = 0; i < object->levelCount; ++i) {
        int best = i;
        for (int j = i + 1; j < object->levelCount; ++j)
            if (object->levelRanges[j] < object->levelRanges[best]) best = j;
        if (best != i) swapLevels(object, i, best);
    }
    for (int level = 0; level < object->levelCount; ++level) {
        // The key joins object directory and level, as in "rock-low/". The texture is not part of
        // it, so a caller with its own texture has to set noCache to keep scenes with different
        // textures apart.
        char key[96];
        std::snprintf(key, sizeof key, "%s-%s", directory, object->levelDirectories[level]);
        LwScene* scene = nullptr;
        if (noCache || !lwFindScene(key, &scene)) {
            scene = nullptr;
            // Each animation must add a clip to the same scene in list order, even when several
            // lead to one file, so that clip numbers match animation indexes.
            for (int a = 0; a < object->animationCount; ++a) {
                const std::string path = objmgrAnimationPath(
                    object, object->levelDirectories[level], object->animationScenes[a]);
                // A later animation's missing file gives back the scene so
                // far: only a clip more says it was loaded.
                const int before = scene ? scene->clipCount : 0;
                scene = lwLoadSceneFile(scene, path.c_str(), textureDirectory);
                if (!scene || scene->clipCount == before)
                    fatal("Couldn't find animation %s\n", path.c_str());
            }
            if (!noCache && scene) lwAddScene(key, scene);
        }
        object->levelScenes[level] = scene;
    }
    // Needed for scenes found in the cache too, because the texts and directions belong to the
    // object, not to the scene.
    for (int a = 0; a < object->animationCount; ++a) {
        char* file = object->animationScenes[a];
        if (file[0] == '-') {
            // The length including the minus equals the rest plus its terminator: for "-fly.sco" 8
            // bytes move. The ranges overlap, hence memmove.
            std::memmove(file, file + 1, std::strlen(file));
            object->direction[a] = -1;
        } else {
            object->direction[a] = 1;
        }
    }
    object->scene = object->levelScenes[0];
}

// ---- creation -------------------------------------------------------------

SpaceObject* objmgrCreate(const char* directory, float x, float y, float z) {
    return objmgrCreateEx(directory, nullptr, x, y, z, false);
}

// Bypasses the scene cache, so each call loads the files anew and its texture does not reach other
// objects of the directory.
SpaceObject* objmgrCreateTextured(const char* directory, const char* textureDirectory, float x,
                                  float y, float z) {
    return objmgrCreateEx(directory, textureDirectory, x, y, z, true);
}

// An unknown name stops the animation and returns 0 without touching the scene's clip. Scene and
// directions come from objmgrLoadScenes, which has to run first.
int objmgrSetAnimation(SpaceObject* object, const char* name) {
    const int index = objmgrFindAnimation(object, name);
    if (index < 0) {
        object->animationRunning = 0;
        return 0;
    }
    lwSetClip(object->scene, index, object->direction[index]);
    object->animationRunning = 1;
    return 1;
}
