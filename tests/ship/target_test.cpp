// Targets and sub-targets: stepping through ships and space objects, the
// sub-target order, parts of space objects, the nearest ship, retargeting
// when a target goes away, the scan handler and the identified mark.
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "script/intship.h"
#include "ship/bridge/target.h"
#include "ship/core/catalog.h"
#include "ship/core/create.h"
#include "ship/core/resource.h"
#include "ship/core/update.h"
#include "ship_fixture.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"

namespace shiptest {
namespace {

// The tests build ships and space objects by hand, step a ship's target and sub-target through
// them, and compare what the ship then points at. Ships lie along the z axis, so one number fixes
// how far apart they are. A walk starts from the target the last call left, so the order of calls
// within a test is part of what it checks.
class Targets : public ShipTest {
protected:
    void SetUp() override {
        ShipTest::SetUp();
        const i32 zero[3] = {0, 0, 0};
        spaceSetLocation(zero, zero, zero);  // the ships are made there
        shipInit();
    }
    ShipRecord* at(const char* name, float z, u32 flags = 0) {
        ShipRecord* s = makeShip(name);
        s->object = objectCreate();
        s->object->position.z = z;
        s->flags |= flags;
        return s;
    }
    // Parts are named part0, part1 and so on; with parts at 0 the part-owner walks pass the object
    // over.
    SpaceObject* body(const char* name, int type, u32 flags = 0, int parts = 0) {
        SpaceObject* o = objmgrAddExternal(objectCreate(), type);
        objmgrSetName(o, name);
        o->flags |= flags;
        for (int i = 0; i < parts; ++i)
            objmgrAddPart(o, ("part" + std::to_string(i)).c_str(), 0, 0);
        return o;
    }
    // The target's pointer is untyped, so type must be read before the cast; anything but
    // kTargetShip is read as a space object. A ship without a target gives "-".
    static std::string nameOf(const ShipRecord* ship) {
        const TargetRecord* t = ship->target;
        if (!t) return "-";
        return t->type == kTargetShip ? static_cast<const ShipRecord*>(t->pointer)->name
                                      : objmgrGetName(static_cast<const SpaceObject*>(t->pointer));
    }
};

TEST_F(Targets, SteppingGoesThroughEligibleShipsThenObjects) {
    ShipRecord* player = at("Player", 0);
    shipSetPlayerPointer(player);
    at("External Camera", 1);
    at("A", 10);
    at("Cloaked", 20, kShipCloaked);
    at("Hidden", 30, kShipHidden);
    at("B", 40);
    at("Dying", 50, kShipDying);
    at("Unscannable", 60, kShipUnscannable);
    at("Marked", 70, kShipDeleted);
    ShipRecord* elsewhere = at("Elsewhere", 80);
    // SetUp put system 0 in the location, so 3 places this ship in another system than the
    // player's, and the walk skips it.
    elsewhere->location.system[0] = 3;
    at("C", 90);
    // Objects are left out in two ways: the first of these by its type, the second by kObjHidden
    // on a type that is otherwise eligible, as Planet shows.
    body("Backdrop", kObjBackground);
    body("Veiled", kObjPlanet, kObjHidden);
    body("Moon", kObjMoon);
    body("Planet", kObjPlanet);  // new objects go to the head: the planet is first

    struct Step {
        void (*op)(ShipRecord*);
        const char* expected;
    };
    // Each row goes on from the target of the row before, starting with none. Forwards that is
    // three ships, two objects and round to A; the Prev rows then go back over the same ring, from
    // A to Moon, Planet and C.
    const Step forward[] = {
        {shipTargetNext, "A"},
        {shipTargetNext, "B"},
        {shipTargetNext, "C"},
        {shipTargetNext, "Planet"},
        {shipTargetNext, "Moon"},
        {shipTargetNext, "A"},     // objects end: ships again
        {shipTargetPrev, "Moon"},  // before the first ship: the last object
        {shipTargetPrev, "Planet"},
        {shipTargetPrev, "C"},  // before the first object: the last ship
    };
    for (const Step& s : forward) {
        s.op(player);
        EXPECT_EQ(nameOf(player), s.expected);
    }
    // The part-owner walk takes only objects with parts.
    body("Station", kObjPlanet, 0, 2);
    // The steps above end on C, from where the walk would go straight to Station; clearing the
    // target makes it begin at A.
    shipSetCurrentTarget(player, nullptr, 0);
    const char* owners[] = {"A", "B", "C", "Station", "A"};
    for (const char* name : owners) {
        shipTargetNextPartOwner(player);
        EXPECT_EQ(nameOf(player), name);
    }
}

// Backwards, the part-owner walk takes the ships from the last, then the
// last object in the list that has parts, then the ships again.
TEST_F(Targets, ThePartOwnerWalkGoesBackwardsTheSameWay) {
    ShipRecord* player = at("Player", 0);
    shipSetPlayerPointer(player);
    at("A", 10);
    at("B", 20);
    at("C", 30);
    body("Dock", kObjPlanet, 0, 1);
    body("Moon", kObjMoon);
    body("Station", kObjPlanet, 0, 2);  // the list: Station, Moon, Dock
    // Station and Dock both have parts; expecting Dock after A shows that the backward walk enters
    // the list at its tail.
    for (const char* name : {"C", "B", "A", "Dock", "C"}) {
        shipTargetPrevPartOwner(player);
        EXPECT_EQ(nameOf(player), name);
    }
}

TEST_F(Targets, FromTheLastShipWithoutObjectsSteppingWraps) {
    ShipRecord* player = at("Player", 0);
    shipSetPlayerPointer(player);
    at("A", 10);
    at("B", 20);
    for (const char* name : {"A", "B", "A"}) {
        shipTargetNext(player);
        EXPECT_EQ(nameOf(player), name);
    }
    // Nothing eligible: the target is cleared.
    ShipRecord* lone = at("Lone", 0);
    // The walk leaves out the player's ship, so with Lone in that role and the others cloaked no
    // candidate remains.
    shipSetPlayerPointer(lone);
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
        if (s != lone) s->flags |= kShipCloaked;
    shipTargetNext(lone);
    EXPECT_EQ(nameOf(lone), "-");
}

TEST_F(Targets, TheBuiltInOrderPicksZeltorsFirstAndSkipsWhatTheShipLacks) {
    dir.mkdir("ships/none");
    shipInitData();  // the built-in order: no "ships/suborder.txt"
    ShipRecord* player = at("Player", 0);
    ShipRecord* enemy = at("Enemy", 100);
    // Warp is added before Zeltors, so a first pick of Zeltors can only come from the built-in
    // order and not from the order of adding.
    ShipResource* warp = addResource(enemy, "Warp");
    ShipResource* zeltors = addResource(enemy, "Zeltors");
    ShipSystem* engineering = systemCreate("Engineering", 10);
    shipAddSystem(enemy, engineering);
    shipSetCurrentTarget(player, enemy, kTargetShip);
    // Targeting a ship picks no sub-target by itself; the first shipNextSubtarget call does. An
    // object with parts gets part 0 at once, as the next test shows.
    ASSERT_EQ(player->subtarget, nullptr);
    struct Expect {
        i32 type;
        void* target;
    };
    const Expect order[] = {{kSubtargetTypeResource, zeltors},
                            {kSubtargetTypeResource, warp},
                            {kSubtargetTypeSystem, engineering},
                            {kSubtargetTypeResource, zeltors}};
    for (const Expect& e : order) {
        shipNextSubtarget(player);
        ASSERT_NE(player->subtarget, nullptr);
        EXPECT_EQ(player->subtarget->type, e.type);
        EXPECT_EQ(player->subtarget->target, e.target);
    }
    // A resource of another ship is refused; the sub-target stays.
    ShipRecord* other = at("Other", 50);
    shipSetSubtarget(player, addResource(other, "Zeltors"), kSubtargetTypeResource);
    EXPECT_EQ(player->subtarget->target, zeltors);
    shipSetSubtarget(player, nullptr, 0);
    EXPECT_EQ(player->subtarget, nullptr);
}

TEST_F(Targets, AThreePartObjectReturnsToPartZero) {
    ShipRecord* player = at("Player", 0);
    SpaceObject* station = body("Station", kObjPlanet, 0, 3);
    shipSetCurrentTarget(player, station, kTargetObject);
    ASSERT_NE(player->subtarget, nullptr);
    EXPECT_EQ(player->subtarget->type, kSubtargetTypePart);
    EXPECT_EQ(player->subtarget->partIndex, 0);
    for (int expected : {1, 2, 0}) {
        shipNextSubtarget(player);
        EXPECT_EQ(player->subtarget->partIndex, expected);
    }
}

TEST_F(Targets, AGoneTargetGivesWayToTheNearestShip) {
    ShipRecord* player = at("Player", 0);
    shipSetPlayerPointer(player);
    // Measured from the player at 0, the ships are at 5, 100, 1000 and 50. Hunter is nearest, and
    // Friend would come second but for its flag.
    ShipRecord* hunter = at("Hunter", 5);
    ShipRecord* near = at("Near", 100);
    at("Far", 1000);
    at("Friend", 50, kShipFriendly);  // never the nearest target
    shipSetCurrentTarget(hunter, player, kTargetShip);
    shipTargetNearest(player);
    EXPECT_EQ(player->target->pointer, hunter);
    shipSetCurrentTarget(player, near, kTargetShip);
    // Freeing a ship must not leave a target record pointing at it, so the player is retargeted
    // within the call, here from Near to Hunter.
    shipFree(near);
    EXPECT_EQ(nameOf(player), "Hunter");
    // A deleted space object likewise.
    SpaceObject* moon = body("Moon", kObjMoon);
    // Hunter loses its own target here, but the distance still counts from the player's ship, so
    // Hunter ends with itself as target.
    shipSetCurrentTarget(hunter, moon, kTargetObject);
    objmgrDelete(moon);
    EXPECT_EQ(nameOf(hunter), "Hunter");  // the nearest to the player's ship
}

TEST_F(Targets, TheScanHandlerGetsTheTargetsHandle) {
    // The procedure traces its one argument, which makes the handle passed to it visible as an
    // "i:" entry.
    ScriptProgram* program = script(R"(
.proc scan(h)
    get h
    trace
    ret 0
.end
.main
.end
)");
    ASSERT_NE(program, nullptr);
    ShipRecord* player = at("Player", 0);
    ShipRecord* enemy = at("Enemy", 10);
    shipSetScanHandler(player, handler(program, "scan").procedure, program);
    shipCallScanHandler(player);  // no target: the null handle
    shipSetCurrentTarget(player, enemy, kTargetShip);
    shipCallScanHandler(player);
    const std::string handle =
        "i:" + std::to_string(static_cast<i32>(interpretGetShipHandle(enemy)));
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:0", handle}));
}

TEST_F(Targets, IdentifiedMarksTheShip) {
    ShipRecord* ship = at("Ship", 0);
    shipMarkIdentified(ship, 1);
    EXPECT_TRUE(ship->flags & kShipIdentified);
    shipMarkIdentified(ship, 0);
    EXPECT_FALSE(ship->flags & kShipIdentified);
}

}  // namespace
}  // namespace shiptest
