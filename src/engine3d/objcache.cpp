/*
 * Keeps a growing table of loaded models under short keys built from their paths and hands out
 * placed copies of them. A request turns its path into a key, searches the table without regard to
 * case, and on a miss loads and scales a master and appends it before copying. The table owns the
 * masters until objcacheFree.
 */
#include "engine3d/objcache.h"

#include <cstring>
#include <string_view>

#include "engine3d/lib3d.h"
#include "engine3d/motion.h"
#include "host/files.h"
#include "krx/core/textfield.h"

namespace {

constexpr int kGrowBy = 32;

struct CacheEntry {
    Object3D* object;
    char key[kObjcacheKeySize];
};

struct ObjcacheState {
    CacheEntry* entries = nullptr;
    int count = 0;
    int capacity = 0;
};

ObjcacheState g_objcache;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The short form of a directory component.
std::string_view shortName(std::string_view component) {
    struct Rule {
        const char* name;
        const char* written;
    };
    static const Rule kRules[] = {{"ships", ""},     {"objects", ""},  {"obj", "o"},
                                  {"high", "h"},     {"medium", "m"},  {"low", "l"},
                                  {"pieces1", "p1"}, {"pieces2", "p2"}};
    for (const Rule& r : kRules)
        if (host::equalNoCase(component, r.name)) return r.written;
    return component;
}

Object3D* placedCopy(const Object3D* master, float x, float y, float z, ObjcacheCopyRoutine copy) {
    Object3D* o = copy(master);
    objectSetPosition(o, x, y, z);
    return o;
}

// A failed load still yields an empty object, and the cache keeps that too, so a missing file is
// not tried again until the cache is freed.
Object3D* loadMaster(const char* path, const char* textureDirectory, float scale) {
    Object3D* master = objectLoadPositioned(path, textureDirectory, 0, 0, 0);
    if (!master) master = objectCreate();
    if (scale != 0.0f && scale != 1.0f) objectScale(master, scale, scale, scale);
    return master;
}

}  // namespace

// For "/ships/high/wing.lwo" the leading separator goes, "ships" becomes empty and "high" becomes
// "h", which gives "/h/wing". Names are cut at their first dot, so wing.a.lwo and wing.b.lwo share
// a key.
int objcacheMakeKey(char* out, const char* path) {
    std::string key;
    std::string_view p(path);
    if (!p.empty() && isSeparator(p.front())) p.remove_prefix(1);
    for (;;) {
        size_t sep = p.find_first_of("/\\");
        std::string_view component = p.substr(0, sep);
        std::string_view name = component.substr(0, component.find('.'));
        if (sep == std::string_view::npos) {
            key += name;  // the file name, without its extension
            break;
        }
        if (name.size() > kObjcacheComponentMax) {
            out[0] = 0;
            return 0;
        }
        key += shortName(name);
        key += '/';
        p.remove_prefix(sep + 1);
    }
    // One byte is kept for the terminator, so a key holds at most 31 characters.
    if (key.size() > kObjcacheKeySize - 1) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, key.c_str(), key.size() + 1);
    return 1;
}

// The table takes over the object. Duplicate keys are not checked, and the lookup finds the
// earliest. Growing may move the entries, so keep the returned index and not a pointer to an
// entry.
int objcacheAdd(Object3D* object, const char* key) {
    if (g_objcache.count == g_objcache.capacity) {
        g_objcache.capacity += kGrowBy;
        g_objcache.entries = static_cast<CacheEntry*>(LIB3D_REALLOC(
            g_objcache.entries, sizeof(CacheEntry) * static_cast<size_t>(g_objcache.capacity)));
    }
    CacheEntry& e = g_objcache.entries[g_objcache.count];
    e.object = object;
    copyTextField(e.key, key);
    return g_objcache.count++;
}

Object3D* objcacheLoadWith(const char* path, const char* textureDirectory, float x, float y,
                           float z, float scale, ObjcacheCopyRoutine copy) {
    char key[kObjcacheKeySize];
    if (!objcacheMakeKey(key, path)) {
        // Too long to key: an uncached model, placed like a copy.
        Object3D* o = loadMaster(path, textureDirectory, scale);
        objectSetPosition(o, x, y, z);
        return o;
    }
    // The key leaves out scale and texture directory, so a later call gets the master as it was
    // first loaded, whatever values it passes.
    for (int i = 0; i < g_objcache.count; ++i)
        if (host::equalNoCase(g_objcache.entries[i].key, key))
            return placedCopy(g_objcache.entries[i].object, x, y, z, copy);
    Object3D* master = loadMaster(path, textureDirectory, scale);
    objcacheAdd(master, key);
    return placedCopy(master, x, y, z, copy);
}

Object3D* objcacheLoad(const char* path, const char* textureDirectory, float x, float y, float z,
                       float scale) {
    return objcacheLoadWith(path, textureDirectory, x, y, z, scale, objectCopy);
}

int objcacheCount() { return g_objcache.count; }

void objcacheInit() {}

void objcacheFree() {
    // Copies made by objectCopy outlive their master, since they hold their own references to the
    // shared arrays.
    for (int i = 0; i < g_objcache.count; ++i) objectFree(g_objcache.entries[i].object);
    LIB3D_FREE(g_objcache.entries);
    g_objcache = ObjcacheState{};
}

void objcacheClose() { objcacheFree(); }
