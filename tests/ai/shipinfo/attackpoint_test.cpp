// Attack-point analysis on the class "box": the mounts in and near their
// arcs, the hull aim point and when there is none, sub-targets with the
// shields covering them, and the values and aim points read from a point.
#include "ai/shipinfo/attackpoint.h"
#include "krx/core/textfield.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/shipinfo/atkfile.h"
#include "ai/shipinfo/mounts.h"
#include "box_class.h"
#include "engine3d/object.h"
#include "ship/core/resource.h"

namespace {

using combattest::BoxShipTest;

constexpr double kDegree = M_PI / 180.0;

class AttackPointTest : public BoxShipTest {
protected:
    void SetUp() override {
        BoxShipTest::SetUp();
        ship = makeBox(100, 0, 0);
        ASSERT_NE(ship, nullptr);
    }
    // The ship's resource of the name, top level.
    ShipResource* resource(const char* name) const {
        for (int i = 0; i < ship->resourceCount; ++i)
            if (std::string(ship->resources[i]->name) == name) return ship->resources[i];
        return nullptr;
    }
    // A record at `distance` from the ship's centre along `direction` in
    // the ship's frame.
    AttackRecord* analyse(const Vector3d& direction, double distance = kAttackDistance) {
        records.push_back(std::make_unique<AttackRecord>(ship, direction, distance));
        return records.back().get();
    }
    static bool holds(const std::vector<int>& list, int index) {
        return std::find(list.begin(), list.end(), index) != list.end();
    }

    ShipRecord* ship = nullptr;
    std::vector<std::unique_ptr<AttackRecord>> records;
};

TEST_F(AttackPointTest, BanksInAndNearTheirArcsAsATable) {
    Vector3d position, aim;
    ASSERT_EQ(ZeltorBankWorldPose(ship, 0, position, aim), 1);
    ASSERT_EQ(aim, Vector3d(0, 0, 1));
    struct Case {
        const char* name;
        double degrees;  // off the bank's aim, in its arc of 30 degrees
        bool inArc, nearArc;
        bool aftInArc;  // the aft bank's
    };
    const Case cases[] = {
        {"inside the arc", 20, true, false, false},
        // 15 degrees past the arc's edge: within the 20 of "near".
        {"15 degrees off", 45, false, true, false},
        {"25 degrees off", 55, false, false, false},
        {"behind", 180, false, false, true},
    };
    for (const Case& c : cases) {
        // The approach point 2000 from the bank, turned about x.
        const double a = c.degrees * kDegree;
        const Vector3d point = position + Vector3d(0, std::sin(a), std::cos(a)) * 2000.0;
        const Vector3d offset = point - Vector3d(100, 0, 0);
        const AttackRecord* r = analyse(offset, offset.Length());
        EXPECT_LT((r->ApproachPoint(ship) - point).Length(), 1e-9) << c.name;
        EXPECT_EQ(holds(r->beamsInArc, 0), c.inArc) << c.name;
        EXPECT_EQ(holds(r->beamsNearArc, 0), c.nearArc) << c.name;
        EXPECT_EQ(holds(r->beamsInArc, 1), c.aftInArc) << c.name;
        EXPECT_FALSE(holds(r->beamsNearArc, 1)) << c.name;
    }
}

TEST_F(AttackPointTest, TheHullAimPointAsATable) {
    ShipResource* hull = resource("Hull");
    ASSERT_NE(hull, nullptr);
    ASSERT_EQ(hull->subCount, 1);
    struct Case {
        const char* name;
        const char* hullName;
        const char* bodyName;
        Vector3d direction;
        bool found;
    };
    const Case cases[] = {
        {"from ahead", "Hull", "Hull Body", {0, 0, 1}, true},
        {"from the side", "Hull", "Hull Body", {1, 0, 0}, true},
        // From above the pod hides the hull's top face.
        {"from above", "Hull", "Hull Body", {0, 1, 0}, false},
        {"no Hull", "Hulk", "Hull Body", {0, 0, 1}, false},
        // Sub-resources, none named "Hull Body": the hull's own areas are
        // not tried.
        {"no Hull Body", "Hull", "Hull Plate", {0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        copyTextField(hull->name, c.hullName);
        copyTextField(hull->subResources[0]->name, c.bodyName);
        AttackRecord* r = analyse(c.direction);
        EXPECT_EQ(r->hullPolygon >= 0, c.found) << c.name;
        if (!c.found) {
            EXPECT_EQ(r->hullResource, -1) << c.name;
            EXPECT_EQ(r->hullSubResource, -1) << c.name;
            EXPECT_EQ(r->hullArea, -1) << c.name;
            EXPECT_EQ(r->AimArea(ship), nullptr) << c.name;
            EXPECT_EQ(r->WorldAimPoint(ship), Vector3d(100, 0, 0)) << c.name;
            continue;
        }
        EXPECT_EQ(r->hullResource, 0) << c.name;
        EXPECT_EQ(r->hullSubResource, 0) << c.name;
        EXPECT_EQ(r->AimPart(ship), hull->subResources[0]) << c.name;
        // The aim point is the centre of the hull's face towards the
        // approach: 30 ahead or 20 to the side of the ship's centre.
        const Vector3d aim = r->WorldAimPoint(ship) - Vector3d(100, 0, 0);
        const double reach = c.direction.z != 0 ? 30.0 : 20.0;
        EXPECT_NEAR((aim - c.direction * reach).Length(), 0.0, 1e-4) << c.name;
        EXPECT_NEAR((r->LocalAimPoint(ship) - aim).Length(), 0.0, 1e-9) << c.name;
    }
}

TEST_F(AttackPointTest, TheLocalAimPointTurnsWithTheShip) {
    ship->object->orientation = Matrix3{{0, 0, 1, 0, 1, 0, -1, 0, 0}};
    // Ahead of the turned ship: world +x.
    const AttackRecord* r = analyse({0, 0, 1});
    ASSERT_GE(r->hullPolygon, 0);
    EXPECT_NEAR((r->WorldAimPoint(ship) - Vector3d(130, 0, 0)).Length(), 0.0, 1e-4);
    EXPECT_NEAR((r->LocalAimPoint(ship) - Vector3d(0, 0, 30)).Length(), 0.0, 1e-4);
}

TEST_F(AttackPointTest, SubtargetsAndTheShieldsCoveringThem) {
    // From the front: the hull's body and the first bank, behind the fore
    // shield; from the side the shields' own faces on the pod, uncovered.
    const AttackRecord* front = analyse({0, 0, 1});
    const AttackRecord* side = analyse({1, 0, 0});
    auto find = [&](const AttackRecord* r, int part, int sub) -> const Subtarget* {
        for (const Subtarget* s = r->subtargets; s; s = s->next)
            if (s->kind == kSubtargetResource && s->partIndex == part && s->subIndex == sub)
                return s;
        return nullptr;
    };
    const int hull = 0, shields = 2, zeltors = 3;
    ASSERT_EQ(std::string(ship->resources[shields]->name), "Shields");
    const Subtarget* body = find(front, hull, 0);
    const Subtarget* bank = find(front, zeltors, 0);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(body->targetId, 6);
    EXPECT_EQ(bank->targetId, 3);
    ASSERT_GE(body->shieldIndex, 0);
    EXPECT_STREQ(ship->shieldSections[body->shieldIndex]->name, "ShieldFore");
    EXPECT_EQ(find(front, shields, -1), nullptr);
    const Subtarget* own = find(side, shields, -1);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->targetId, 1);
    EXPECT_EQ(own->shieldIndex, -1);
    // Sub-targets come in the reverse of the analysis: the bank's before
    // the hull's.
    for (const Subtarget* s = front->subtargets; s && s != body; s = s->next)
        if (s == bank) bank = nullptr;
    EXPECT_EQ(bank, nullptr);
    for (const Subtarget* s = front->subtargets; s; s = s->next)
        EXPECT_EQ(SubtargetIsValid(*s, ship), 1);
    EXPECT_EQ(front->IsValidFor(ship), 1);
}

TEST_F(AttackPointTest, AHiddenResourceContributesNothing) {
    ShipResource* zeltors = resource("Zeltors");
    auto names = [&](const AttackRecord* r) {
        int count = 0;
        for (const Subtarget* s = r->subtargets; s; s = s->next) count += s->partIndex == 3;
        return count;
    };
    EXPECT_GT(names(analyse({0, 0, 1})), 0);
    zeltors->flags |= kResHidden;
    EXPECT_EQ(names(analyse({0, 0, 1})), 0);
}

TEST_F(AttackPointTest, ValuesOfAPoint) {
    AttackRecord r;
    HarmWeights weights;
    // One sub-target: its weight alone.
    auto* hull = new Subtarget;
    *hull = Subtarget{kSubtargetResource, 0, 0, kTargetIdHull, 0, 0, 0, nullptr};
    r.AddSubtarget(hull);
    EXPECT_DOUBLE_EQ(r.Value(ship, nullptr, weights), 2.1);
    // A second: the best plus 0.6 times the second.
    auto* bank = new Subtarget;
    *bank = Subtarget{kSubtargetResource, 3, 0, 3, 0, 0, 1, nullptr};
    r.AddSubtarget(bank);
    EXPECT_DOUBLE_EQ(r.Value(ship, nullptr, weights), 2.1 + 0.6 * 2.0);
    // The preferred part counts double (its name in any case).
    EXPECT_DOUBLE_EQ(r.Value(ship, "ZELTORS 1", weights), 4.0 + 0.6 * 2.1);
    // Half destroyed: 1.2 times.
    ship->resources[3]->subResources[0]->health = 0.5f;
    EXPECT_DOUBLE_EQ(r.Value(ship, nullptr, weights), 2.4 + 0.6 * 2.1);
    EXPECT_DOUBLE_EQ(AttackRecord().Value(ship, nullptr, weights), 0.0);

    // Shields: the mean of the covering shields' conditions.
    ship->shieldSections[0]->health = 0.5f;
    ship->shieldSections[1]->health = 1.0f;
    EXPECT_DOUBLE_EQ(r.ShieldStrength(ship), 0.75);
    bank->shieldIndex = -1;
    EXPECT_DOUBLE_EQ(r.ShieldStrength(ship), 0.5);

    // Threats: ln(1 + 0.5 in x near) x damage (40 and 25).
    r.beamsInArc = {0};
    r.beamsNearArc = {1};
    r.tubesInArc = {0, 1};
    EXPECT_DOUBLE_EQ(r.BeamThreat(ship), std::log(1.5) * 40.0);
    EXPECT_DOUBLE_EQ(r.TorpedoThreat(ship), 0.0);
    r.tubesNearArc = {1};
    EXPECT_DOUBLE_EQ(r.TorpedoThreat(ship), std::log(2.0) * 25.0);
}

TEST_F(AttackPointTest, TheNearestPointAndItsAimPoint) {
    ShipRecord* attacker = makeBox(100, 0, 5000);
    ASSERT_NE(attacker, nullptr);
    const AttackRecord* nearest = NearestAttackRecord(attacker, ship);
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->offset, Vector3d(0, 0, 2000));
    EXPECT_EQ(AttackAimPoint(attacker, ship), nearest->WorldAimPoint(ship));

    // Two points equally near: the earlier in the chain.
    AttackRecord first, second;
    first.offset = Vector3d(10, 0, 0);
    second.offset = Vector3d(-10, 0, 0);
    first.next = &second;
    void* saved = ship->attackLearning;
    ship->attackLearning = &first;
    attacker->object->position = {100, 0, 300};
    EXPECT_EQ(NearestAttackRecord(attacker, ship), &first);
    first.next = nullptr;
    second.next = &first;
    ship->attackLearning = &second;
    EXPECT_EQ(NearestAttackRecord(attacker, ship), &second);
    // No aim area: the target's position.
    EXPECT_EQ(AttackAimPoint(attacker, ship), Vector3d(100, 0, 0));
    second.next = nullptr;
    ship->attackLearning = saved;
}

}  // namespace
