/*
 * Keeps the linked list of space objects and the functions told of deletions in one shared state.
 * A record enters the list and the script handles when it is allocated, and leaves both during
 * objmgrDelete, normally through a callback the registry registers for itself. Deletion runs the
 * callbacks, then the object's own hook, and frees the record last, so both can still read it.
 * objmgrStartup should come before other registrations so that the registry's callback gets the
 * first slot; objmgrDeleteAll takes it out and objmgrInit puts it back.
 */
#include "space/world/objmgr.h"

#include <cstring>

#include "engine3d/bitmap.h"
#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "host/process.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "krx/core/textfield.h"
#include "script/intship.h"
#include "space/world/objdef.h"
#include "toolkit/icon.h"

namespace {

struct RegistryState {
    SpaceObject* head = nullptr;
    ObjmgrDeleteCallback callbacks[kObjMaxDeleteCallbacks] = {};
};

RegistryState g_reg;

// The registry's own notification: the script handle goes and the object
// leaves the list. Registered before any other module's.
void objmgrOnDelete(SpaceObject* object) {
    interpretFreeHandle(object, kScriptHandleSpaceObject);
    objmgrUnlink(object);
}

// Keeps objmgrInit from registering the notification a second time.
bool notificationRegistered() {
    for (ObjmgrDeleteCallback fn : g_reg.callbacks)
        if (fn == objmgrOnDelete) return true;
    return false;
}

// A sole member of the list has no neighbours, hence the test of the head. A record outside the
// list must have null prev and next for this to hold.
bool isLinked(const SpaceObject* object) {
    return object->prev || object->next || g_reg.head == object;
}

// A null array and null entries are accepted, so a partly filled record can be freed.
void freeStrings(char** strings, int count) {
    if (!strings) return;
    for (int i = 0; i < count; ++i)
        if (strings[i]) TRACKED_FREE(strings[i]);
    TRACKED_FREE(strings);
}

template <typename T>
void freeIf(T*& block) {
    if (block) TRACKED_FREE_AND_CLEAR(block);
}

// Everything a record owns, then the record.
void freeRecord(SpaceObject* object) {
    freeStrings(object->animationNames, object->animationCount);
    freeStrings(object->animationScenes, object->animationCount);
    // The current scene is one of levelScenes, which are freed below, so it is cleared here and
    // not freed a second time.
    object->scene = nullptr;
    freeIf(object->nextAnimation);
    freeIf(object->direction);
    if (object->icon) iconMgrFree(object->icon);
    freeIf(object->parts);
    runImageFree(object->radarPicture);
    if (object->levelScenes) {
        for (int i = 0; i < object->levelCount; ++i)
            if (object->levelScenes[i]) lwFreeScene(object->levelScenes[i]);
        TRACKED_FREE(object->levelScenes);
    }
    freeStrings(object->levelDirectories, object->levelCount);
    freeIf(object->levelRanges);
    if (object->object) objectFree(object->object);
    // bodyData and agent stay untouched: the record refers to them without owning them.
    TRACKED_FREE(object);
}

}  // namespace

void objmgrDeleteCallback(ObjmgrDeleteCallback fn) {
    for (ObjmgrDeleteCallback& slot : g_reg.callbacks) {
        // The lowest empty slot is taken, so after a removal the calling order follows the slots
        // and not the time of registration. The same function added twice is called twice for a
        // deletion.
        if (!slot) {
            slot = fn;
            return;
        }
    }
    debug_printf("Couldn't add objmgrDeleteCallback function\n");
    host::exitProcess(1);
}

void objmgrRemoveDeleteCallback(ObjmgrDeleteCallback fn) {
    for (ObjmgrDeleteCallback& slot : g_reg.callbacks) {
        if (slot == fn) {
            slot = nullptr;
            return;
        }
    }
}

SpaceObject* objmgrAlloc() {
    auto* object = static_cast<SpaceObject*>(TRACKED_CALLOC(1, sizeof(SpaceObject)));
    object->type = kObjExternal;
    // From here on the record is in the list without a 3D object; the update and drawing passes
    // test for that null.
    objmgrLink(object);
    return object;
}

void objmgrLink(SpaceObject* object) {
    IList<SpaceObject>::pushFront(g_reg.head, object);
    interpretNewHandle(object, kScriptHandleSpaceObject);
}

// The script handle stays in place; objmgrOnDelete releases it when the object really goes.
void objmgrUnlink(SpaceObject* object) { IList<SpaceObject>::unlink(g_reg.head, object); }

void objmgrMoveToTail(SpaceObject* object) {
    // Without this test an object outside the list would be linked in without the script handle
    // that objmgrLink gives.
    if (!isLinked(object)) return;
    objmgrUnlink(object);
    IList<SpaceObject>::pushBack(g_reg.head, object);
}

SpaceObject* objmgrAddExternal(Object3D* object3d, int type) {
    SpaceObject* object = objmgrAlloc();
    object->object = object3d;
    // Set directly and not through objmgrSetType, so even an asteroid stays at the head.
    object->type = static_cast<u32>(type);
    return object;
}

void objmgrDelete(SpaceObject* object) {
    if (!object) return;
    // The registry's own callback unlinks the object during this loop. Callbacks in later slots,
    // and the hook, see a record that is intact but no longer in the list.
    for (ObjmgrDeleteCallback fn : g_reg.callbacks)
        if (fn) fn(object);
    if (object->deleteHook) object->deleteHook(object, object->deleteArgument);
    // Without the registry's notification (after objmgrDeleteAll, before
    // objmgrInit) the record would be freed while still in the list.
    if (isLinked(object)) objmgrOnDelete(object);
    freeRecord(object);
}

void objmgrDeleteAll() {
    // The head is read afresh for each deletion, because a callback or hook may delete further
    // objects and make a saved successor stale.
    while (g_reg.head) {
        SpaceObject* head = g_reg.head;
        objmgrDelete(head);
    }
    // Removed after the loop, since the deletions use it to release handles and unlink.
    objmgrRemoveDeleteCallback(objmgrOnDelete);
}

SpaceObject* objmgrGetNext(const SpaceObject* object) { return object ? object->next : g_reg.head; }

SpaceObject* objmgrGetPrev(const SpaceObject* object) {
    if (object) return object->prev;
    SpaceObject* last = g_reg.head;
    while (last && last->next) last = last->next;
    return last;
}

SpaceObject* objmgrFindType(const SpaceObject* after, int type) {
    // The search starts behind the given object, so passing the last result back in walks through
    // the objects of one type.
    for (SpaceObject* o = objmgrGetNext(after); o; o = o->next)
        if (o->type == static_cast<u32>(type)) return o;
    return nullptr;
}

int objmgrGetType(const SpaceObject* object) { return static_cast<int>(object->type); }

void objmgrSetType(SpaceObject* object, int type) {
    object->type = static_cast<u32>(type);
    // Passes over the list start at the head, so the asteroid now comes behind the objects already
    // listed. A later change to another type does not move it back.
    if (type == kObjAsteroid) objmgrMoveToTail(object);
}

const char* objmgrGetName(const SpaceObject* object) { return object->name; }

void objmgrSetName(SpaceObject* object, const char* name) { copyTextField(object->name, name); }

Object3D* objmgrGetObject3D(const SpaceObject* object) { return object->object; }
void* objmgrGetPlanetData(const SpaceObject* object) { return object->bodyData; }
void objmgrSetPlanetData(SpaceObject* object, void* data) { object->bodyData = data; }

void objmgrSetLocation(SpaceObject* object, const i32 sector[3], const i32 system[3]) {
    object->location = galaxyLocationKept(sector, system);
}

const GalaxyLocation* objmgrGetLocation(const SpaceObject* object) {
    return object ? &object->location : nullptr;
}

// Replaces the whole value, unlike the two functions below, which change just the given bits.
void objmgrSetDrawFlags(SpaceObject* object, u32 flags) { object->drawFlags = flags; }
void objmgrSetFlags(SpaceObject* object, u32 bits) { object->flags |= bits; }
void objmgrClearFlags(SpaceObject* object, u32 bits) { object->flags &= ~bits; }

void objmgrSetDeleteHook(SpaceObject* object, SpaceObjectDeleteHook fn, std::uintptr_t argument) {
    object->deleteHook = fn;
    object->deleteArgument = argument;
}

void objmgrAddPart(SpaceObject* object, const char* name, u32 sceneObject, u32 polygon) {
    // Makes room for one more entry: with partCount 2 the block grows to 3 and the new part goes
    // to index 2. The block may move, so a pointer to a part must not be kept across this call.
    const size_t size = sizeof(SpaceObjectPart) * static_cast<size_t>(object->partCount + 1);
    object->parts = static_cast<SpaceObjectPart*>(
        object->parts ? TRACKED_REALLOC(object->parts, size) : TRACKED_MALLOC(size));
    SpaceObjectPart& part = object->parts[object->partCount++];
    // The added entry holds undefined bytes until it is cleared.
    std::memset(&part, 0, sizeof part);
    copyTextField(part.name, name);
    part.sceneObject = sceneObject;
    part.polygon = polygon;
}

void objmgrStartup() {
    objmgrScanObjects();
    objmgrDeleteCallback(objmgrOnDelete);
}

void objmgrInit() {
    // The notification is missing after objmgrDeleteAll, which takes it out at its end.
    if (!notificationRegistered()) objmgrDeleteCallback(objmgrOnDelete);
}

void objmgrShutdown() {
    objmgrFreeCatalogue();
    objmgrDeleteAll();
}

void objmgrReset() {
    while (g_reg.head) {
        SpaceObject* head = g_reg.head;
        // No callback unlinks the object on this path, so it is done by hand; the loop ends only
        // because the head moves on.
        objmgrUnlink(head);
        if (head->deleteHook) head->deleteHook(head, head->deleteArgument);
        freeRecord(head);
    }
    g_reg = RegistryState{};
    objmgrFreeCatalogue();
}
