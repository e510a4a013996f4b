// The choice of a mount and an attack entry for a target's sub-target, on
// ships built in code with attack points made by hand: the nearest attack
// point's entries before any other, bearings and ties, a destroyed part,
// no entry at all; the first ready mount for a point by the agent's lists
// and the masks; the part flags of a selected sub-target.
#include "ai/combat/mountchoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "ai/ai_test_support.h"
#include "ai/flight/armed_ships.h"
#include "ai/shipinfo/attackpoint.h"
#include "ai/shipinfo/subtarget.h"
#include "ship/bridge/target.h"
#include "ship/core/ship.h"

namespace {

using aitest::AITest;
using combattest::ArmedShips;
using combattest::Mount;

constexpr int kForwardOrAft = kFireForward | kFireAft;

// The direction from the origin to a point, turned `degrees` about y.
Point3D towards(double x, double z, double degrees) {
    const double a = std::atan2(x, z) + degrees * 3.14159265358979 / 180.0;
    return Point3D{static_cast<float>(std::sin(a)), 0.0f, static_cast<float>(std::cos(a))};
}

// Attack points made by hand and freed with the test.
struct HandRecords {
    ~HandRecords() { FreeAttackRecords(first); }
    AttackRecord* first = nullptr;
};

class MountChoiceTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 20);
        // The target 1000 ahead; its "Hull" has a polygon 300 to the left
        // (0) and one 300 to the right (1) of its centre, "Sensors" one on
        // top (0).
        target = ships.armed("Target", {0, 0, 1000}, {}, {});
        hull = ships.target(target, "Hull", {{-300, 0, 0}, {300, 0, 0}});
        sensors = ships.target(target, "Sensors", {{0, 50, 0}});
        // The attack point nearest the shooter holds the right polygon, the
        // one behind the target the left.
        auto* near = new AttackRecord();
        near->offset = Vector3d(0, 0, -2000);
        near->AddSubtarget(entry(hull, 1));
        auto* far = new AttackRecord();
        far->offset = Vector3d(0, 0, 2000);
        far->AddSubtarget(entry(hull, 0));
        far->AddSubtarget(entry(sensors, 0));
        near->next = far;
        records.first = near;
        target->attackLearning = near;
        nearRecord = near;
    }
    static Subtarget* entry(int resource, int polygon) {
        auto* s = new Subtarget();
        s->kind = kSubtargetResource;
        s->partIndex = resource;
        s->areaIndex = 0;
        s->polygon = polygon;
        return s;
    }
    SubtargetRecord selected(int resource) const {
        return SubtargetRecord{kSubtargetTypeResource, target->resources[resource], 0};
    }
    ShipRecord* shooter(const char* name, const std::vector<Point3D>& bankDirections) {
        std::vector<Mount> banks;
        for (const Point3D& d : bankDirections) banks.push_back({{0, 0, 0}, d, kBeamArc});
        return ships.armed(name, {0, 0, 0}, banks, {});
    }

    ArmedShips ships;
    HandRecords records;
    ShipRecord* target = nullptr;
    const AttackRecord* nearRecord = nullptr;
    int hull = -1;
    int sensors = -1;
};

TEST_F(MountChoiceTest, TheNearestAttackPointsEntriesComeFirstAsATable) {
    // Straight at the left and right polygons, and 10 degrees past the right.
    const Point3D left = towards(-300, 1000, 0);
    const Point3D right = towards(300, 1000, 0);
    const Point3D pastRight = towards(300, 1000, 10);
    struct Case {
        const char* name;
        std::vector<Point3D> banks;
        int recharging;  // a bank not ready, or -1
        int index;
        int polygon;  // of the chosen entry, -1 for none
        int part;     // the sub-target's resource: 0 hull, 1 sensors
    };
    const Case cases[] = {
        // Bank 0 finds only the far point's left polygon (bearing 1); bank 1
        // the near point's right polygon at a smaller bearing, and wins.
        {"own record beats another", {left, pastRight}, -1, 1, 1, 0},
        {"own record first, then another", {pastRight, left}, -1, 0, 1, 0},
        {"equal bearings: the lower bank", {right, right}, -1, 0, 1, 0},
        {"the better bearing", {pastRight, right}, -1, 1, 1, 0},
        {"a bank not ready is passed over", {right, pastRight}, 0, 1, 1, 0},
        // Only another point's entry names the part.
        {"another point's entry", {towards(0, 1000, 0)}, -1, 0, 0, 1},
        // No bank bears on any entry: the last ready bank, no entry.
        {"no entry", {towards(-1, 0, 0), towards(1, 0, 0)}, -1, 1, -1, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char name[16];
        std::snprintf(name, sizeof name, "S%d", n++);
        ShipRecord* ship = shooter(name, c.banks);
        if (c.recharging >= 0)
            ArmedShips::recharging(ArmedShips::bankResource(ship, c.recharging), 500.0f);
        const SubtargetRecord sub = selected(c.part == 0 ? hull : sensors);
        int index = -7;
        const Subtarget* chosen = nullptr;
        ASSERT_EQ(NearestAttackRecord(ship, target), nearRecord);
        EXPECT_EQ(ChooseMountForSubtarget(ship, target, nearRecord, &sub, MountFamily::Banks,
                                          kForwardOrAft, index, chosen),
                  1);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(chosen ? chosen->polygon : -1, c.polygon);
        // The same through ChooseFireMounts with the ship's own sub-target.
        shipSetCurrentTarget(ship, target, kTargetShip);
        shipSetSubtarget(ship, target->resources[c.part == 0 ? hull : sensors],
                         kSubtargetTypeResource);
        const Subtarget* photonEntry = nullptr;
        const Subtarget* beamEntry = nullptr;
        int photonIndex = 5, beamIndex = 5;
        EXPECT_EQ(ChooseFireMounts(ship, target, nullptr, kFirePrimary | kFireForward, photonEntry,
                                   beamEntry, photonIndex, beamIndex),
                  1);
        EXPECT_EQ(beamIndex, c.index);
        EXPECT_EQ(beamEntry, chosen);
        EXPECT_EQ(photonIndex, -1);
        EXPECT_EQ(photonEntry, nullptr);
    }
}

TEST_F(MountChoiceTest, ADestroyedPartOrNoSubtargetChoosesNothing) {
    ShipRecord* ship = shooter("Shooter", {towards(300, 1000, 0)});
    shipSetCurrentTarget(ship, target, kTargetShip);
    const Subtarget* photonEntry = nullptr;
    const Subtarget* beamEntry = nullptr;
    int photonIndex = 3, beamIndex = 3;
    // No sub-target.
    EXPECT_EQ(ChooseFireMounts(ship, target, nullptr, kFirePrimary | kFireSecondary | kFireForward,
                               photonEntry, beamEntry, photonIndex, beamIndex),
              0);
    EXPECT_EQ(beamIndex, -1);
    EXPECT_EQ(photonIndex, -1);
    // The part destroyed.
    SubtargetRecord sub = selected(hull);
    target->resources[hull]->flags |= kResDestroyed;
    photonIndex = beamIndex = 3;
    EXPECT_EQ(ChooseFireMounts(ship, target, &sub, kFirePrimary | kFireSecondary | kFireForward,
                               photonEntry, beamEntry, photonIndex, beamIndex),
              0);
    EXPECT_EQ(beamIndex, -1);
    EXPECT_EQ(photonIndex, -1);
    EXPECT_EQ(beamEntry, nullptr);
    EXPECT_EQ(photonEntry, nullptr);
    target->resources[hull]->flags &= ~kResDestroyed;
    EXPECT_EQ(ChooseFireMounts(ship, target, &sub, kFirePrimary | kFireSecondary | kFireForward,
                               photonEntry, beamEntry, photonIndex, beamIndex),
              1);
    EXPECT_EQ(beamIndex, 0);
    ASSERT_NE(beamEntry, nullptr);
    EXPECT_EQ(beamEntry->polygon, 1);
}

TEST_F(MountChoiceTest, SubtargetFlagsAsATable) {
    ShipSystem system{};
    system.flags = 0x420;
    ShipResource* resource = target->resources[hull];
    resource->flags = kResEnabled | kResDestroyed;
    const SubtargetRecord asResource{kSubtargetTypeResource, resource, 0};
    const SubtargetRecord asSystem{kSubtargetTypeSystem, &system, 0};
    // A named part of a space object carries no record to read.
    const SubtargetRecord asObjectPart{kSubtargetTypePart, nullptr, 2};
    const SubtargetRecord withoutPart{kSubtargetTypeResource, nullptr, 0};
    EXPECT_EQ(SubtargetFlags(&asResource), kResEnabled | kResDestroyed);
    EXPECT_EQ(SubtargetFlags(&asSystem), 0x420u);
    EXPECT_EQ(SubtargetFlags(&asObjectPart), 0u);
    EXPECT_EQ(SubtargetFlags(&withoutPart), 0u);
    EXPECT_EQ(SubtargetFlags(nullptr), 0u);
}

TEST_F(MountChoiceTest, TheFirstReadyMountForAPointAsATable) {
    // Bank and tube 0 face aft, 1 forward; a point behind, one ahead.
    const std::vector<Mount> banks = {{{0, 0, 0}, {0, 0, -1}, kBeamArc},
                                      {{0, 0, 0}, {0, 0, 1}, kBeamArc}};
    const std::vector<Mount> tubes = {{{0, 0, 0}, {0, 0, -1}, kTorpedoArc},
                                      {{0, 0, 0}, {0, 0, 1}, kTorpedoArc}};
    ShipRecord* ship = ships.armed("Gunner", {0, 0, 0}, banks, tubes);
    ShipRecord* behind = ships.armed("Behind", {0, 0, -800}, {}, {});
    struct Case {
        const char* name;
        bool tubes;
        Vector3d point;
        int mask;
        int torpedoes;
        int result;
        int index;  // after the call, which starts with 7
    };
    const Case cases[] = {
        {"ahead, forward banks", false, {0, 0, 900}, kFireForward, 10, 1, 1},
        // kFireForward passes over aft banks even when the point is in their arc.
        {"behind, forward banks only", false, {0, 0, -900}, kFireForward, 10, 0, -1},
        {"behind, aft banks", false, {0, 0, -900}, kFireAft, 10, 1, 0},
        {"behind, both lists", false, {0, 0, -900}, kForwardOrAft, 10, 1, 0},
        {"ahead, forward tubes", true, {0, 0, 900}, kFireForward, 10, 1, 1},
        {"beside, no arc holds it", true, {900, 0, 0}, kForwardOrAft, 10, 0, -1},
        // No torpedoes left: no tube, and the index is left as it was.
        {"no torpedoes left", true, {0, 0, 900}, kFireForward, 0, 0, 7},
    };
    for (const Case& c : cases) {
        ship->torpedoes = static_cast<i16>(c.torpedoes);
        int index = 7;
        const int result = c.tubes ? ReadyTubeForPoint(ship, c.point, index, c.mask)
                                   : ReadyBankForPoint(ship, c.point, index, c.mask);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
    ship->torpedoes = 10;
    int index = 7;
    EXPECT_EQ(ReadyBankForShip(ship, behind, index, kFireForward), 0)
        << "the ship forms, forward mounts";
    EXPECT_EQ(index, -1);
    EXPECT_EQ(ReadyBankForShip(ship, behind, index, kFireAft), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(ReadyTubeForShip(ship, behind, index, kFireAft), 1);
    EXPECT_EQ(index, 0);
    // A mount recharging is not ready.
    ArmedShips::recharging(ArmedShips::bankResource(ship, 0), 300.0f);
    EXPECT_EQ(ReadyBankForShip(ship, behind, index, kFireAft), 0);
    EXPECT_EQ(index, -1);
    // An entry's point on the target: the hand-made right hull polygon.
    Subtarget right;
    right.kind = kSubtargetResource;
    right.partIndex = hull;
    right.areaIndex = 0;
    right.polygon = 1;
    EXPECT_EQ(ReadyBankForEntry(ship, target, &right, index, kFireForward), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(ReadyTubeForEntry(ship, target, nullptr, index, kFireForward), 0);
    EXPECT_EQ(index, -1);
    right.areaIndex = 3;  // no such damage area: no point
    EXPECT_EQ(ReadyBankForEntry(ship, target, &right, index, kFireForward), 0);
    EXPECT_EQ(index, -1);
}

TEST_F(MountChoiceTest, ReadyMountsAskedOfManyShipsAnswerAsEachQuestionAlone) {
    // Banks and tubes aft, forward and to the right; targets all around,
    // one without a model.
    const std::vector<Mount> banks = {{{0, 0, 0}, {0, 0, -1}, kBeamArc},
                                      {{0, 0, 0}, {0, 0, 1}, kBeamArc},
                                      {{10, 0, 0}, {1, 0, 0}, kBeamArc}};
    const std::vector<Mount> tubes = {{{0, 0, 0}, {0, 0, 1}, kTorpedoArc},
                                      {{0, 0, 0}, {0, 0, -1}, kTorpedoArc}};
    ShipRecord* ship = ships.armed("Gunner", {0, 0, 0}, banks, tubes);
    std::vector<ShipRecord*> others;
    const Point3D places[] = {{0, 0, 900}, {0, 0, -900},  {900, 0, 0},    {-900, 0, 0},
                              {0, 900, 0}, {600, 0, 600}, {-600, 0, -600}};
    for (const Point3D& p : places) {
        char name[16];
        std::snprintf(name, sizeof name, "Other%zu", others.size());
        others.push_back(ships.armed(name, p, {}, {}));
    }
    ShipRecord* bodiless = ships.armed("Bodiless", {0, 0, 500}, {}, {});
    Object3D* body = bodiless->object;
    int leftOut = 0;
    for (const int torpedoes : {10, 0}) {
        for (const bool recharging : {false, true}) {
            ship->torpedoes = static_cast<i16>(torpedoes);
            if (recharging) ArmedShips::recharging(ArmedShips::bankResource(ship, 1), 300.0f);
            for (const int mask : {kFireForward, kFireAft, kForwardOrAft}) {
                for (const bool tubes : {false, true}) {
                    ReadyMountsForShips many(ship, mask, tubes), bounds(ship, mask, tubes);
                    bool any = false;
                    for (ShipRecord* other : others) {
                        int alone = 7, together = 7;
                        const int expected = tubes ? ReadyTubeForShip(ship, other, alone, mask)
                                                   : ReadyBankForShip(ship, other, alone, mask);
                        // Asked first of a fresh set and of one asked before.
                        const Vector3d at = Widen(other->object->position);
                        const bool out = bounds.SurelyNoneFor(at);
                        EXPECT_EQ(many.SurelyNoneFor(at), out) << other->name;
                        if (out) {
                            EXPECT_EQ(expected, 0) << other->name << " mask " << mask;
                            ++leftOut;
                        }
                        if (tubes && torpedoes == 0) {
                            EXPECT_TRUE(out) << other->name;
                        }
                        EXPECT_EQ(many.ForShip(other, together), expected)
                            << other->name << " mask " << mask << " tubes " << tubes;
                        EXPECT_EQ(together, alone) << other->name << " mask " << mask;
                        any = any || expected;
                    }
                    if (any) {
                        EXPECT_FALSE(many.NoneReady()) << "mask " << mask;
                    }
                    if (tubes && torpedoes == 0) {
                        EXPECT_TRUE(many.NoneReady());
                    }
                    bodiless->object = nullptr;
                    int index = 7;
                    EXPECT_EQ(many.ForShip(bodiless, index), 0);
                    EXPECT_EQ(index, -1);
                    EXPECT_EQ(many.ForShip(nullptr, index), 0);
                    bodiless->object = body;
                }
            }
        }
    }
    // Ships outside every ready mount's arc were left out.
    EXPECT_GT(leftOut, 0);
    // Every bank recharging: none is ready for any ship.
    for (int bank = 0; bank < 3; ++bank)
        ArmedShips::recharging(ArmedShips::bankResource(ship, bank), 300.0f);
    ReadyMountsForShips none(ship, kForwardOrAft, false);
    EXPECT_TRUE(none.NoneReady());
    for (ShipRecord* other : others) {
        int index = 7;
        EXPECT_EQ(none.ForShip(other, index), 0);
        EXPECT_EQ(index, -1);
        EXPECT_TRUE(none.SurelyNoneFor(Widen(other->object->position)));
    }
}

}  // namespace
