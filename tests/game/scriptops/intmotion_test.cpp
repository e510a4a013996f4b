// The motion and target operations: every operation's arguments against
// good, stale, wrong-kind and out-of-table handles; placement through the
// ship model or as plain objects, the push clear of other ships, ranges,
// relative positions, walks and filters, AI orders, courses, tractor beams,
// targets, sub-targets, marked parts and hails.
#include "scriptops_fixture.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ai/planner/shipai.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "game/scriptops/intmotion.h"
#include "krx/core/alloc.h"
#include "script/intship.h"
#include "ship/bridge/target.h"
#include "ship/control/comm.h"
#include "ship/core/create.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace scriptopstest {

namespace {

std::string num(u32 handle) { return std::to_string(static_cast<i32>(handle)); }

// A one-triangle model part whose first vertex is `first`, the others one
// step along x and y from it (facing +z).
Object3D* triangle(const Point3D& first) {
    Object3D* o = objectCreate();
    const Point3D pts[3] = {first, {first.x + 1, first.y, first.z}, {first.x, first.y + 1, first.z}};
    o->pointCount = 3;
    o->points = objectAllocPoints(3);
    std::memcpy(o->points, pts, sizeof pts);
    o->indexHeap = objectAllocBytes(6);
    o->indexHeapSize = 6;
    o->polygonCount = 1;
    o->polygons = objectAllocPolygons(1);
    auto* cursor = reinterpret_cast<u16*>(o->indexHeap);
    o->polygons[0].indices = cursor;
    o->polygons[0].vertexCount = 3;
    for (u16 v = 0; v < 3; ++v) cursor[v] = v;
    objectPrepare(o);
    return o;
}

class MotionTest : public GameOpsTest {
protected:
    void TearDown() override {
        for (auto& m : models) {
            m.owner->levelScenes[0] = nullptr;  // the scene is the test's
            m.owner->scene = nullptr;
            objectFree(m.root);
        }
        models.clear();
        GameOpsTest::TearDown();
    }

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
    static u32 handleOf(const ShipRecord* s) { return interpretFindShipHandle(s); }
    static u32 handleOf(const SpaceObject* o) { return interpretFindObjectHandle(o); }

    // The object's first detail model: a root of radius 10 with one
    // triangle part whose first vertex is `vertex`.
    Object3D* giveModel(SpaceObject* owner, const Point3D& vertex) {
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
        owner->levelScenes = static_cast<LwScene**>(TRACKED_MALLOC(sizeof(LwScene*)));
        owner->levelScenes[0] = &kept.scene;
        owner->levelCount = 1;
        owner->scene = &kept.scene;
        return kept.part;
    }

    // "ship:word:kind:argument name or text" of every order since `from`.
    std::vector<std::string> orders(size_t from = 0) const {
        std::vector<std::string> out;
        const auto& all = shipAIStandInOrders();
        for (size_t i = from; i < all.size(); ++i) {
            const ShipAIOrder& o = all[i];
            std::string argument = o.argument ? "?" : "-";
            if (o.kind == kAIArgText && o.argument) argument = "\"" + o.text + "\"";
            for (const auto& [record, name] : names)
                if (o.kind == kAIArgRecord && o.argument == record) argument = name;
            out.push_back(o.ship + ":" + o.word + ":" + std::to_string(o.kind) + ":" + argument);
        }
        return out;
    }
    void nameRecord(const void* record, const std::string& name) { names[record] = name; }

    struct Model {
        SpaceObject* owner;
        Object3D* root;
        Object3D* part;
        LwScene scene{};
    };
    std::vector<Model> models;
    std::map<const void*, std::string> names;
};

// Alpha and Beta are ships; Rock is an asteroid in the entry that the freed
// ship Gamma had, so Gamma's handle is stale (it names an object entry now);
// $O and $P are ship and object handles beyond the table.
class MotionArgsTest : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        alpha = ship("Alpha");
        beta = ship("Beta", {50, 0, 0});
        ShipRecord* gamma = ship("Gamma");
        const u32 stale = handleOf(gamma);
        shipFree(gamma);
        rock = body("Rock", kObjAsteroid, {0, 0, 100}, 5.0f);
        ASSERT_EQ(handleOf(rock) & kHandlePositionMask, stale & kHandlePositionMask);
        values = {{"$A", num(handleOf(alpha))}, {"$B", num(handleOf(beta))},
                  {"$R", num(handleOf(rock))},  {"$S", num(stale)},
                  {"$O", num(kTagShip | 50)},   {"$P", num(kTagObject | 50)}};
    }
    std::string fill(std::string text) const {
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

TEST_F(MotionArgsTest, EveryOperationChecksItsArgumentsAndHandles) {
    struct Case {
        const char* body;
        const char* error;  // "" for none
    };
    const Case cases[] = {
        // moveobject, safemoveobject (the same texts)
        {"push $A\npush 1\npush 2\npush 3\nmoveobject", ""},
        {"push $R\npush 1\npush 2.5\npush 3\nmoveobject", ""},
        {"push $S\npush 1\npush 2\npush 3\nmoveobject", "Error moving object"},
        {"push $O\npush 1\npush 2\npush 3\nmoveobject", "Error moving object"},
        {"push 7\npush 1\npush 2\npush 3\nmoveobject", "Error moving object"},
        {"push \"a\"\npush 1\npush 2\npush 3\nmoveobject", "Invalid object type given to moveobject"},
        {"push $A\npush 1\npush \"y\"\npush 3\nmoveobject", "Invalid type given to moveobject"},
        {"push $P\npush 1\npush 2\npush 3\nsafemoveobject", "Error moving object"},
        {"push $A\npush 1\npush 2\npush \"z\"\nsafemoveobject", "Invalid type given to moveobject"},
        // moveToOffset, safeMoveToOffset
        {"push $A\npush $R\npush 1\npush 0\npush 0\nmoveToOffset", ""},
        {"push $A\npush 0\npush 1\npush 0\npush 0\nmoveToOffset", "Error moving object in moveToOffset"},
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
        {"push $R\npush $S\npush $B\npush 0.5\nmoveBetween", "Invalid obj1 type given to moveBetween"},
        {"push $R\npush $A\npush $P\npush 0.5\nmoveBetween", "Invalid obj1 type given to moveBetween"},
        {"push $O\npush $A\npush $B\npush 0.5\nmoveBetween",
         "Invalid ship/object type given to moveBetween"},
        // moveInFrontOf
        {"push $A\npush $R\npush \"none\"\npush 10\nmoveInFrontOf", ""},
        {"push $A\npush $B\npush \"Bridge\"\npush 10\nmoveInFrontOf",
         "moveShipInFrontOf: Couldn't find target Bridge"},
        {"push $A\npush $R\npush 5\npush 10\nmoveInFrontOf", "Invalid arg 3 given to moveInFrontOf\n"},
        {"push $A\npush $S\npush \"x\"\npush 10\nmoveInFrontOf", "Invalid arg 2 given to moveInFrontOf\n"},
        {"push $O\npush $R\npush \"x\"\npush 10\nmoveInFrontOf", "Invalid arg 1 given to moveInFrontOf\n"},
        {"push $A\npush $R\npush \"x\"\npush \"d\"\nmoveInFrontOf", "Invalid type given to moveInFrontOf"},
        // shipsetrelv, shipsetabsv, shipsetaim, shipsetcourse
        {"push $A\npush 0\npush 0\npush 0\npush 5\nshipsetrelv", ""},
        {"push $R\npush 0\npush 0\npush 0\npush 5\nshipsetrelv", "Bad parameter to interpretGetShip."},
        {"push $S\npush 0\npush 0\npush 0\npush 5\nshipsetrelv", "Bad parameter to interpretGetShip."},
        {"push 1.0\npush 0\npush 0\npush 0\npush 5\nshipsetrelv", "Invalid arg 1 to shipsetv"},
        {"push $A\npush 0\npush 0\npush 0\npush \"v\"\nshipsetrelv", "Invalid type given to shipsetrelv"},
        {"push $O\npush 1\npush 0\npush 0\nshipsetabsv", "Bad parameter to shipsetabsv."},
        {"push \"s\"\npush 1\npush 0\npush 0\nshipsetabsv", "Invalid arg 1 to shipsetabsv"},
        {"push $A\npush $R\npush 0\nshipsetaim", ""},
        {"push $R\npush $A\npush 0\nshipsetaim", "Bad parameter to shipsetaim."},
        {"push $A\npush $S\npush 0\nshipsetaim", "shipsetaim: target seems neither ship nor object."},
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
        {"push $A\npush $R\ntractoron", "Invalid targ handle ($R) passed to manual tractor on. must be a ship!"},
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
        {"push $A\npush 1.0\nshipSetTarget", "Error: invalid object  (arg 2) passed to shipsettarget"},
        {"push 1.0\npush $B\nshipSetTarget", "Error: invalid ship    (arg 1) passed to shipsettarget"},
        {"push $O\nshipGetTarget", "Error: invalid ship $O passed to shipGetTarget."},
        {"push 1.0\nshipGetTarget", "Error: invalid arg (non-int) passed to shipgettarget"},
        {"push $R\nshipgetsubtargetstr", ""},  // Debug only
        {"push 1.0\nshipgetsubtargetstr", "Error: invalid arg1 passed to shipgetsubtargetstr."},
        {"push $R\npush \"p\"\npush 1\npush 0\npush 0\nobjsettarget", ""},
        {"push $A\npush \"p\"\npush 1\npush 0\npush 0\nobjsettarget", "Couldn't find object\n"},
        {"push $S\npush \"p\"\npush 1\npush 0\npush 0\nobjsettarget", "Couldn't find object\n"},
        {"push $R\npush 3\npush 1\npush 0\npush 0\nobjsettarget", "Invalid arg 2 given to objsettarget"},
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
        const std::string body = fill(c.body);
        EXPECT_EQ(errorOf(body), fill(c.error)) << body;
    }
}

TEST_F(MotionTest, PlacementGoesThroughTheShipModelForLivingShipsOnly) {
    ShipRecord* alpha = ship("Alpha", {1, 2, 3});
    ShipRecord* dying = ship("Dying", {0, 0, 0});
    dying->flags |= kShipDying;
    SpaceObject* planet = body("Planet", kObjPlanet, {100, 0, 0}, 20.5f);
    SpaceObject* moon = body("Moon", kObjMoon);
    const std::string A = num(handleOf(alpha)), D = num(handleOf(dying)),
                      P = num(handleOf(planet)), M = num(handleOf(moon));
    EXPECT_EQ(errorOf("push " + A + "\npush 4\npush 5.5\npush 6\nmoveobject"), "");
    EXPECT_EQ(alpha->object->position.y, 5.5f);
    EXPECT_EQ(alpha->historyPosition[2].z, 6.0f) << "the motion history starts again";
    EXPECT_EQ(errorOf("push " + D + "\npush " + P + "\npush 0\npush 10\npush 0\nmoveToOffset"), "");
    EXPECT_EQ(dying->object->position.x, 100.0f);
    EXPECT_EQ(dying->object->position.y, 10.0f);
    EXPECT_EQ(dying->historyPosition[0].x, 0.0f) << "a dying ship moves as a plain object";
    EXPECT_EQ(errorOf("push " + M + "\npush " + A + "\npush " + P + "\npush 0.25\nmoveBetween"), "");
    EXPECT_EQ(moon->object->position.x, 4.0f + 0.25f * 96.0f);
    EXPECT_EQ(moon->object->worldVelocity.x, 0.0f);

    ScriptProgram* p = start(".main\npush " + M + "\npush 0\ngetPos\ntrace\npush " + P +
                             "\ngetObjRadius\ntrace\n.end\n");
    ASSERT_FALSE(p->flags & kProgFailed) << debugText();
    EXPECT_EQ(traces(), (std::vector<std::string>{"f:28", "i:20"}));
}

}  // namespace

}  // namespace scriptopstest
