// The motion and target operations: every operation's arguments against
// good, stale, wrong-kind and out-of-table handles; placement through the
// ship model or as plain objects, the push clear of other ships, ranges,
// relative positions, walks and filters, AI orders, courses, tractor beams,
// targets, sub-targets, marked parts and hails.
#include "scriptops_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "ai/plans/plan_args.h"
#include "ai/plans/shipai.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "game/scriptops/intmotion.h"
#include "krx/core/alloc.h"
#include "script/intship.h"
#include "ship/bridge/target.h"
#include "ship/combat/tractorbeam.h"
#include "ship/control/comm.h"
#include "ship/core/create.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace scriptopstest {

namespace {

// Builds ships, space objects and small models, runs script bodies on their handles and compares
// the script error, the traced results, the debug text and the records themselves. One fixture
// makes the things and takes the models apart again; a second adds a fixed cast whose handles
// stand in the tables as placeholders, filled in just before a body runs. Handles are written into
// the scripts as signed decimals, so ship handles come out negative, which one test relies on.
// Where a rule is easier to see without a script, the tests call the operations' own helper
// functions directly.
std::string num(u32 handle) { return std::to_string(static_cast<i32>(handle)); }

// A one-triangle model part whose first vertex is `first`, the others one
// step along x and y from it (facing +z).
Object3D* triangle(const Point3D& first) {
    // The edges from the first vertex are (1, 0, 0) and (0, 1, 0), whose cross product is (0, 0,
    // 1). That order of the corners is what makes the triangle face +z; swapping the last two
    // would turn it round.
    Object3D* o = objectCreate();
    const Point3D pts[3] = {
        first, {first.x + 1, first.y, first.z}, {first.x, first.y + 1, first.z}};
    o->pointCount = 3;
    o->points = objectAllocPoints(3);
    std::memcpy(o->points, pts, sizeof pts);
    // Three corner indices of two bytes each make the 6 bytes.
    o->indexHeap = objectAllocBytes(6);
    o->indexHeapSize = 6;
    o->polygonCount = 1;
    o->polygons = objectAllocPolygons(1);
    auto* cursor = reinterpret_cast<u16*>(o->indexHeap);
    // The polygon has no indices of its own but points into the object's heap, so the heap has to
    // be allocated first and must not be replaced while the polygon is in use.
    o->polygons[0].indices = cursor;
    o->polygons[0].vertexCount = 3;
    for (u16 v = 0; v < 3; ++v) cursor[v] = v;
    // Preparing comes last, when the points, the indices and both counts are in place.
    objectPrepare(o);
    return o;
}

// Ships and objects come from the game's own allocators, so they have real table entries and
// handles that scripts can use. The models are different: their scenes belong to the fixture and
// have to be taken off their owners before the world is cleared.
class MotionTest : public GameOpsTest {
protected:
    // The owners' pointers to the scenes are cleared first, then the roots are freed, then the
    // list that holds the scenes is emptied, and the base class cleans up last. In another order
    // the world's cleanup could meet a scene that belongs to this fixture or no longer exists.
    void TearDown() override {
        for (auto& m : models) {
            m.owner->levelScenes[0] = nullptr;  // the scene is the test's
            m.owner->scene = nullptr;
            objectFree(m.root);
        }
        models.clear();
        GameOpsTest::TearDown();
    }

    // A ship keeps its radius in its own record, while a space object made by `body` keeps it in
    // its 3D object. The name is copied with strcpy, so it has to fit the record's field.
    ShipRecord* ship(const char* name, Point3D at = {}, float radius = 0.0f) {
        ShipRecord* s = shipAlloc();
        std::strcpy(s->name, name);
        s->object = objectCreate();
        s->object->position = at;
        s->radius = radius;
        return s;
    }
    SpaceObject* body(const char* name, int type, Point3D at = {}, float radius = 0.0f) {
        SpaceObject* o = objmgrAddExternal(objectCreate(), type);
        std::strcpy(o->name, name);
        o->object->position = at;
        o->object->radius = radius;
        return o;
    }
    // The overloads choose the lookup by the pointer's type. The handle is looked up anew on each
    // call, so it has to be read before the thing is freed or its handle released.
    static u32 handleOf(const ShipRecord* s) { return interpretFindShipHandle(s); }
    static u32 handleOf(const SpaceObject* o) { return interpretFindObjectHandle(o); }

    // The object's first detail model: a root of radius 10 with one
    // triangle part whose first vertex is `vertex`.
    Object3D* giveModel(SpaceObject* owner, const Point3D& vertex) {
        // The model is pushed into the list first and wired up afterwards. The scene points at the
        // `part` field next to it, and an address taken from the local `m` would dangle as soon as
        // this function returned.
        Model m;
        m.owner = owner;
        m.root = objectCreate();
        m.root->radius = 10.0f;
        m.part = triangle(vertex);
        objectAttach(m.root, m.part);
        models.push_back(m);
        Model& kept = models.back();
        kept.scene.root = kept.root;
        kept.scene.objects = &kept.part;
        kept.scene.objectCount = 1;
        // Room for exactly one level, to match the levelCount of 1. Teardown clears the entry but
        // leaves this array to the owner.
        owner->levelScenes = static_cast<LwScene**>(TRACKED_MALLOC(sizeof(LwScene*)));
        owner->levelScenes[0] = &kept.scene;
        owner->levelCount = 1;
        owner->scene = &kept.scene;
        return kept.part;
    }

    // The plan the ship's agent runs, "name(arguments)", with its AI flags
    // ("-" without an agent, "none" without a plan).
    static std::string planOf(const ShipRecord* ship) {
        // The result reads like "FollowObjectPlan(Planet 0) 3": plan name, arguments, then the
        // ship's AI flags. "-" and "none" differ on purpose, since an order may create an agent
        // and still give it no plan.
        const auto* agent = static_cast<const RShipIA*>(ship->ai);
        if (!agent) return "-";
        const RPlan* plan = agent->Planner()->CurrentPlan();
        if (!plan) return "none";
        return std::string(plan->Name()) + "(" + aitest::planArguments(plan) + ") " +
               std::to_string(ship->aiFlags);
    }

    // Once wired up, `scene` holds the address of `part` in the same node. A copied or moved Model
    // would still point at the old one, which rules out a container that moves its elements.
    struct Model {
        SpaceObject* owner;
        Object3D* root;
        Object3D* part;
        LwScene scene{};
    };
    std::list<Model> models;  // the scenes' addresses stay
};

// Alpha and Beta are ships; Rock is an asteroid in the entry that the freed
// ship Gamma had, so Gamma's handle is stale (it names an object entry now);
// $O and $P are ship and object handles beyond the table.
class MotionArgsTest : public MotionTest {
protected:
    // The order makes the stale handle. Gamma's handle is read while Gamma still exists, Gamma is
    // freed, and Rock is the next thing registered, so it takes over the entry. Registering
    // anything between the two would give Rock another entry, and the assertion on the entry
    // positions stops the test in that case.
    void SetUp() override {
        MotionTest::SetUp();
        alpha = ship("Alpha");
        beta = ship("Beta", {50, 0, 0});
        ShipRecord* gamma = ship("Gamma");
        const u32 stale = handleOf(gamma);
        shipFree(gamma);
        rock = body("Rock", kObjAsteroid, {0, 0, 100}, 5.0f);
        ASSERT_EQ(handleOf(rock) & kHandlePositionMask, stale & kHandlePositionMask);
        // $S still carries the ship tag while its entry now holds an object. $O and $P have the
        // right tag but point at entry 50, which these few things never reach.
        values = {{"$A", num(handleOf(alpha))}, {"$B", num(handleOf(beta))},
                  {"$R", num(handleOf(rock))},  {"$S", num(stale)},
                  {"$O", num(kTagShip | 50)},   {"$P", num(kTagObject | 50)}};
    }
    std::string fill(std::string text) const {
        // Each key is replaced until none is left. This ends because a value is a plain number and
        // can't contain a key again, and the order of the keys doesn't matter because none is the
        // start of another.
        for (const auto& [key, value] : values)
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        return text;
    }
    ShipRecord* alpha = nullptr;
    ShipRecord* beta = nullptr;
    SpaceObject* rock = nullptr;
    std::map<std::string, std::string> values;
};

// The rows share one world and run in order, so a row that succeeds leaves Alpha or Rock moved,
// aimed or with a target for the rows after it. A new row should therefore expect errors that
// depend on its arguments and not on positions. The addostravelhail row counts on no player ship
// having been set.
TEST_F(MotionArgsTest, EveryOperationChecksItsArgumentsAndHandles) {
    struct Case {
        const char* body;
        const char* error;  // "" for none
    };
    // Good types with a bad handle and bad types give different texts. In moveToOffset an anchor
    // of 0 passes the handle test and fails in the move, while $S is refused as an invalid type.
    // getPos counts its arguments from the last one pushed, so a bad axis is "arg 1" and a bad
    // handle "arg 2". The rows marked as debug only expect no script error although a handle is
    // wrong.
    const Case cases[] = {
        // moveobject, safemoveobject (the same texts)
        {"push $A\npush 1\npush 2\npush 3\nmoveobject", ""},
        {"push $R\npush 1\npush 2.5\npush 3\nmoveobject", ""},
        {"push $S\npush 1\npush 2\npush 3\nmoveobject", "Error moving object"},
        {"push $O\npush 1\npush 2\npush 3\nmoveobject", "Error moving object"},
        {"push 7\npush 1\npush 2\npush 3\nmoveobject", "Error moving object"},
        {"push \"a\"\npush 1\npush 2\npush 3\nmoveobject",
         "Invalid object type given to moveobject"},
        {"push $A\npush 1\npush \"y\"\npush 3\nmoveobject", "Invalid type given to moveobject"},
        {"push $P\npush 1\npush 2\npush 3\nsafemoveobject", "Error moving object"},
        {"push $A\npush 1\npush 2\npush \"z\"\nsafemoveobject", "Invalid type given to moveobject"},
        // moveToOffset, safeMoveToOffset
        {"push $A\npush $R\npush 1\npush 0\npush 0\nmoveToOffset", ""},
        {"push $A\npush 0\npush 1\npush 0\npush 0\nmoveToOffset",
         "Error moving object in moveToOffset"},
        {"push $A\npush $S\npush 1\npush 0\npush 0\nmoveToOffset",
         "Invalid object type given to moveToOffset"},
        {"push $O\npush $R\npush 1\npush 0\npush 0\nmoveToOffset",
         "Invalid ship/object type given to moveToOffset"},
        {"push $A\npush 1.0\npush 1\npush 0\npush 0\nmoveToOffset",
         "Invalid object type given to moveToOffset"},
        {"push $P\npush $R\npush 1\npush 0\npush 0\nsafeMoveToOffset",
         "Invalid ship/object type given to safeMoveToOffset"},
        {"push $A\npush $R\npush \"x\"\npush 0\npush 0\nsafeMoveToOffset",
         "Invalid type given to safeMoveToOffset"},
        // moveBetween
        {"push $R\npush $A\npush $B\npush 0.5\nmoveBetween", ""},
        {"push $R\npush $A\npush 0\npush 0.5\nmoveBetween", "Error moving object in moveBetween"},
        {"push $R\npush $S\npush $B\npush 0.5\nmoveBetween",
         "Invalid obj1 type given to moveBetween"},
        {"push $R\npush $A\npush $P\npush 0.5\nmoveBetween",
         "Invalid obj1 type given to moveBetween"},
        {"push $O\npush $A\npush $B\npush 0.5\nmoveBetween",
         "Invalid ship/object type given to moveBetween"},
        // moveInFrontOf
        {"push $A\npush $R\npush \"none\"\npush 10\nmoveInFrontOf", ""},
        {"push $A\npush $B\npush \"Bridge\"\npush 10\nmoveInFrontOf",
         "moveShipInFrontOf: Couldn't find target Bridge"},
        {"push $A\npush $R\npush 5\npush 10\nmoveInFrontOf",
         "Invalid arg 3 given to moveInFrontOf\n"},
        {"push $A\npush $S\npush \"x\"\npush 10\nmoveInFrontOf",
         "Invalid arg 2 given to moveInFrontOf\n"},
        {"push $O\npush $R\npush \"x\"\npush 10\nmoveInFrontOf",
         "Invalid arg 1 given to moveInFrontOf\n"},
        {"push $A\npush $R\npush \"x\"\npush \"d\"\nmoveInFrontOf",
         "Invalid type given to moveInFrontOf"},
        // shipsetrelv, shipsetabsv, shipsetaim, shipsetcourse
        {"push $A\npush 0\npush 0\npush 0\npush 5\nshipsetrelv", ""},
        {"push $R\npush 0\npush 0\npush 0\npush 5\nshipsetrelv",
         "Bad parameter to interpretGetShip."},
        {"push $S\npush 0\npush 0\npush 0\npush 5\nshipsetrelv",
         "Bad parameter to interpretGetShip."},
        {"push 1.0\npush 0\npush 0\npush 0\npush 5\nshipsetrelv", "Invalid arg 1 to shipsetv"},
        {"push $A\npush 0\npush 0\npush 0\npush \"v\"\nshipsetrelv",
         "Invalid type given to shipsetrelv"},
        {"push $O\npush 1\npush 0\npush 0\nshipsetabsv", "Bad parameter to shipsetabsv."},
        {"push \"s\"\npush 1\npush 0\npush 0\nshipsetabsv", "Invalid arg 1 to shipsetabsv"},
        {"push $A\npush $R\npush 0\nshipsetaim", ""},
        {"push $R\npush $A\npush 0\nshipsetaim", "Bad parameter to shipsetaim."},
        {"push $A\npush $S\npush 0\nshipsetaim",
         "shipsetaim: target seems neither ship nor object."},
        {"push $A\npush \"b\"\npush 0\nshipsetaim", "Invalid arg 2 to shipsetaim"},
        {"push $A\npush $B\npush \"c\"\nshipsetaim", "Invalid type given to shipsetaim"},
        {"push $A\npush $S\npush 2\nshipsetcourse", ""},  // Debug only
        {"push $A\npush 1.0\npush 2\nshipsetcourse", "Invalid arg 2 to shipsetcourse"},
        {"push 1.0\npush $R\npush 2\nshipsetcourse", "Invalid arg 1 to shipsetcourse"},
        // shipaction
        {"push $A\npush \"attack\"\npush $B\npush 0\nshipaction", ""},
        {"push $A\npush 5\npush 0\npush 0\nshipaction", "Invalid arg 2 to shipaction"},
        {"push $A\npush \"x\"\npush 1.0\npush 0\nshipaction", "Invalid arg 3 to shipaction"},
        {"push \"a\"\npush \"x\"\npush 0\npush 0\nshipaction", "Invalid arg 1 to shipaction"},
        // tractor beams
        {"push $A\npush $R\ntractoron",
         "Invalid targ handle ($R) passed to manual tractor on. must be a ship!"},
        {"push $S\npush $B\ntractoron", "Invalid ship handle ($S) passed to manual tractor on"},
        {"push $A\npush 1.0\ntractoron", "Invalid arg 2 type given to manual tractor on"},
        {"push \"a\"\npush $B\ntractoron", "Invalid arg 1 type given to manual tractor on"},
        {"push $A\ntractoroff", ""},
        {"push $R\ntractoroff", "Invalid ship handle ($R) passed to manual tractor off"},
        {"push 1.0\ntractoroff", "Invalid arg type given to manual tractor off"},
        {"push $O\nisTractoring", "Invalid ship handle ($O) passed to istractoring"},
        {"push 1.0\nisTractoring", "Invalid arg type given to isTractoring (!int)"},
        {"push $S\nisTractored", "Invalid ship handle ($S) passed to istractored"},
        {"push \"s\"\nisTractored", "Invalid arg type given to isTractored (!int)"},
        // targets, sub-targets, marked parts, hails
        {"push $A\npush $R\nshipSetTarget", ""},
        {"push $A\npush $S\nshipSetTarget", "Error: invalid target $S passed to shipSetTarget."},
        {"push $A\npush $P\nshipSetTarget", "Error: invalid target $P passed to shipSetTarget."},
        {"push $R\npush $A\nshipSetTarget", "Error: invalid ship $R passed to shipSetTarget."},
        {"push $A\npush 1.0\nshipSetTarget",
         "Error: invalid object  (arg 2) passed to shipsettarget"},
        {"push 1.0\npush $B\nshipSetTarget",
         "Error: invalid ship    (arg 1) passed to shipsettarget"},
        {"push $O\nshipGetTarget", "Error: invalid ship $O passed to shipGetTarget."},
        {"push 1.0\nshipGetTarget", "Error: invalid arg (non-int) passed to shipgettarget"},
        {"push $R\nshipgetsubtargetstr", ""},  // Debug only
        {"push 1.0\nshipgetsubtargetstr", "Error: invalid arg1 passed to shipgetsubtargetstr."},
        {"push $R\npush \"p\"\npush 1\npush 0\npush 0\nobjsettarget", ""},
        {"push $A\npush \"p\"\npush 1\npush 0\npush 0\nobjsettarget", "Couldn't find object\n"},
        {"push $S\npush \"p\"\npush 1\npush 0\npush 0\nobjsettarget", "Couldn't find object\n"},
        {"push $R\npush 3\npush 1\npush 0\npush 0\nobjsettarget",
         "Invalid arg 2 given to objsettarget"},
        {"push 1.0\npush \"p\"\npush 1\npush 0\npush 0\nobjsettarget",
         "Invalid arg 1 given to objsettarget"},
        {"push $R\npush \"p\"\npush 1\npush \"q\"\npush 0\nobjsettarget",
         "Invalid type given to objsettarget"},
        {"push $R\npush $A\naddhail", "Can't find ship pointer in addhail."},
        {"push $A\npush $S\naddhail", "Couldn't make out what targ was in addhail."},
        {"push 1.0\npush $B\naddhail", "Invalid arg 1 to addhail"},
        {"push $A\npush \"b\"\naddhail", "Invalid arg 2 to addhail"},
        {"push $O\npush $B\nremovehail", "Can't find ship pointer in removehail."},
        {"push $A\npush $P\nremovehail", "Couldn't make out what targ was in removehail."},
        {"addostravelhail", "Can't find player ship pointer in addostravelhail."},
        // ranges, walks, positions
        {"push $A\npush $R\npush 10\nobjectrange", ""},
        {"push 1.0\npush $R\npush 10\nobjectrange", "Invalid object 1 given to objectrange a001"},
        {"push $A\npush \"s\"\npush 10\nobjectrange", "Invalid object 2 given to objectrange 9001"},
        {"push $A\npush $R\npush 1.0\nobjectrange", "Invalid range given to objectrange a001"},
        {"push $A\npush $S\npush 10\nobjectrange", "Error calculating range"},
        {"push $O\npush $A\npush 10\nobjectrange", "Error calculating range"},
        {"push $S\npush 1\npush 10\nInRangeOf", ""},  // Debug only
        {"push $A\npush 1\npush 1.0\nInRangeOf", "Invalid arg 3 to InRangeOf."},
        {"push $A\npush \"f\"\npush 1\nInRangeOf", "Invalid arg 2 to InRangeOf."},
        {"push 1.0\npush 1\npush 1\nInRangeOf", "Invalid arg 1 to InRangeOf."},
        {"push 1.0\npush 0\nIterateOver", "Invalid arg 1 to IterateOver."},
        {"push 1\npush \"p\"\nIterateOver", "Invalid arg 2 to IterateOver."},
        {"push $R\npush 2\ngetPos", ""},
        {"push $A\npush 3\ngetPos", "getPos: axis 3 is not 0, 1 or 2"},
        {"push $A\npush -1\ngetPos", "getPos: axis -1 is not 0, 1 or 2"},
        {"push $S\npush 0\ngetPos", "getPos: couldn't find object/ship"},
        {"push $A\npush 0.0\ngetPos", "invalid arg 1 go getPos"},
        {"push 1.0\npush 0\ngetPos", "invalid arg 2 go getPos"},
        {"push $A\npush $B\nshipGetRelativePos", ""},
        {"push $A\npush $R\nshipGetRelativePos", "shipGetRelativePos: Couldn't find ship 2\n"},
        {"push $S\npush $A\nshipGetRelativePos", "shipGetRelativePos: Couldn't find ship 1\n"},
        {"push $A\npush 1.0\nshipGetRelativePos", "invalid arg 2 given to shipGetRelativePos"},
        {"push \"a\"\npush $B\nshipGetRelativePos", "invalid arg 1 given to shipGetRelativePos"},
        {"push $R\ngetObjRadius", ""},
        {"push $S\ngetObjRadius", "Invalid arg 1 given to getObjRadius"},
        {"push 1.0\ngetObjRadius", "Invalid arg 1 given to getObjRadius"},
    };
    for (const Case& c : cases) {
        // The expected error goes through `fill` as well, because the tractor and target messages
        // quote the handle as a number.
        const std::string body = fill(c.body);
        EXPECT_EQ(errorOf(body), fill(c.error)) << body;
    }
}

// With more than one argument wrong, the error is the one that the
// operation's list of messages gives first.
TEST_F(MotionArgsTest, ArgumentTestsRunInTheOrderOfTheMessages) {
    struct Case {
        const char* body;
        const char* error;
    };
    // The type of the trailing numbers is tested last, even after the handles have been looked up.
    // With $R as the ship and "c" as the speed, shipsetaim reports the ship, and with $S as the
    // target it reports the target; the string speed is not mentioned in either case.
    const Case cases[] = {
        {"push $A\npush $R\npush 5\npush \"d\"\nmoveInFrontOf",
         "Invalid arg 3 given to moveInFrontOf\n"},
        {"push $A\npush 1.0\npush \"x\"\npush \"d\"\nmoveInFrontOf",
         "Invalid arg 2 given to moveInFrontOf\n"},
        {"push 1.0\npush $R\npush \"x\"\npush \"d\"\nmoveInFrontOf",
         "Invalid arg 1 given to moveInFrontOf\n"},
        {"push 1.0\npush 0\npush 0\npush 0\npush \"v\"\nshipsetrelv", "Invalid arg 1 to shipsetv"},
        {"push \"s\"\npush \"x\"\npush 0\npush 0\nshipsetabsv", "Invalid arg 1 to shipsetabsv"},
        {"push 1.0\npush 1.0\npush \"c\"\nshipsetaim", "Invalid arg 1 to shipsetaim"},
        {"push $A\npush 1.0\npush \"c\"\nshipsetaim", "Invalid arg 2 to shipsetaim"},
        {"push $R\npush $A\npush \"c\"\nshipsetaim", "Bad parameter to shipsetaim."},
        {"push $A\npush $S\npush \"c\"\nshipsetaim",
         "shipsetaim: target seems neither ship nor object."},
        {"push 1.0\npush 1.0\npush \"s\"\nshipsetcourse", "Invalid arg 1 to shipsetcourse"},
        {"push $A\npush 1.0\npush \"s\"\nshipsetcourse", "Invalid arg 2 to shipsetcourse"},
        {"push \"a\"\npush 1.0\nshipGetRelativePos", "invalid arg 1 given to shipGetRelativePos"},
    };
    // Each body has at least two faults except where the lookup of a handle is itself one of them,
    // so moving a test in an operation changes the text found here.
    for (const Case& c : cases) {
        const std::string body = fill(c.body);
        EXPECT_EQ(errorOf(body), fill(c.error)) << body;
    }
}

TEST_F(MotionTest, PlacementGoesThroughTheShipModelForLivingShipsOnly) {
    ShipRecord* alpha = ship("Alpha", {1, 2, 3});
    ShipRecord* dying = ship("Dying", {0, 0, 0});
    // The flag alone decides the path: Dying has the same kind of record as Alpha, but its
    // placement must leave the motion history untouched.
    dying->flags |= kShipDying;
    SpaceObject* planet = body("Planet", kObjPlanet, {100, 0, 0}, 20.5f);
    SpaceObject* moon = body("Moon", kObjMoon);
    const std::string A = num(handleOf(alpha)), D = num(handleOf(dying)), P = num(handleOf(planet)),
                      M = num(handleOf(moon));
    // Integers and floats may be mixed in the coordinates, as 4, 5.5 and 6 are here. The history
    // entry checked below is not the first one, which shows that the new position was written
    // further than the start of the history.
    EXPECT_EQ(errorOf("push " + A + "\npush 4\npush 5.5\npush 6\nmoveobject"), "");
    EXPECT_EQ(alpha->object->position.y, 5.5f);
    EXPECT_EQ(alpha->historyPosition[2].z, 6.0f) << "the motion history starts again";
    // The offset is added to the anchor's position: Planet at (100, 0, 0) plus (0, 10, 0) gives
    // (100, 10, 0).
    EXPECT_EQ(errorOf("push " + D + "\npush " + P + "\npush 0\npush 10\npush 0\nmoveToOffset"), "");
    EXPECT_EQ(dying->object->position.x, 100.0f);
    EXPECT_EQ(dying->object->position.y, 10.0f);
    EXPECT_EQ(dying->historyPosition[0].x, 0.0f) << "a dying ship moves as a plain object";
    // Alpha is at x = 4 after the move above and Planet at 100, so a quarter of the way is 4 +
    // 0.25 x 96 = 28. The jump from the origin must not count as motion, hence the world velocity
    // of 0.
    EXPECT_EQ(errorOf("push " + M + "\npush " + A + "\npush " + P + "\npush 0.25\nmoveBetween"),
              "");
    EXPECT_EQ(moon->object->position.x, 4.0f + 0.25f * 96.0f);
    EXPECT_EQ(moon->object->worldVelocity.x, 0.0f);

    // getPos gives a float and getObjRadius an integer: the radius of 20.5 comes back as 20, its
    // fraction dropped.
    ScriptProgram* p = start(".main\npush " + M + "\npush 0\ngetPos\ntrace\npush " + P +
                             "\ngetObjRadius\ntrace\n.end\n");
    ASSERT_FALSE(p->flags & kProgFailed) << debugText();
    EXPECT_EQ(traces(), (std::vector<std::string>{"f:28", "i:20"}));
}

TEST_F(MotionTest, SafePointLeavesOtherShipsBehindByATenthMoreThanTheRadii) {
    // The radii of 5 and 10 add up to 15, so a push is 16.5 long. It is added to the point where
    // that stands, not measured from the hub's centre, which is why 1 becomes 17.5 and not 16.5.
    ShipRecord* mover = ship("Mover", {500, 0, 0}, 5.0f);
    ship("Hub", {0, 0, 0}, 10.0f);
    ShipRecord* elsewhere = ship("Elsewhere", {100, 0, 0}, 10.0f);
    elsewhere->location.system[0] = 3;  // another system: not in the way
    // The third row is the one off the x axis: (0, -3, 4) is 5 from the hub, its direction is (0,
    // -0.6, 0.8), and 16.5 along that adds (0, -9.9, 13.2).
    const struct {
        Point3D point, want;
    } cases[] = {
        {{1, 0, 0}, {17.5f, 0, 0}},        // out along x by 1.1 x 15
        {{0, 0, 0}, {16.5f, 0, 0}},        // on the centre: along x
        {{0, -3, 4}, {0, -12.9f, 17.2f}},  // along the line from the hub
        {{20, 0, 0}, {20, 0, 0}},          // clear already
        {{100, 0, 0}, {100, 0, 0}},        // the other system's ship
    };
    for (const auto& c : cases) {
        const Point3D got = intmotionSafePoint(mover, c.point);
        EXPECT_NEAR(got.x, c.want.x, 1e-4f) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_NEAR(got.y, c.want.y, 1e-4f);
        EXPECT_NEAR(got.z, c.want.z, 1e-4f);
    }
    // A push into a second ship is followed by another pass.
    ship("Next", {17, 0, 0}, 10.0f);
    // Hub pushes the point from 1 to 17.5, which is half a unit past Next at 17, and Next pushes
    // it on by 16.5 to 34. The following pass finds it clear of both ships.
    EXPECT_NEAR(intmotionSafePoint(mover, {1, 0, 0}).x, 34.0f, 1e-4f);
    EXPECT_FALSE(debugHas("aborting"));
    // Hub and Next push the point back and forth between 0 and 16.5: the
    // walk gives up at the 1001st visit (Elsewhere, after Hub's push in
    // the 334th pass), where the point then is.
    clearDebug();
    // Three ships are visited in a pass, so 333 passes make 999 visits and the 1001st falls on the
    // second ship of the next pass. The result of 16.5 therefore depends on how many ships there
    // are and in what order they were made; one more ship here could leave the point at 0.
    EXPECT_NEAR(intmotionSafePoint(mover, {0, 0, 0}).x, 16.5f, 1e-4f);
    EXPECT_TRUE(debugHas("safeMoveToOffset aborting!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n"));

    // Through the operations: a living ship is pushed clear, others not.
    const std::string M = num(handleOf(mover)), H = num(handleOf(elsewhere));
    // Mover is still in its own system while Elsewhere is in system 3. The offset uses the
    // position alone, so Mover lands at 100, exactly on Elsewhere's coordinates.
    EXPECT_EQ(errorOf("push " + M + "\npush " + H + "\npush 0\npush 0\npush 0\nsafeMoveToOffset"),
              "");
    EXPECT_EQ(mover->object->position.x, 100.0f) << "another system: no push";
    // With both ships in one system, Elsewhere now blocks its own centre, and a point on the
    // centre is pushed along x: 100 + 16.5 = 116.5. The absolute form, safemoveobject, has to end
    // at the same place.
    mover->location.system[0] = 3;
    EXPECT_EQ(errorOf("push " + M + "\npush " + H + "\npush 0\npush 0\npush 0\nsafeMoveToOffset"),
              "");
    EXPECT_NEAR(mover->object->position.x, 116.5f, 1e-4f);
    EXPECT_EQ(errorOf("push " + M + "\npush 100\npush 0\npush 0\nsafemoveobject"), "");
    EXPECT_NEAR(mover->object->position.x, 116.5f, 1e-4f);
    mover->flags |= kShipDeleted;  // no longer living: placed as it is
    EXPECT_EQ(errorOf("push " + M + "\npush " + H + "\npush 0\npush 0\npush 0\nsafeMoveToOffset"),
              "");
    EXPECT_EQ(mover->object->position.x, 100.0f);
}

TEST_F(MotionTest, ObjectRangeTestsTheBoxBeforeTheSphere) {
    ShipRecord* a = ship("A");
    ShipRecord* b = ship("B");
    // The codes are -1 for inside, 0 for on the edge and 1 for outside. The box decides first: (6,
    // 8, 0) is exactly 10 away but inside on both axes, so it gives -1 and not 0. For a point on a
    // face of the box the sphere decides: (10, 0, 0) gives 0, while (10, 1, 0), about 10.05 away,
    // gives 1. A range of -1 taken unsigned is 4294967295, so a million units still counts as
    // inside.
    const struct {
        Point3D at;
        const char* range;
        int code;
    } cases[] = {
        {{9, 9, 9}, "10", -1},  // 15.6 away, but inside the box on every axis
        {{10, 0, 0}, "10", 0},       {{0, -10, 0}, "10", 0},
        {{10, 1, 0}, "10", 1},  // on the box, beyond the sphere
        {{6, 8, 0}, "10", -1},  // 10 away, inside the box on both axes
        {{11, 0, 0}, "10", 1},       {{0, 0, 0}, "0", 0},
        {{1000000, 0, 0}, "-1", -1},  // the range taken unsigned
    };
    const std::string body = "push " + num(handleOf(a)) + "\npush " + num(handleOf(b)) + "\npush ";
    for (const auto& c : cases) {
        b->object->position = c.at;
        traces().clear();
        ScriptProgram* p = start(".main\n" + body + c.range + "\nobjectrange\ntrace\n.end\n");
        ASSERT_FALSE(p->flags & kProgFailed) << debugText();
        EXPECT_EQ(traces(), std::vector<std::string>{"i:" + std::to_string(c.code)})
            << c.at.x << " " << c.at.y << " " << c.at.z << " R " << c.range;
    }
    // The two ships have the same coordinates again, so the distance alone would give inside. The
    // sector is the one difference, and it settles the result before the range is looked at.
    b->object->position = {0, 0, 0};
    b->location.sector[2] = 4;  // another sector: outside whatever the range
    traces().clear();
    start(".main\n" + body + "100\nobjectrange\ntrace\n.end\n");
    EXPECT_EQ(traces(), std::vector<std::string>{"i:1"});
}

TEST_F(MotionTest, RelativePositionCodes) {
    // The Z axis is the third column, elements 2, 5 and 8. In `facingX` these are 1, 0 and 0, so a
    // ship with this orientation has world +x ahead of it.
    const Matrix3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    const Matrix3 facingX{{0, 0, 1, 0, 1, 0, -1, 0, 0}};  // its Z axis along world X
    const Matrix3 mirrored{{1, 0, 0, 0, 1, 0, 0, 0, -1}};
    // Each code is a single bit: 1 ahead, 2 behind, 4 left, 8 right, 16 up, 32 down. Ahead or
    // behind gives way when the sideways or vertical part is larger, as in (-10, 0, -1), which is
    // left with 4. In the mirrored row the depth is a sum of products that are all negative zero,
    // so it is -0; a test of the sign bit would call that behind.
    const struct {
        const char* what;
        Matrix3 orientation;
        Point3D to;
        int code;
    } cases[] = {
        {"ahead", identity, {0, 0, 5}, 1},
        {"behind", identity, {0, 0, -5}, 2},
        {"behind, left of the diagonal", identity, {-10, 0, -1}, 4},
        {"behind, below the diagonal", identity, {0, -10, -5}, 32},
        {"ahead, right", identity, {10, 0, 1}, 8},
        {"ahead, up", identity, {0, 10, 1}, 16},
        {"the same point", identity, {0, 0, 0}, 1},
        {"negative zero is not behind", mirrored, {-1, -1, 0}, 1},
        {"ahead of a turned ship", facingX, {5, 0, 0}, 1},
        {"behind a turned ship", facingX, {-5, 0, 0}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(intmotionRelativeCode({0, 0, 0}, c.orientation, c.to), c.code) << c.what;

    // Two is 10 units along -x from One, which faces +x, so the code is 2. Without the turned
    // orientation the same positions would give left, which shows that the operation uses the
    // first ship's axes.
    ShipRecord* one = ship("One", {100, 0, 0});
    one->object->orientation = facingX;
    ShipRecord* two = ship("Two", {90, 0, 0});
    ScriptProgram* p = start(".main\npush " + num(handleOf(one)) + "\npush " + num(handleOf(two)) +
                             "\nshipGetRelativePos\ntrace\n.end\n");
    ASSERT_FALSE(p->flags & kProgFailed) << debugText();
    EXPECT_EQ(traces(), std::vector<std::string>{"i:2"});
}

TEST_F(MotionTest, WalkFilterSelectsObjectsByType) {
    // Bit 0x1 stands for ships and so selects no object at all. Bit 0x2 takes planets, asteroids
    // and moons but not suns, which need 0x8; 0x10 takes asteroids and moons, 0x4 and 0x20 one of
    // them each. Bits add up, so 0x3F selects all four.
    const struct {
        u32 flags;
        const char* selected;  // P planet, A asteroid, M moon, S sun
    } cases[] = {
        {0x1, ""}, {0x2, "PAM"}, {0x4, "M"}, {0x8, "S"}, {0x10, "AM"}, {0x20, "A"}, {0x3F, "PAMS"},
    };
    const struct {
        int type;
        char letter;
    } types[] = {{kObjPlanet, 'P'}, {kObjAsteroid, 'A'}, {kObjMoon, 'M'}, {kObjSun, 'S'}};
    for (const auto& c : cases) {
        std::string got;
        for (const auto& t : types)
            if (intmotionFilterSelects(c.flags, t.type)) got += t.letter;
        EXPECT_EQ(got, c.selected) << std::hex << c.flags;
        // These types stay out of a walk whatever bits are set, including the row with all six.
        for (int other : {kObjExternal, kObjBackground, kObjBelt, kObjZeltor, kObjCorona})
            EXPECT_FALSE(intmotionFilterSelects(c.flags, other)) << other;
    }
}

TEST_F(MotionTest, IterateOverCallsShipsAtOnceAndQueuesObjects) {
    // The ship named "External Camera" sits between Alpha and Beta in the list, and the walk has
    // to step over it. Sky has a type that no filter bit selects. Neither appears in any expected
    // list.
    ShipRecord* alpha = ship("Alpha");
    ship("External Camera");
    ShipRecord* beta = ship("Beta");
    SpaceObject* planet = body("Planet", kObjPlanet);
    SpaceObject* moon = body("Moon", kObjMoon);
    SpaceObject* rock = body("Rock", kObjAsteroid);
    SpaceObject* sun = body("Sun", kObjSun);
    body("Sky", kObjBackground);
    const std::string program = R"(
.proc visit(h)
    get h
    trace
.end
.main
    push FLAGS
    push visit
    IterateOver
    push "returned"
    trace
.end
)";
    // What the program traced at once, and the handles traced by the
    // procedure calls of the following time slices.
    auto run = [&](const char* flags) {
        // `now` is a copy, because the trace list goes on growing during the frames that follow.
        // `later` is taken from the whole list, so it also holds what was traced at once. It is
        // sorted, as the order in which queued calls run is not part of what is checked.
        traces().clear();
        std::string source = program;
        source.replace(source.find("FLAGS"), 5, flags);
        ScriptProgram* p = start(source);
        EXPECT_FALSE(p->flags & kProgFailed) << debugText();
        std::vector<std::string> now = traces();
        frames(10);
        std::vector<std::string> later;
        for (const std::string& t : traces())
            if (t != "s:returned") later.push_back(t);
        std::sort(later.begin(), later.end());
        return std::make_pair(now, later);
    };
    auto handles = [](std::vector<u32> list) {
        std::vector<std::string> out;
        for (u32 h : list) out.push_back("i:" + num(h));
        std::sort(out.begin(), out.end());
        return out;
    };

    // Ships are called in list order before the operation returns.
    auto [ships, allShips] = run("1");
    EXPECT_EQ(ships, (std::vector<std::string>{"i:" + num(handleOf(alpha)),
                                               "i:" + num(handleOf(beta)), "s:returned"}));
    EXPECT_EQ(allShips, handles({handleOf(alpha), handleOf(beta)})) << "no object queued";
    // Objects are queued: none has run when the operation returns.
    auto [first, objects] = run("2");
    // Ship handles print with a minus sign, so finding "i:-" would mean that a ship was called
    // although bit 0x1 is not set.
    for (const std::string& t : first) EXPECT_EQ(t.find("i:-"), std::string::npos) << "a ship";
    EXPECT_EQ(objects, handles({handleOf(planet), handleOf(moon), handleOf(rock)}));
    EXPECT_EQ(run("8").second, handles({handleOf(sun)}));
    // 9 is 1 + 8, ships and suns. The ships are called at once and the sun from the queue, and the
    // second list holds both.
    EXPECT_EQ(run("9").second, handles({handleOf(alpha), handleOf(beta), handleOf(sun)}));

    // A ship that has lost its handle fails the walk, after the ships
    // before it were called.
    interpretFreeHandle(beta, kKindShip);
    clearDebug();
    traces().clear();
    std::string source = program;
    source.replace(source.find("FLAGS"), 5, "1");
    EXPECT_TRUE(start(source)->flags & kProgFailed);
    EXPECT_EQ(traces(), std::vector<std::string>{"i:" + num(handleOf(alpha))});
    EXPECT_TRUE(debugHas("iterateOver:  no corresponding script handle to ship Beta.\n"));
    EXPECT_TRUE(debugHas("Error parsing IterateOver."));
}

TEST_F(MotionTest, InRangeOfFindsTheFirstOtherWithinTheRange) {
    ShipRecord* alpha = ship("Alpha");
    ShipRecord* beta = ship("Beta");
    ShipRecord* far = ship("Far", {1000, 0, 0});
    SpaceObject* planet = body("Planet", kObjPlanet, {100, 0, 0});
    const u32 A = handleOf(alpha), B = handleOf(beta), F = handleOf(far), P = handleOf(planet);
    // The range is inclusive: Planet is 100 from Alpha, so 100 finds it and 99 does not. It is
    // also signed, unlike in objectrange, so -1 finds nothing even at distance 0. With flags 1 Far
    // finds nothing within 900, because both other ships are 1000 away; with 3 it finds Planet,
    // which is exactly 900 away.
    const struct {
        u32 from;
        int flags, range;
        u32 found;
    } cases[] = {
        {A, 1, 0, B},                                        // at distance 0: not farther than 0
        {B, 1, 0, A},                                        // never the handle itself
        {A, 1, 5000, B},                                     // the first in list order
        {A, 2, 100, P},  {A, 2, 99, 0},     {P, 1, 100, A},  // from a space object
        {P, 2, 5000, 0}, {F, 1, 900, 0},                     // flags exactly 1: ships only
        {F, 3, 900, P},  {A, 8, 100000, 0},                  // no sun
        {A, 1, -1, 0},
    };
    for (const auto& c : cases) {
        traces().clear();
        clearDebug();
        ScriptProgram* p =
            start(".main\npush " + num(c.from) + "\npush " + std::to_string(c.flags) + "\npush " +
                  std::to_string(c.range) + "\nInRangeOf\ntrace\n.end\n");
        ASSERT_FALSE(p->flags & kProgFailed) << debugText();
        EXPECT_EQ(traces(), std::vector<std::string>{"i:" + num(c.found)})
            << num(c.from) << " " << c.flags << " " << c.range;
        // The debug line has to appear exactly when the result is 0. The text is cleared for each
        // row, since an earlier row without a match would otherwise satisfy this.
        EXPECT_EQ(debugHas("inRangeOf: no match, but everything's cool.\n"), c.found == 0);
    }
}

TEST_F(MotionTest, ShipActionOrdersTheAIWithTheTargetOrTheText) {
    ShipRecord* alpha = ship("Alpha");
    ShipRecord* beta = ship("Beta");
    SpaceObject* rock = body("Rock", kObjAsteroid);
    const std::string A = num(handleOf(alpha)), B = num(handleOf(beta)), R = num(handleOf(rock));
    const std::string mismatch =
        "Warning: Mismatched args 3 and 4 in shipaction arg3 was null and you passed no string "
        "in arg4\n";
    // A row tells three outcomes apart. An order carried out leaves a plan; an order refused by
    // the AI, such as "orbit" on an asteroid or an unknown word, leaves an agent without a plan; a
    // bad target never gets as far as an agent. The script-orders flag is set in the first two
    // cases but not for the tail gunner. The number at the end of the target errors depends on the
    // handle: 3 without a tag, 1 for a ship tag on an object's entry, 2 for an object entry beyond
    // the table.
    const struct {
        std::string args;   // order, target, text
        std::string plan;   // the agent's plan after it ("-" no agent)
        bool scripted;      // the script-orders flag set
        std::string debug;  // a line printed, "" for none in particular
    } cases[] = {
        // A ship and a space object both go as kind 0.
        {"\"attack\"\npush " + B + "\npush 0", "PRoot(none) 3", true, ""},
        {"\"followobject\"\npush " + R + "\npush \"ignored\"", "FollowObjectPlan(Rock -1) 3", true,
         ""},
        // "orbit" wants a space object of kind 1: refused.
        {"\"orbit\"\npush " + R + "\npush 0", "none", true, ""},
        {"\"tailgunner\"\npush 0\npush 0", "TailGunnerPlan() 1", false, mismatch},
        {"\"TailGunner\"\npush 0\npush \"\"", "TailGunnerPlan() 1", false, ""},
        // An unknown word is ignored.
        {"\"patrol\"\npush 0\npush \"route 1\"", "none", true, ""},
        {"\"attack\"\npush 5\npush 0", "-", false,
         "shipAction error: Invalid target given to shipAction 3\n"},
        {"\"attack\"\npush " + num(kTagShip | handleOf(rock)) + "\npush 0", "-", false,
         "shipAction error: Invalid target given to shipAction 1\n"},
        {"\"attack\"\npush " + num(kTagObject | 40) + "\npush 0", "-", false,
         "shipAction error: Invalid target given to shipAction 2\n"},
    };
    for (const auto& c : cases) {
        // The flag, the debug text and the agent are all cleared, so that a row shows the effect
        // of its own order. With the agent of the row before still there, "-" could never be seen.
        alpha->state2 = 0;
        clearDebug();
        ReleaseShipAI(alpha);
        EXPECT_EQ(errorOf("push " + A + "\npush " + c.args + "\nshipaction"), "") << c.args;
        EXPECT_EQ(planOf(alpha), c.plan) << c.args;
        EXPECT_EQ((alpha->state2 & 0x1) != 0, c.scripted) << c.args;
        // The warning needs both a target of 0 and no string. An empty string counts as a string,
        // so the "TailGunner" row, which also shows that case is ignored, stays quiet.
        EXPECT_EQ(debugHas(mismatch), c.debug == mismatch) << c.args;
        if (!c.debug.empty()) {
            EXPECT_TRUE(debugHas(c.debug)) << c.args;
        }
    }
    // Not a ship, or a ship in warp: nothing is sent.
    ReleaseShipAI(alpha);
    // The operation itself turns Rock away with a debug line and no script error. The helper
    // called directly further down returns an error text for the same handle, so the operation's
    // own test must come first.
    EXPECT_EQ(errorOf("push " + R + "\npush \"attack\"\npush 0\npush \"\"\nshipaction"), "");
    EXPECT_TRUE(debugHas("Ship doesn't exist : shipAction.\n"));
    alpha->flags |= kShipWarpingIn;
    EXPECT_EQ(errorOf("push " + A + "\npush \"attack\"\npush 0\npush \"\"\nshipaction"), "");
    EXPECT_TRUE(debugHas("Ignoring command Ship is in warp! : shipAction.\n"));
    EXPECT_EQ(alpha->ai, nullptr);
    // The helper returns its error text, and a null pointer means there is no error. A handle
    // beyond the table counts as nothing to do, unlike one that names an object.
    EXPECT_EQ(intmotionShipAction(kTagShip | 99, "attack", 0, nullptr), nullptr)
        << "beyond the table: nothing";
    EXPECT_STREQ(intmotionShipAction(handleOf(rock), "attack", 0, nullptr),
                 "Invalid actor given to shipAction\n");
}

// The mismatched-arguments warning comes before anything else the
// operation says, also when the ship is missing or warping.
TEST_F(MotionTest, ShipActionWarnsOfMismatchedArgumentsFirst) {
    ShipRecord* alpha = ship("Alpha");
    SpaceObject* rock = body("Rock", kObjAsteroid);
    const std::string A = num(handleOf(alpha)), R = num(handleOf(rock));
    const std::string mismatch =
        "Warning: Mismatched args 3 and 4 in shipaction arg3 was null and you passed no string "
        "in arg4\n";
    // One ship flag is enough to bring up the second message, and warping out must work like the
    // warping in tested above.
    alpha->flags |= kShipWarpingOut;
    const struct {
        std::string handle;
        std::string then;
    } cases[] = {
        {R, "Ship doesn't exist : shipAction.\n"},
        {A, "Ignoring command Ship is in warp! : shipAction.\n"},
    };
    for (const auto& c : cases) {
        clearDebug();
        EXPECT_EQ(errorOf("push " + c.handle + "\npush \"attack\"\npush 0\npush 0\nshipaction"),
                  "");
        const std::string text = debugText();
        // Both messages are found in one text and their offsets compared, as their presence alone
        // would not show the order. The text is cleared for each row so that the offsets belong to
        // one call.
        const size_t warning = text.find(mismatch), then = text.find(c.then);
        ASSERT_NE(warning, std::string::npos) << c.then;
        ASSERT_NE(then, std::string::npos) << c.then;
        EXPECT_LT(warning, then) << c.then;
    }
}

TEST_F(MotionTest, CoursesAimsAndVelocities) {
    ShipRecord* alpha = ship("Alpha");
    SpaceObject* planet = body("Planet", kObjPlanet, {100, 0, 0}, 20.0f);
    const std::string A = num(handleOf(alpha)), P = num(handleOf(planet));
    // 7 is a mark: the refused course must leave it, while the accepted one replaces it with the
    // speed worked out.
    alpha->maxVelocity = 7.0f;

    // No time to get there: refused, the top speed left as it is.
    EXPECT_EQ(errorOf("push " + A + "\npush " + P + "\npush 0\nshipsetcourse"), "");
    EXPECT_EQ(alpha->maxVelocity, 7.0f);
    EXPECT_EQ(planOf(alpha), "-");
    EXPECT_TRUE(debugHas("shipsetcourse: no time given to reach Planet, course not set.\n"));

    EXPECT_EQ(errorOf("push " + A + "\npush " + P + "\npush 4\nshipsetcourse"), "");
    EXPECT_EQ(alpha->maxVelocity, 20.0f);  // (100 - 20) / 4
    EXPECT_TRUE(debugHas("Crash into object given velocity of s 20.000000\n"));
    EXPECT_EQ(planOf(alpha), "FollowObjectPlan(Planet 0) 3");
    // The pointer stays on Alpha's orientation for the rest of the test, so the later checks
    // through `m` read what the latest operation left, not a copy from here.
    const float* m = alpha->object->orientation.m;  // its Z axis at the planet
    EXPECT_NEAR(m[2], 1.0f, 1e-5f);
    EXPECT_NEAR(m[5], 0.0f, 1e-5f);
    EXPECT_NEAR(m[8], 0.0f, 1e-5f);

    // shipsetabsv: the direction made a unit, its length the speed; a zero
    // vector stays zero.
    clearDebug();
    // The vector (3, 4, 0) has length 5, so the plan gets the direction (0.6, 0.8, 0) and the
    // speed 5.
    EXPECT_EQ(errorOf("push " + A + "\npush 3\npush 4.0\npush 0\nshipsetabsv"), "");
    EXPECT_EQ(planOf(alpha), "FlyInDirectionPlan(0.6 0.8 0 5) 3");
    // A zero vector flies on along the ship's forward axis (at the planet).
    EXPECT_EQ(errorOf("push " + A + "\npush 0\npush 0\npush 0\nshipsetabsv"), "");
    // The forward axis still points along +x because shipsetcourse turned the ship to Planet at
    // (100, 0, 0). Moving this part ahead of the course would change the direction expected here.
    EXPECT_TRUE(debugHas("Alpha ordered to fly in direction (  1.000"));
    EXPECT_TRUE(debugHas(") at speed     0.0\n"));

    // shipsetrelv: the orientation from three angles, then the speed along Z.
    alpha->maxVelocity = 100.0f;
    EXPECT_EQ(errorOf("push " + A + "\npush 0.5\npush 0\npush 0.25\npush 6\nshipsetrelv"), "");
    // A spare object turned by the same three angles supplies the expected matrix, which allows an
    // exact comparison with no tolerance. It is not registered in any table, so it is freed here.
    Object3D* reference = objectCreate();
    objectSetRotation(reference, 0.5f, 0.0f, 0.25f);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], reference->orientation.m[i]) << i;
    objectFree(reference);
    EXPECT_EQ(alpha->velocity[2], 6.0f);
    EXPECT_EQ(alpha->velocity[0], 0.0f);

    // shipsetaim turns to a ship as well.
    ShipRecord* beta = ship("Beta", {0, -30, 0});
    // Beta lies straight along -y from Alpha, which puts -1 into element 5 of the matrix. The
    // speed goes from the 6 left by shipsetrelv to 7 with an argument of 1, so the argument is
    // added to the speed and does not replace it.
    EXPECT_EQ(errorOf("push " + A + "\npush " + num(handleOf(beta)) + "\npush 1\nshipsetaim"), "");
    EXPECT_NEAR(m[5], -1.0f, 1e-5f);
    EXPECT_EQ(alpha->velocity[2], 7.0f);
}

TEST_F(MotionTest, TractorOnKeepsThePreviousTarget) {
    ShipRecord* alpha = ship("Alpha", {}, 3.0f);
    ShipRecord* beta = ship("Beta", {0, 0, 40}, 4.0f);
    SpaceObject* rock = body("Rock", kObjAsteroid);
    // A beam has to exist before it can be engaged. The resource's pointer back to its ship is set
    // by hand, as the other tests in this file do for their resources.
    alpha->tractorBeam =
        resourceCreate("Tractor Beam", 100, 1.0f, 2, kCreateEnable, nullptr, nullptr);
    shipAddResource(alpha, alpha->tractorBeam);
    alpha->tractorBeam->ship = alpha;
    const std::string A = num(handleOf(alpha)), B = num(handleOf(beta));

    // Rock is the target beforehand because the operation works on another ship, Beta. Both the
    // pointer and the type have to be Rock's again afterwards.
    shipSetCurrentTarget(alpha, rock, kTargetObject);
    EXPECT_EQ(errorOf("push " + A + "\npush " + B + "\ntractoron"), "");
    ASSERT_NE(alpha->target, nullptr);
    EXPECT_EQ(alpha->target->pointer, rock);
    EXPECT_EQ(alpha->target->type, kTargetObject);
    // The beam was engaged on Beta: the hold two radii sums behind.
    EXPECT_EQ(alpha->tractorHold[1], kTractorToggleDrop);
    // Twice the sum of the radii: 2 x (3 + 4) = 14.
    EXPECT_EQ(alpha->tractorHold[2], 14.0f);

    shipSetCurrentTarget(alpha, nullptr, 0);
    // Set to 0 so that the 14 further down can only come from the second call. The same trick
    // shows that nothing is engaged when a ship is told to hold itself.
    alpha->tractorHold[2] = 0.0f;
    EXPECT_EQ(errorOf("push " + A + "\npush " + B + "\ntractoron"), "");
    EXPECT_EQ(alpha->target, nullptr) << "no target before, none after";
    EXPECT_EQ(alpha->tractorHold[2], 14.0f);
    alpha->tractorHold[2] = 0.0f;
    EXPECT_EQ(errorOf("push " + A + "\npush " + A + "\ntractoron"), "");
    EXPECT_EQ(alpha->tractorHold[2], 0.0f) << "a ship does not hold itself";

    // The two ends of a beam, and its release.
    shipReleaseTractor(alpha);
    // The link is kept at both ends, so both are set by hand here. The script reads it from each
    // side, asks Beta whether it holds anything, and releases it from Alpha's side; the last check
    // makes sure that Beta's end was cleared too.
    alpha->tractorTarget = beta;
    beta->tractoredBy = alpha;
    ScriptProgram* p = start(".main\npush " + A + "\nisTractoring\ntrace\npush " + B +
                             "\nisTractored\ntrace\npush " + B + "\nisTractoring\ntrace\npush " +
                             A + "\ntractoroff\npush " + A + "\nisTractoring\ntrace\n.end\n");
    ASSERT_FALSE(p->flags & kProgFailed) << debugText();
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:" + B, "i:" + A, "i:0", "i:0"}));
    EXPECT_EQ(beta->tractoredBy, nullptr);
}

TEST_F(MotionTest, TargetsAndSubtargetNames) {
    ShipRecord* alpha = ship("Alpha");
    ShipRecord* beta = ship("Beta");
    SpaceObject* rock = body("Rock", kObjAsteroid);
    ShipResource* shields =
        resourceCreate("Shields", 100, 1.0f, 2, kCreateEnable, nullptr, nullptr);
    shipAddResource(beta, shields);
    shields->ship = beta;
    // The parts get the indices 0 and 1 in this order, which is how index 1 comes to mean "Tower"
    // below.
    objmgrAddPart(rock, "Dish", 0, 0);
    objmgrAddPart(rock, "Tower", 0, 1);
    const std::string A = num(handleOf(alpha)), B = num(handleOf(beta)), R = num(handleOf(rock));
    const std::string get = "push " + A + "\nshipGetTarget\ntrace\n";
    const std::string name = "push " + A + "\nshipgetsubtargetstr\ntrace\n";

    // The traces of the four programs in this test gather in one list, compared at the end. This
    // program gives the first three: 0 with no target, 0 with no sub-target, then Beta once it has
    // been set.
    ScriptProgram* p = start(".main\n" + get + name + "push " + A + "\npush " + B +
                             "\nshipSetTarget\n" + get + ".end\n");
    ASSERT_FALSE(p->flags & kProgFailed) << debugText();
    EXPECT_EQ(alpha->target->type, kTargetShip);
    EXPECT_TRUE(debugHas("No subTarget Selected: interpretShipGetSubTargetStr\n"));
    // The same name operation reads a resource's name while a ship is the target and a part's name
    // while an object is, so the sub-target has to be set with the kind that fits the current
    // target.
    shipSetSubtarget(alpha, shields, kSubtargetTypeResource);
    start(".main\n" + name + "push " + A + "\npush " + R + "\nshipSetTarget\n" + get + ".end\n");
    EXPECT_EQ(alpha->target->type, kTargetObject);
    EXPECT_EQ(alpha->target->pointer, rock);
    shipSetSubtarget(alpha, nullptr, kSubtargetTypePart, 1);
    start(".main\n" + name + ".end\n");
    // Rock has two parts, so 2 is the first index beyond them. The operation has to notice this
    // before it reads the part list and gives 0 with a debug line.
    alpha->subtarget->partIndex = 2;
    clearDebug();
    start(".main\n" + name + ".end\n");
    EXPECT_TRUE(debugHas(
        "Error whichTarget is greater than possible sub Targets: interpretShipGetSubTarget\n"));
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:0", "i:0", "i:" + B, "h:Shields", "i:" + R,
                                                  "h:Tower", "i:0"}));
}

TEST_F(MotionTest, MarkedPartsComeFromARayAtTheFirstDetailModel) {
    SpaceObject* rock = body("Rock", kObjAsteroid, {100, 0, 0});
    Object3D* part = giveModel(rock, {0, 0, 2});
    // The root is kept because the operation hangs the model on the object for the ray and takes
    // it off again. A null parent after each call shows that this also happens when the ray finds
    // nothing.
    Object3D* root = part->parent;
    const std::string R = num(handleOf(rock));
    // The triangle lies in the plane z = 2, so a ray along z meets it at its first corner while
    // one along x runs parallel to it. The length of the direction doesn't matter, but a zero
    // vector has no direction and ends like a miss.
    const struct {
        const char* direction;
        bool marked;
        const char* debug;
    } cases[] = {
        {"0\npush 0\npush 1", true, ""},
        {"0\npush 0\npush 2.5", true, ""},                             // any length
        {"1\npush 0\npush 0", false, "Couldn't find intersection\n"},  // along the plane
        {"0\npush 0\npush 0", false, "Couldn't find intersection\n"},  // no direction
    };
    for (const auto& c : cases) {
        // The count is taken anew for each row, and as the old count is also the index of the part
        // just added, it finds that part below.
        const int before = rock->partCount;
        clearDebug();
        EXPECT_EQ(errorOf("push " + R + "\npush \"Dish\"\npush " + c.direction + "\nobjsettarget"),
                  "");
        EXPECT_EQ(rock->partCount, before + (c.marked ? 1 : 0)) << c.direction;
        if (c.marked) {
            EXPECT_STREQ(rock->parts[before].name, "Dish");
            // The model has one part with one polygon, so a hit can only be recorded as object 0
            // and polygon 0.
            EXPECT_EQ(rock->parts[before].sceneObject, 0u);
            EXPECT_EQ(rock->parts[before].polygon, 0u);
        } else {
            EXPECT_TRUE(debugHas(c.debug)) << c.direction;
        }
        EXPECT_EQ(root->parent, nullptr) << "the model is detached again";
    }
    // Something of the object that is not the model is hit first.
    Object3D* shield = triangle({0, 0, 5});
    objectAttach(rock->object, shield);
    clearDebug();
    EXPECT_EQ(errorOf("push " + R + "\npush \"Top\"\npush 0\npush 0\npush 1\nobjsettarget"), "");
    EXPECT_TRUE(debugHas("Couldn't find object"));
    EXPECT_EQ(rock->partCount, 2);
    EXPECT_EQ(root->parent, nullptr);
    // Taken off Rock before it is freed, so that Rock's object doesn't keep a pointer to it into
    // the teardown.
    objectDetach(shield);
    objectFree(shield);
}

TEST_F(MotionTest, MoveInFrontOfANamedPart) {
    ShipRecord* alpha = ship("Alpha");
    ShipRecord* beta = ship("Beta", {0, 50, 0});
    // The triangle's first vertex, (0, 0, 2) from the centre, gives the direction to the part. The
    // distance is measured from the object's centre along it, so 10 ends at z = 10 and not at 12.
    SpaceObject* rock = body("Rock", kObjAsteroid, {100, 0, 0});
    giveModel(rock, {0, 0, 2});
    objmgrAddPart(rock, "Dish", 0, 0);
    // Core's part starts exactly at the centre, so its direction has no length. The ship is then
    // placed on the centre itself whatever distance is asked for, without a division by zero.
    SpaceObject* core = body("Core", kObjMoon, {0, 0, -300});
    giveModel(core, {0, 0, 0});
    objmgrAddPart(core, "Centre", 0, 0);
    ShipResource* bridge = resourceCreate("Bridge", 100, 1.0f, 2, kCreateEnable, nullptr, nullptr);
    shipAddResource(beta, bridge);
    bridge->ship = beta;
    const std::string A = num(handleOf(alpha)), B = num(handleOf(beta)), R = num(handleOf(rock)),
                      C = num(handleOf(core));
    const Matrix3 facingX{{0, 0, 1, 0, 1, 0, -1, 0, 0}};
    // With `facingX` the direction (0, 0, 1) turns into (1, 0, 0), and Alpha lands at 110 on x. An
    // unknown part name falls back to world z, which is not turned with the object: (100, 0, 7).
    // The Bridge row moves nothing and so expects the place where the row before it left Alpha;
    // the two have to stay in this order.
    const struct {
        std::string target, name, distance;
        bool turned;
        Point3D want;
        const char* debug;
    } cases[] = {
        {R, "DISH", "10", false, {100, 0, 10}, ""},
        {R, "dish", "10", true, {110, 0, 0}, ""},  // turned with the object
        {R, "Nope", "7", true, {100, 0, 7}, "Couldn't find subtarget Nope\n"},
        {C, "Centre", "10", false, {0, 0, -300}, ""},  // a zero direction stays zero
        {B,
         "Bridge",
         "10",
         false,
         {0, 0, -300},  // not moved
         "moveShipInFrontOf: No geometry associated with subtarget Bridge\n"},
    };
    for (const auto& c : cases) {
        // Set in every row, turned or not, because the rows share Rock and would otherwise inherit
        // the orientation of the one before.
        rock->object->orientation = c.turned ? facingX : Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        clearDebug();
        EXPECT_EQ(errorOf("push " + A + "\npush " + c.target + "\npush \"" + c.name + "\"\npush " +
                          c.distance + "\nmoveInFrontOf"),
                  "");
        const Point3D at = alpha->object->position;
        EXPECT_NEAR(at.x, c.want.x, 1e-4f) << c.name;
        EXPECT_NEAR(at.y, c.want.y, 1e-4f) << c.name;
        EXPECT_NEAR(at.z, c.want.z, 1e-4f) << c.name;
        if (*c.debug) {
            EXPECT_TRUE(debugHas(c.debug)) << c.name;
        }
    }
    // A space object is placed as a plain object.
    EXPECT_EQ(errorOf("push " + C + "\npush " + R + "\npush \"Dish\"\npush 5\nmoveInFrontOf"), "");
    EXPECT_NEAR(core->object->position.x, 100.0f, 1e-4f);
    EXPECT_NEAR(core->object->position.z, 5.0f, 1e-4f);
}

TEST_F(MotionTest, HailsAddAndRemoveShipsAndObjects) {
    ShipRecord* alpha = ship("Alpha");
    ShipRecord* beta = ship("Beta");
    SpaceObject* rock = body("Rock", kObjAsteroid);
    alpha->comm = resourceCreate("Comm", 100, 1.0f, 2, kCreateEnable, nullptr, nullptr);
    shipAddResource(alpha, alpha->comm);
    alpha->comm->ship = alpha;
    // Reads the list out as pairs of type and pointer, with type 1 for a ship and 2 for a space
    // object. A comm resource without a list yet reads as empty.
    auto entries = [&] {
        std::vector<std::pair<int, void*>> out;
        if (const auto* list = static_cast<const CommList*>(alpha->comm->kindData))
            for (int i = 0; i < list->count; ++i)
                out.emplace_back(list->entries[i].type, list->entries[i].pointer);
        return out;
    };
    const std::string A = num(handleOf(alpha)), B = num(handleOf(beta)), R = num(handleOf(rock));
    EXPECT_EQ(
        errorOf("push " + A + "\npush " + B + "\naddhail\npush " + A + "\npush " + R + "\naddhail"),
        "");
    EXPECT_EQ(entries(), (std::vector<std::pair<int, void*>>{{1, beta}, {2, rock}}));
    // Removing the first entry must leave the other one in place, and the debug line shows that
    // the entry was found by the ship it names.
    EXPECT_EQ(errorOf("push " + A + "\npush " + B + "\nremovehail"), "");
    EXPECT_TRUE(debugHas("removehail: removing Beta\n"));
    EXPECT_EQ(entries(), (std::vector<std::pair<int, void*>>{{2, rock}}));

    // The operation takes no handles: it works on the player ship, so Alpha has to be that first.
    // The other end is the ship named "External Camera". While there is none, the call fails, and
    // once it has been made the same call adds it at the end of the list.
    shipSetPlayerPointer(alpha);
    EXPECT_EQ(errorOf("addostravelhail"), "Couldn't make out what targ was in addostravelhail.");
    ShipRecord* camera = ship("External Camera");
    EXPECT_EQ(errorOf("addostravelhail"), "");
    EXPECT_EQ(entries(), (std::vector<std::pair<int, void*>>{{2, rock}, {1, camera}}));
}

}  // namespace

}  // namespace scriptopstest
