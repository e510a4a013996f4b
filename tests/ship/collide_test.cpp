// Collisions: the sphere, outcode and segment tests as tables; pairs of
// ships of the classes "blk" (a long box) and "tst" that touch or not, the
// response with the rammed damage, the network's rule, the sounds; the
// player against planets and asteroids: contact, warnings, hull wear and
// the rumble.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "media/sound.h"
#include "model_fixture.h"
#include "ship/combat/collide.h"
#include "ship/combat/death.h"
#include "ship/control/control.h"
#include "ship/core/behaviour.h"
#include "ship/core/create.h"
#include "ship/core/report.h"
#include "ship/effects/shield.h"
#include "space/world/objmgr.h"
#include "upper_fake.h"

namespace shiptest {
namespace {

// A box 10 wide, 10 high and 40 long along z, its hull all one area of
// "Hull Body"; armour 0.1, so 100 damage takes a tenth of the hull.
std::string blockClass(const char* hullName = "Hull Body") {
    // The name goes in twice, as the resource and as the damage area, so the two match for
    // whatever hull the caller asks for; with "Plating" the class has no "Hull Body" at all. Being
    // a std::string, it also lets the neighbouring literals be joined with +.
    const std::string hull = hullName;
    return "class blk\n"
           "ship blk\n"
           "Name: Block\n"
           "Class: Block\n"
           "Generator: Main:300:16:0\n"
           "Resource: " +
           hull +
           ":actLife:useLife:default:default:1000:0:on\n"
           "ArmorRating: 0.1\n"
           "Animation: default:blk_main\n"
           "Range: high:0\n"
           "end\n"
           "dmg blk\narea " +
           hull +
           "\npart 0 1 1 1 1 1 1\nend\n"
           "model high/obj/block.lwo\nbox Hull 0 0 0 10 10 40\nend\n"
           "scene high/blk_main.lws\nframes 0 0\nobject block.lwo\nkey 0 0 0 0 0 0 0\nend\n";
}

Point3D at(float x, float y, float z) { return Point3D{x, y, z}; }

TEST(CollideGeometry, SpheresOverlapAsATable) {
    struct Case {
        const char* what;
        Point3D b;
        bool overlap;
    };
    // The radii add up to 30, and a distance of exactly 30 counts as overlap. (22, 22, 0) is under
    // 30 on each axis but about 31.1 away, so a per-axis test alone would get it wrong; (17, 17,
    // 17) is about 29.4 away and overlaps.
    const Case cases[] = {
        {"touching exactly", at(30, 0, 0), true},
        {"just apart", at(30.01f, 0, 0), false},
        {"within the cube, outside the sphere", at(22, 22, 0), false},
        {"on the diagonal inside", at(17, 17, 17), true},
        {"one axis beyond the sum", at(0, 0, -31), false},
    };
    const Point3D a = at(0, 0, 0);
    for (const Case& c : cases)
        EXPECT_EQ(spheresOverlap(&a, &c.b, 10.0f, 20.0f), c.overlap) << c.what;
}

TEST(CollideGeometry, OutcodesAsATable) {
    // The half sizes 1, 2 and 3 differ, so mixed-up axes would show: y = 3 is above this box,
    // though 3 would still be inside along z.
    const Point3D min = at(-1, -2, -3), max = at(1, 2, 3);
    struct Case {
        Point3D p;
        u32 code;
    };
    // A point may be outside on several axes at once, and the bits are then or-ed together. The
    // last row writes the three "below" bits as numbers, so their values are pinned as well as
    // their names.
    const Case cases[] = {
        {at(0, 0, 0), 0},
        {at(1, 2, 3), 0},  // bounds are inside
        {at(-1.5f, 0, 0), kBelowX},
        {at(1.5f, 0, 0), kAboveX},
        {at(0, -3, 0), kBelowY},
        {at(0, 3, 0), kAboveY},
        {at(0, 0, -4), kBelowZ},
        {at(0, 0, 4), kAboveZ},
        {at(2, 3, 4), kAboveX | kAboveY | kAboveZ},
        {at(-2, -3, -4), 0x4 | 0x1 | 0x20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boxOutcode(&min, &max, &c.p), c.code) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(CollideGeometry, SegmentsAgainstABoxAsATable) {
    const Point3D min = at(-1, -1, -1), max = at(1, 1, 1);
    struct Case {
        const char* what;
        Point3D p1, p2;
        bool hits;
    };
    // "Past a corner" is the case the end points can't settle: at x = 1 the segment is at y =
    // 1.25, and at y = 1 it is at x = 1.2, so it misses the corner (1, 1) although its ends lie
    // beyond different faces. The segment along y = 1 runs in the plane of a face, which counts as
    // inside.
    const Case cases[] = {
        {"both ends inside", at(0, 0, 0), at(0.5f, 0.5f, 0.5f), true},
        {"both beyond the same face", at(2, -5, 0), at(3, 5, 0), false},
        {"straight through along x", at(-5, 0, 0), at(5, 0, 0), true},
        {"from inside out", at(0, 0, 0), at(0, 0, 9), true},
        {"past a corner", at(2, 0, 0), at(0, 2.5f, 0), false},
        {"across an edge's end exactly", at(2, 1, 0), at(0, 1, 0), true},
        {"through y only", at(0.5f, -4, 0.5f), at(0.5f, 4, 0.5f), true},
        {"through z, off in x", at(1.5f, 0, -4), at(1.5f, 0, 4), false},
        {"diagonal through the middle", at(-3, -3, -3), at(3, 3, 3), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(segmentHitsBox(&min, &max, &c.p1, &c.p2), c.hits) << c.what;
        // Swapping the ends must not change the answer, whichever end is clipped or classified
        // first.
        EXPECT_EQ(segmentHitsBox(&min, &max, &c.p2, &c.p1), c.hits) << c.what << ", reversed";
    }
}

TEST(CollideGeometry, BoxEdgesAreCarriedIntoTheOtherFrame) {
    // Two 2 x 2 x 20 boxes along their own z; B sits 8 along x from A.
    Object3D a{}, b{};
    for (Object3D* o : {&a, &b}) {
        o->boxMin = at(-1, -1, -10);
        o->boxMax = at(1, 1, 10);
        // The objects start zeroed, and an all-zero matrix would turn every corner into the same
        // point.
        matIdentity(&o->orientation);
    }
    // B now covers x from 7 to 9 while A ends at x = 1, and the long sides of both run along z.
    b.position = at(8, 0, 0);
    EXPECT_FALSE(shipBoxEdgesHitBox(&b, &b, &a, &a)) << "parallel, apart";
    // A turned a quarter about y lies along x and reaches into B.
    matRotY(&a.orientation, 1.5707964f);
    // A now covers x from -10 to 10 and z from -1 to 1, so B's long edges at x = 7 and 9 pass
    // through it. They lie at y = -1 and 1, in the planes of A's faces, so this hit also relies on
    // bounds counting as inside.
    EXPECT_TRUE(shipBoxEdgesHitBox(&b, &b, &a, &a));
    // B turned too, lying along x beyond A's reach in y.
    matRotY(&b.orientation, 1.5707964f);
    // B covers y from 4 to 6 and A from -1 to 1, a gap of 3, while along x and z they coincide.
    b.position = at(0, 5, 0);
    EXPECT_FALSE(shipBoxEdgesHitBox(&b, &b, &a, &a));
}

// Fixture for ship against ship: it provides the sound files and the "blk" class, and records each
// damage callback so that a test can compare the hits in order.
class Collisions : public ModelShipTest {
protected:
    void SetUp() override {
        ModelShipTest::SetUp();
        ASSERT_EQ(soundInit(4, 160, 8000), 0);
        // The files differ in length, 100, 200 and 300 bytes, because the tests tell which sound
        // was started by its fileLength.
        dir.write("collide.sfx", std::string(100, '\x40'));
        dir.write("shldclld.sfx", std::string(200, '\x40'));
        dir.write("collide.efx", std::string(300, '\x40'));
        writeClass(blockClass());
        shipDamageCallback(recordDamage);
        // The record is a static that outlives the fixture, so hits left by an earlier test would
        // otherwise turn up in this one.
        hits().clear();
    }
    ShipRecord* block(float x, float y, float z) {
        ShipRecord* ship = shipCreate("blk", x, y, z);
        // ASSERT_ macros return without a value and don't compile in a function that returns one,
        // so a failed creation is noted here and the null pointer still goes back.
        EXPECT_NE(ship, nullptr);
        return ship;
    }
    static float hull(const ShipRecord* ship) {
        // Health runs from 1 for a whole hull downwards. The resource found is used unchecked, so
        // this is for ships whose class has a "Hull Body".
        return shipFindResource(ship, "Hull Body")->health;
    }
    static void velocity(ShipRecord* ship, float x, float y, float z) {
        ship->object->localVelocity = at(x, y, z);
    }

    // Holds the names as copies, so a record stays readable after its ships have been freed.
    struct Hit {
        std::string ship;
        int amount;
        int kind;
        std::string attacker;
    };
    // "ship amount kind attacker" per damage callback.
    static std::vector<std::string> hitLines() {
        std::vector<std::string> out;
        for (const Hit& h : hits())
            out.push_back(h.ship + " " + std::to_string(h.amount) + " " + std::to_string(h.kind) +
                          " " + h.attacker);
        return out;
    }
    static std::vector<Hit>& hits() {
        // One vector shared by the callback, which has no fixture object to write to, and the
        // tests.
        static std::vector<Hit> h;
        return h;
    }
    static void recordDamage(ShipRecord* ship, int amount, int kind, ShipRecord* attacker) {
        // A hit without an attacker is recorded with "-" in place of the name.
        hits().push_back({ship->name, amount, kind, attacker ? attacker->name : "-"});
    }
};

TEST_F(Collisions, PairsThatTouchOrNotAsATable) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*arrange)(ShipRecord* a, ShipRecord* b);
        int touched;
    };
    // At x = 0 and x = 15 the boxes cover -5 to 5 and 10 to 20, a gap of 5. Turned a quarter, B
    // reaches from -5 to 35 and cuts through A. The excluded pairs are all turned the same way, so
    // their 0 comes from the exclusion and not from the geometry.
    const Case cases[] = {
        {"side by side: spheres overlap, boxes apart", [](ShipRecord*, ShipRecord*) {}, 0},
        {"B turned across A's side",
         [](ShipRecord*, ShipRecord* b) { matRotY(&b->object->orientation, 1.5707964f); }, 1},
        {"a probe and its launcher",
         [](ShipRecord* a, ShipRecord* b) {
             matRotY(&b->object->orientation, 1.5707964f);
             b->launcher = a;
         },
         0},
        {"one in hyperspace",
         [](ShipRecord* a, ShipRecord* b) {
             matRotY(&b->object->orientation, 1.5707964f);
             a->flags |= kShipHyperspace;
         },
         0},
        {"one shown by the library",
         [](ShipRecord*, ShipRecord* b) {
             matRotY(&b->object->orientation, 1.5707964f);
             b->flags |= kShipLibraryModel;
         },
         0},
        {"the external camera",
         [](ShipRecord*, ShipRecord* b) {
             matRotY(&b->object->orientation, 1.5707964f);
             shipSetExternalCamera(b);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Flags, launcher and external camera of one case must not reach the next, so each starts
        // over, and the class is written again before ships are made from it.
        restartModels();
        writeClass(blockClass());
        ShipRecord* a = block(0, 0, 0);
        ShipRecord* b = block(15, 0, 0);
        // Makes sure the side by side case gets past the sphere test, so that its 0 comes from the
        // boxes.
        ASSERT_TRUE(
            spheresOverlap(&a->object->position, &b->object->position, a->radius, b->radius));
        c.arrange(a, b);
        EXPECT_EQ(shipCollidePair(a, b), c.touched);
        // The exclusions must hold in both orders: the launcher is once the first ship and once
        // the second.
        EXPECT_EQ(shipCollidePair(b, a), c.touched) << "either way round";
    }
    // A ship without a model takes part in nothing.
    ShipRecord* bare = makeShip("Bare");
    bare->object = objectCreate();
    EXPECT_EQ(shipCollidePair(bare, block(0, 0, 0)), 0);
}

// The quick test by which the collision pass skips a pair never skips a
// pair that touches: a block placed at random about another, turned at
// random, many times with one axis at the sum of the radii or a rounding
// step or two either side of it.
TEST_F(Collisions, APairSurelyApartNeverTouches) {
    writeClass(blockClass());
    ShipRecord* a = block(0, 0, 0);
    ShipRecord* b = block(0, 0, 0);
    // The fixed seed repeats the same placements on each run with the same standard library, so
    // the index i printed by a failure can be replayed.
    std::mt19937 random(20261216);
    const float sum = a->radius + b->radius;
    std::uniform_real_distribution<float> within(-sum, sum), turn(-3.1415927f, 3.1415927f);
    std::uniform_int_distribution<int> axisOf(0, 3), stepOf(-2, 2), sideOf(0, 1);
    int skipped = 0, touched = 0;
    for (int i = 0; i < 2000; ++i) {
        Point3D& p = b->object->position;
        // Lets an axis be picked by number, as the position has named members.
        float* component[3] = {&p.x, &p.y, &p.z};
        for (float* c : component) *c = within(random);
        // 0 to 2 put that axis at the edge and 3 leaves all three random, so about three rounds in
        // four test the boundary.
        if (const int k = axisOf(random); k < 3) {
            float edge = sideOf(random) ? sum : -sum;
            // Counts step down to zero and moves the edge by one representable float each time: 2
            // gives two floats up, -1 one float down. For a negative edge upwards means inwards,
            // so both sides of both edges are covered.
            for (int step = stepOf(random); step != 0; step += step > 0 ? -1 : 1)
                edge = std::nextafter(edge, step > 0 ? 1e9f : -1e9f);
            *component[k] = edge;
        }
        matRotY(&b->object->orientation, turn(random));
        const bool apart = shipsSurelyApart(a, b);
        const int touches = shipCollidePair(a, b);
        // Just this combination is wrong. A pair may be neither surely apart nor touching, since
        // the quick test may leave the decision to the full one.
        EXPECT_FALSE(apart && touches) << i;
        skipped += apart ? 1 : 0;
        touched += touches;
    }
    // Without these two counts the loop could pass by skipping no pair or by touching none, and
    // would prove nothing.
    EXPECT_GT(skipped, 200);
    EXPECT_GT(touched, 20);
}

TEST_F(Collisions, RammingAnImmovableShipReversesTheRammer) {
    ShipRecord* rammer = block(0, 0, 0);
    // The blocks are 40 long, so they cover z from -20 to 20 and from 10 to 50 and overlap by 10.
    ShipRecord* wall = block(0, 0, 30);
    shipSetName(wall, "Wall");
    shipSetPlayerPointer(rammer);
    upperLayers().immovable.insert(wall);
    velocity(rammer, 0, 0, 100);
    ASSERT_EQ(shipCollidePair(rammer, wall), 1);
    // motionB holds the change and not the new velocity: from 100 to -100 is -200.
    EXPECT_FLOAT_EQ(rammer->motionB[2], -200.0f) << "bounced straight back";
    EXPECT_FLOAT_EQ(rammer->motionA[2], -200.0f);
    EXPECT_FLOAT_EQ(wall->motionB[2], 0.0f) << "never moved";
    // The rammer took trunc(200 x 0.25) from the wall; the wall nothing.
    // The rammer took trunc(200 x 0.25) from the wall, directly and as a
    // blast; the wall nothing.
    const std::vector<std::string> expected = {"Wall 0 3 Block", "Wall 0 3 Block",
                                               "Block 50 3 Wall", "Block 50 3 Wall"};
    EXPECT_EQ(hitLines(), expected);
    // The direct hit alone takes 50 x 0.1 armour x 0.01 = 0.05 of the hull; anything below 0.95
    // must come from the blast.
    EXPECT_LT(hull(rammer), 1.0f - 0.05f) << "the direct hit and the blast";
    EXPECT_TRUE(logHas("Block <0.00,0.00,0.00> collided with Wall <0.00 0.00 30.00>\n"));
    ASSERT_NE(rammer->collisionSound, nullptr);
    EXPECT_EQ(rammer->collisionSound->fileLength, 100u);  // "collide.sfx", the player's
    EXPECT_EQ(wall->collisionSound, nullptr);
}

TEST_F(Collisions, ANetworkGameTakesThreeTimesTheDirectDamageAndNoBlast) {
    ShipRecord* rammer = block(0, 0, 0);
    ShipRecord* wall = block(0, 0, 30);
    shipSetName(wall, "Wall");
    upperLayers().immovable.insert(wall);
    velocity(rammer, 0, 0, 100);
    upperLayers().networkOpen = 1;
    ASSERT_EQ(shipCollidePair(rammer, wall), 1);
    // 150 is three times the 50 of the single-player ram at the same speed, and one line per ship
    // shows that no blast followed.
    const std::vector<std::string> expected = {"Wall 0 3 Block", "Block 150 3 Wall"};
    EXPECT_EQ(hitLines(), expected);
    // 150 x 0.1 x 0.01 = 0.15, and here the value is compared from both sides, so even a small
    // blast would fail it.
    EXPECT_NEAR(hull(rammer), 1.0f - 0.15f, 1e-5) << "no blast";
    // Neither is the player's ship: the first ship hears it, positioned.
    ASSERT_NE(rammer->collisionSound, nullptr);
    EXPECT_EQ(rammer->collisionSound->fileLength, 300u);  // "collide.efx"
}

TEST_F(Collisions, AHiddenShipIsMarkedInTheLog) {
    ShipRecord* a = block(0, 0, 0);
    ShipRecord* b = block(0, 0, 30);
    b->flags |= kShipHidden;
    // Unlike a ship in hyperspace, a hidden one still collides; the flag changes the text of the
    // log.
    ASSERT_EQ(shipCollidePair(a, b), 1);
    EXPECT_TRUE(logHas("Block <0.00,0.00,0.00> collided with Block (HIDDEN) <0.00 0.00 30.00>\n"));
}

TEST_F(Collisions, ARaisedShieldTakesTheHitAndSoundsSo) {
    // The six sections name "Shields" as their parent and become its subResources, which are the
    // facings examined below.
    std::string shields =
        "Resource: Shields:actShields:useShields:damResShields:repairShields:1000:10:on\n"
        "Primary: 10:Shields\n";
    for (const char* section :
         {"ShieldFore", "ShieldAft", "ShieldStarboard", "ShieldPort", "ShieldTop", "ShieldBottom"})
        shields += std::string("Resource: ") + section +
                   "(Shields):none:none:damResShields:default:1000:0:on\n";
    writeClass(testClassText(shields));
    // The rammer's centre outside the shield (30 across, 10 high), the
    // boxes touching; off the axis, so the ray meets no vertex of the mesh.
    ShipRecord* rammer = block(3, 2, 0);
    ShipRecord* shielded = makeModelShip(0, 0, 35);
    ASSERT_NE(shielded->shield, nullptr);
    // A precondition of the test: with the shields down there would be no facing to take the hit.
    ASSERT_TRUE(shipShieldsUp(shielded));
    // Makes the shielded ship's own collision sound the one to be checked below.
    shipSetPlayerPointer(shielded);
    velocity(rammer, 0, 0, 100);
    ASSERT_EQ(shipCollidePair(rammer, shielded), 1);
    // Starts at full health, so the check fails if no facing was damaged. Which facing is struck
    // is left open.
    float weakest = 1.0f;
    for (int i = 0; i < shielded->shields->subCount; ++i)
        weakest = std::min(weakest, shielded->shields->subResources[i]->health);
    EXPECT_LT(weakest, 1.0f) << "a facing took the hit";
    ASSERT_NE(shielded->collisionSound, nullptr);
    EXPECT_EQ(shielded->collisionSound->fileLength, 200u);  // "shldclld.sfx"
}

// ---- the player against space bodies -----------------------------------------------

class Bodies : public Collisions {
protected:
    // Distances are given in multiples of this radius, so 1.5 places the ship 1500 from the
    // centre.
    static constexpr float kR = 1000.0f;
    void SetUp() override {
        Collisions::SetUp();
        dir.write("rumble.sfx", std::string(400, '\x40'));
        player = block(0, 0, 0);
        shipSetPlayerPointer(player);
        // The first three texts belong to the outer warning and the last three to the closer one.
        // A report joins the first two of its set, as in "Helm:  Getting close".
        shipSetPlanetMessages(player, "Helm", "Getting close", "near", "Helm", "Too close",
                              "close");
    }
    SpaceObject* body(int type) {
        // The body is given a type, an object and a radius but no position; placeAt counts from
        // the origin, so the tests rely on a new object lying there.
        SpaceObject* object = objmgrAlloc();
        objmgrSetType(object, type);
        object->object = objectCreate();
        object->object->radius = kR;
        return object;
    }
    // The player's centre at `radii` body radii from the body's centre.
    void placeAt(float radii) { shipSetPosition(player, 0.0f, 0.0f, radii * kR); }
    std::vector<std::string> reportTexts() const {
        std::vector<std::string> out;
        // Follows the list from its head, so the texts come in list order and the comparison also
        // checks the order of the reports.
        for (const CrewReport* r = crewReportHead(); r; r = r->next) out.push_back(r->text);
        return out;
    }
    // -1 stands for no rumble at all, as opposed to 0, a rumble that exists but is silent.
    int rumbleVolume() const { return player->rumbleSound ? player->rumbleSound->volume : -1; }
    ShipRecord* player = nullptr;
};

TEST_F(Bodies, ContactKillsWhateverTheSpeed) {
    struct Case {
        const char* what;
        int type;
        float radii;
        bool killed;
        const char* log;
        float hull;  // 100 of normal damage (armour 0.1); near a planet the first wear of 2
    };
    // The contact takes 100 x 0.1 x 0.01 = 0.1 of the hull. Near a planet or sun the wear of 2
    // takes another 0.002, which gives 0.898, or 0.998 without contact. Asteroids and moons cause
    // no wear, and their contact begins at 1 R instead of 1.5 R.
    const Case cases[] = {
        {"inside a planet's 1.5 R", kObjPlanet, 1.5f, true, "Ran into planet/sun\n", 0.898f},
        {"inside a sun's 1.5 R", kObjSun, 1.45f, true, "Ran into planet/sun\n", 0.898f},
        {"an asteroid's R", kObjAsteroid, 1.0f, true, "Ran into asteroid/moon\n", 0.9f},
        {"a moon at 1.2 R: no contact", kObjMoon, 1.2f, false, nullptr, 1.0f},
        {"a planet at 1.6 R: no contact, worn", kObjPlanet, 1.6f, false, nullptr, 0.998f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartModels();
        writeClass(blockClass());
        // The restart does away with the ship made in SetUp, so the fixture's pointer and the
        // player pointer have to be set anew.
        player = block(0, 0, 0);
        shipSetPlayerPointer(player);
        SpaceObject* object = body(c.type);
        placeAt(c.radii);
        // The result is 0 even for a fatal contact, so the outcome has to be read from the dying
        // flag. The ship was given no speed, yet contact kills it.
        EXPECT_EQ(shipCheckSpaceObjectCollision(player, object), 0);
        EXPECT_EQ((player->flags & kShipDying) != 0, c.killed);
        if (c.log) {
            EXPECT_TRUE(logHas(c.log));
        }
        EXPECT_NEAR(hull(player), c.hull, 1e-5);
    }
}

TEST_F(Bodies, AShipWithoutAHullBodyIsStillKilled) {
    restartModels();
    // The class has no "Hull Body" for the contact damage to go to, so the kill must not depend on
    // finding one.
    writeClass(blockClass("Plating"));
    player = block(0, 0, 0);
    SpaceObject* planet = body(kObjPlanet);
    placeAt(1.2f);
    shipCheckSpaceObjectCollision(player, planet);
    EXPECT_TRUE(player->flags & kShipDying);
    // Exactly 1: the damage isn't passed on to another resource instead.
    EXPECT_EQ(shipFindResource(player, "Plating")->health, 1.0f);
}

TEST_F(Bodies, WarningsAndTheRumbleFollowTheDistance) {
    SpaceObject* planet = body(kObjPlanet);
    struct Step {
        float radii;
        int state;
        int volume;  // -1: no rumble
    };
    // The volume grows in a straight line from 0 at 2.5 R to 32767 at 2 R: at 2.4 R it is 32767 x
    // 0.1 / 0.5 = 6553. The steps build on each other, as one ship passes through them in this
    // order; 2.4 R gives state 2 because the step before had reached it.
    const Step steps[] = {
        {3.0f, 0, -1},      // far
        {2.5f, 1, 0},       // the edge of the band: warned, silent
        {2.25f, 1, 16383},  // half way in
        {2.0f, 2, 32767},   // too close: the loudest
        {1.8f, 2, 32767},   // closer stays the loudest
        {2.4f, 2, 6553},    // back out: still "too close" while warned
        {3.0f, 0, -1},      // gone: state, object and rumble cleared
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.radii);
        placeAt(s.radii);
        shipCheckSpaceObjectCollision(player, planet);
        EXPECT_EQ(player->planetProximity, s.state);
        EXPECT_EQ(player->proximityObject, s.state ? planet : nullptr);
        EXPECT_NEAR(rumbleVolume(), s.volume, 1);
    }
    // The nearest step, 1.8 R, is still outside the contact distance of 1.5 R.
    EXPECT_FALSE(player->flags & kShipDying);
    // Each warning is reported once, although several steps stay in the same state, and moving
    // back out doesn't repeat the first.
    EXPECT_EQ(reportTexts(),
              (std::vector<std::string>{"Helm:  Getting close", "Helm:  Too close"}));
    EXPECT_TRUE(logHas("Getting too close to planet\n"));
    EXPECT_TRUE(logHas("Too close to planet\n"));
}

TEST_F(Bodies, TheHullWearsEveryTenthOfASecondAndADisabledShipDies) {
    SpaceObject* planet = body(kObjPlanet);
    placeAt(2.2f);
    const u32 start = now();
    // The check runs on each pass, far more often than the hull wears, so the count of wears shows
    // the interval is kept by the clock and not by the calls. runUntil moves that clock on;
    // without it the loop would not end.
    while (now() < start + 250) {
        shipCheckSpaceObjectCollision(player, planet);
        runUntil(now() + 1);
    }
    // Three wears of 2 (at 0, 100 and 200 ms), armour 0.1.
    EXPECT_NEAR(hull(player), 1.0f - 3 * 2 * 0.1f * 0.01f, 1e-5);
    EXPECT_FALSE(player->flags & kShipDying);
    // The distance is unchanged and was survivable until now, so the flag alone decides the death.
    player->flags |= kShipDisabled;
    shipCheckSpaceObjectCollision(player, planet);
    EXPECT_TRUE(player->flags & kShipDying);
}

TEST_F(Bodies, WithoutTheRumbleFileTheWarningsGoOn) {
    // SetUp has written the file, so it is taken away before the first check could load it.
    std::remove(dir.file("rumble.sfx").c_str());
    SpaceObject* planet = body(kObjPlanet);
    placeAt(2.1f);
    shipCheckSpaceObjectCollision(player, planet);
    EXPECT_EQ(player->planetProximity, 1);
    EXPECT_EQ(player->rumbleSound, nullptr);
    // The wear goes on as well, although no sound could be started.
    EXPECT_LT(hull(player), 1.0f);
}

}  // namespace
}  // namespace shiptest
