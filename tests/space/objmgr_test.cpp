/*
 * Checks the object registry: list order, lookups, type and name changes, and above all what a
 * deletion runs and in which order. The callbacks write to one shared log, so a test can compare
 * the whole sequence at once. objmgrInit registers the notification that unlinks a deleted object,
 * and has to come before other registrations if that is to take slot 0. objmgrDeleteAll drops this
 * notification, so objmgrInit is called again to restore it.
 */
#include "space/world/objmgr.h"

#include <string>
#include <vector>

#include "engine3d/object.h"
#include "host/process.h"
#include "krx/core/debug.h"
#include "space/world/objdef.h"
#include "space_fixture.h"

namespace {

using spacetest::SpaceTest;

std::vector<std::string> g_calls;

// Besides the name it records whether the object still has a neighbour, which shows if unlinking
// came first. That means something only while another object is in the list, as a lone one has no
// neighbours anyway.
void noteA(SpaceObject* o) {
    g_calls.push_back(std::string("A:") + o->name + (o->next || o->prev ? ":linked" : ":unlinked"));
}
void noteB(SpaceObject* o) { g_calls.push_back(std::string("B:") + o->name); }
void ownHook(SpaceObject* o, std::uintptr_t argument) {
    g_calls.push_back(std::string("own:") + o->name + ":" + std::to_string(argument));
}
void dummy(SpaceObject*) {}

class ObjmgrTest : public SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        // The log is a global and would carry entries over from an earlier test in the same
        // process.
        g_calls.clear();
    }
    SpaceObject* make(const char* name, int type) {
        SpaceObject* o = objmgrAlloc();
        objmgrSetName(o, name);
        o->type = static_cast<u32>(type);
        return o;
    }
    // Walks from the head, so the newest object normally comes first.
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o))
            names.push_back(o->name);
        return names;
    }
};

TEST_F(ObjmgrTest, ThirtyTwoCallbacksFitAndAnEmptiedSlotIsReused) {
    for (int i = 0; i < kObjMaxDeleteCallbacks; ++i) objmgrDeleteCallback(dummy);
    // One of the 32 slots is freed. Without this the next registration would be one too many and
    // end the program.
    objmgrRemoveDeleteCallback(dummy);
    objmgrDeleteCallback(noteB);
    SpaceObject* a = make("a", kObjPlanet);
    objmgrDelete(a);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B:a"}));
}

TEST_F(ObjmgrTest, TheThirtyThirdRegistrationPrintsItsMessage) {
    for (int i = 0; i < kObjMaxDeleteCallbacks; ++i) objmgrDeleteCallback(dummy);
    // The table is filled in this process, and the child process inherits it, so a single further
    // call is enough to overflow it.
    EXPECT_EXIT(
        {
            spacetest::debugToStderr();
            objmgrDeleteCallback(dummy);
        },
        testing::ExitedWithCode(1), "Couldn't add objmgrDeleteCallback function");
}

TEST_F(ObjmgrTest, DeletionRunsCallbacksInSlotOrderThenTheOwnHookThenFrees) {
    objmgrInit();  // the registry's own notification takes slot 0
    objmgrDeleteCallback(noteB);
    objmgrDeleteCallback(noteA);
    SpaceObject* a = make("a", kObjPlanet);
    // Gives a neighbour to a, without which ":unlinked" would prove nothing.
    make("b", kObjMoon);
    objmgrSetDeleteHook(a, ownHook, 7);
    objmgrDelete(a);
    // Callbacks run in the order registered, not by name. The object's own hook comes last, with
    // the argument 7 it was set with, and the object can still be read at that point.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B:a", "A:a:unlinked", "own:a:7"}));
    EXPECT_EQ(order(), (std::vector<std::string>{"b"}));
}

TEST_F(ObjmgrTest, ListOrderLookupsAndTheTail) {
    EXPECT_EQ(objmgrGetNext(nullptr), nullptr);
    EXPECT_EQ(objmgrGetPrev(nullptr), nullptr);
    make("p1", kObjPlanet);
    SpaceObject* sun = make("sun", kObjSun);
    make("p2", kObjPlanet);
    EXPECT_EQ(order(), (std::vector<std::string>{"p2", "sun", "p1"}));
    EXPECT_EQ(objmgrFindType(nullptr, kObjSun), sun);
    // The search begins after the object passed in, so the only sun does not find itself.
    EXPECT_EQ(objmgrFindType(sun, kObjSun), nullptr);
    // Null stands for the end of the list here, as it stands for the head in objmgrGetNext.
    EXPECT_STREQ(objmgrGetPrev(nullptr)->name, "p1");
    // An object made an asteroid goes to the tail.
    objmgrSetType(sun, kObjAsteroid);
    EXPECT_EQ(order(), (std::vector<std::string>{"p2", "p1", "sun"}));
    // Names are cut to 31 characters.
    objmgrSetName(sun, std::string(40, 'x').c_str());
    EXPECT_EQ(std::string(sun->name), std::string(31, 'x'));
}

TEST_F(ObjmgrTest, DeleteAllThenInitUnlinksCorrectly) {
    objmgrInit();
    objmgrDeleteCallback(noteB);
    make("a", kObjPlanet);
    make("b", kObjPlanet);
    objmgrDeleteAll();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B:b", "B:a"})) << "callbacks see list order";
    EXPECT_EQ(objmgrGetNext(nullptr), nullptr);
    objmgrInit();
    SpaceObject* c = make("c", kObjPlanet);
    make("d", kObjPlanet);
    // c is the older of the two and so sits at the tail; removing it must leave d as the whole
    // list.
    objmgrDelete(c);
    EXPECT_EQ(order(), (std::vector<std::string>{"d"}));
    // Without the notification (after delete-all, before init) a deletion
    // still leaves the list sound.
    objmgrDeleteAll();
    make("e", kObjPlanet);
    SpaceObject* f = make("f", kObjPlanet);
    objmgrDelete(f);
    EXPECT_EQ(order(), (std::vector<std::string>{"e"}));
}

TEST_F(ObjmgrTest, ExternalObjectsPartsAndLocations) {
    Object3D* debris = objectCreate();
    // The registry takes over an existing 3D object, which is why the test never frees debris
    // itself.
    SpaceObject* o = objmgrAddExternal(debris, kObjExternal);
    EXPECT_EQ(objmgrGetObject3D(o), debris);
    objmgrAddPart(o, "bridge", 2, 14);
    objmgrAddPart(o, "engine", 3, 9);
    ASSERT_EQ(o->partCount, 2);
    EXPECT_STREQ(o->parts[1].name, "engine");
    EXPECT_EQ(o->parts[1].polygon, 9u);
    // Each coordinate wraps into 0 to 15: sector 17 becomes 1, -1 becomes 15, and system 31
    // becomes 15.
    const i32 sector[3] = {17, 2, -1};
    const i32 system[3] = {3, 31, 4};
    objmgrSetLocation(o, sector, system);
    const GalaxyLocation* l = objmgrGetLocation(o);
    EXPECT_EQ(l->sector[0], 1);
    EXPECT_EQ(l->sector[2], 15);
    EXPECT_EQ(l->system[1], 15);
    objmgrDelete(o);  // frees the 3D object with it (checked under asan)
}

}  // namespace
