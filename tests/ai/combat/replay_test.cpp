// A small combat of ships of the class "box", run twice on the fake clock
// from the same game directory: a hunter chasing a runner and firing
// tracking torpedoes at it through the fire control, the runner flying its
// course with collision avoidance on, and a shade crossing their way that
// cloaks and decloaks through its Cloak. Every step runs the ship update
// (the agents' ticks, the fire requests turned into launches, the motion,
// the cloak fades), the torpedoes and the due events, as the game's frame
// does. The first run leaves the attack-point files behind; the second
// reads them. Both must give the same poses, shots and random draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/agent_ships.h"
#include "ai/combat/fire.h"
#include "ai/flight/coords.h"
#include "ai/flight/leaf.h"
#include "ai/flight/shipagent.h"
#include "ai/hooks.h"
#include "ai/plans/shipai.h"
#include "ai/shipinfo/box_class.h"
#include "aimath/airandom.h"
#include "engine3d/object.h"
#include "shell/event.h"
#include "shell/frameclock.h"
#include "ship/control/cloak.h"
#include "ship/control/control.h"
#include "ship/core/catalog.h"
#include "ship/core/create.h"
#include "ship/core/update.h"
#include "ship/effects/shield.h"
#include "ship/weapons/shot.h"

namespace {

using combattest::BoxShipTest;

constexpr u32 kStepMs = 50;
constexpr int kSteps = 1200;      // 60 s
constexpr int kFireEvery = 40;    // ticks between the hunter's fire orders
constexpr int kCloakEvery = 200;  // steps between the shade's cloak and decloak
constexpr int kSampleEvery = 20;  // steps between recorded poses
constexpr int kDrawsSearched = 1 << 20;
constexpr double kStandOff = 400.0;  // how far the hunter keeps behind its quarry
constexpr double kTouching = 75.0;   // two hulls of the class (radius 37.4) touch nearer

// Motion limits every definition shares, in the definition's units (the
// loader takes speeds times 20 and accelerations times 400): 30 a second
// squared, 0.8 and 1.5 radians; and power for the full impulse speed (2000
// with the class's own link).
const std::string kMotion =
    "Primary: 1800:Impulse\n"
    "MaxAcceleration: 0.075 0.075 0.075\n"
    "MaxAngularVelocity: 0.04 0.04 0.04\n"
    "MaxAngularAcceleration: 0.00375 0.00375 0.00375\n";

Vector3d widen(const Point3D& p) { return Vector3d(p.x, p.y, p.z); }

// Chases the ship of input 1: the goal point kStandOff short of it, the
// nose towards it. Input 2 counts the ticks; every kFireEvery-th tick the
// ship fires its forward tubes at its current target.
class RHuntAndFire : public RLeafProcess<RHuntAndFire> {
public:
    static constexpr const char* kName = "RHuntAndFire";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RHuntAndFire(RRSVar* ship, RRSVar* quarry, RRSVar* ticks, RRSVar* point, RRSVar* direction)
        : RLeafProcess(RRSVarList(ship, quarry, ticks), RRSVarList(point, direction)) {}
};

i16 RHuntAndFire::Routine(RRSVarList* input, RRSVarList* output, RProcess*) {
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* quarry = LeafShip(input, 1);
    if (!ship || !quarry) return kFailed;
    const Vector3d there = widen(quarry->object->position);
    Vector3d nose = there - widen(ship->object->position);
    nose.Normalize();
    output->SetPoint(0, there - nose * kStandOff);
    output->SetPoint(1, nose);
    const i32 ticks = input->GetInt(2);
    input->SetInt(2, ticks + 1);
    if (ticks % kFireEvery == 0) FireAtCurrentTarget(ship, nullptr, kFireSecondary | kFireForward);
    return kRunning;
}

// The shield follows its ship, as the game's hooks for the AI make it.
void shieldToPosition(ShieldRecord* shield, const Point3D& position) {
    if (shield && shield->object) shield->object->position = position;
}
void shieldToOrientation(ShieldRecord* shield, const Matrix3& orientation) {
    if (shield && shield->object) shield->object->orientation = orientation;
}

// What one run leaves to compare.
struct Record {
    std::vector<double> poses;  // per sample, per ship: orientation, position
    std::vector<double> shots;  // per sample, per torpedo: position, speed, guided
    std::vector<double> draws;  // the next draws after the run
    int drawsTaken = -1;        // draws in the run (-1: beyond the search)
    int launched = 0;           // torpedoes seen leaving a tube
    int hits = 0;               // torpedoes gone before their time
    int guidedSteps = 0;        // torpedo steps with a guidance agent
    int cloakedSteps = 0;       // steps the shade spent fully cloaked
    double runnerTravel = 0.0;  // how far the runner got
    double closest = 1e30;      // the closest any two ships came
};

class ReplayTest : public BoxShipTest {
protected:
    void SetUp() override {
        BoxShipTest::SetUp();
        writeClass(definitions());
    }

    static std::string definitions() {
        return shipwriter::boxVariantDescription("hunter",
                                                 kMotion +
                                                     "MaxVelocity: 7\n"
                                                     "SecondaryAcceleration: 0.25\n"
                                                     "SecondaryVelocity: 12.5\n"
                                                     "SecondaryAngularVelocity: 0.0025\n"
                                                     "SecondaryAngularAcceleration: 0.00125\n"
                                                     "SecondaryTracking: yes\n"
                                                     "NumTorpedoes: 100\n") +
               shipwriter::boxVariantDescription("runner", kMotion + "MaxVelocity: 5\n") +
               shipwriter::boxVariantDescription(
                   "shade", kMotion +
                                "MaxVelocity: 4\n"
                                "Resource: Cloak:actCloak:useCloak:default:default:1000:100:off\n"
                                "Primary: 200:Cloak\n");
    }

    // The game directory as the first run left it, every module started
    // again.
    void restartGame() {
        restartModels();
        aiInstallHooks();
        shipScanCatalogue();
    }

    ShipRecord* flyer(const char* definition, const Vector3d& at) {
        ShipRecord* ship = shipCreate(definition, static_cast<float>(at.x),
                                      static_cast<float>(at.y), static_cast<float>(at.z));
        EXPECT_NE(ship, nullptr) << definition;
        if (!ship) return nullptr;
        // All in the galaxy's first system, where torpedoes find them.
        const i32 origin[3] = {0, 0, 0};
        shipSetLocation(ship, origin, origin, origin);
        GetShipAI(ship);
        ship->aiFlags = kShipAITicked | kShipAISteers;
        return ship;
    }

    static RShipIA* agent(ShipRecord* ship) { return static_cast<RShipIA*>(ship->ai); }

    static double distance(const ShipRecord* a, const ShipRecord* b) {
        return (widen(a->object->position) - widen(b->object->position)).Length();
    }

    // The number of draws between a fresh generator and its present state,
    // found from the next four draws (which the record keeps).
    static void countDraws(Record& r) {
        for (int i = 0; i < 4; ++i) r.draws.push_back(AIRandom(0));
        aiRandomReset();
        std::vector<double> fresh;
        for (int i = 0; i < kDrawsSearched + 4; ++i) fresh.push_back(AIRandom(0));
        for (int n = 0; n < kDrawsSearched; ++n) {
            if (std::equal(r.draws.begin(), r.draws.end(), fresh.begin() + n)) {
                r.drawsTaken = n;
                return;
            }
        }
    }

    Record run() {
        Record r;
        static constexpr AiStationHooks kShields = {.shieldSetPosition = shieldToPosition,
                                                    .shieldSetOrientation = shieldToOrientation};
        aiSetStationHooks(&kShields);
        u32 now = 100000;
        dev->clock.set(now);
        frameClockStart();
        InitAI();

        ShipRecord* hunter = flyer("hunter", {0, 0, 0});
        ShipRecord* runner = flyer("runner", {200, 0, 1500});
        ShipRecord* shade = flyer("shade", {-1500, 0, 1000});
        if (!hunter || !runner || !shade) return r;
        EXPECT_NE(shade->cloak, nullptr);
        agent(hunter)->SetTarget(runner);
        // The runner's target is the shade: its tracker follows it through
        // the cloak.
        agent(runner)->SetTarget(shade);

        RRSVar* huntPoint = PointVar({});
        RRSVar* huntNose = PointVar({0, 0, 1});
        auto* hunt =
            new RHuntAndFire(ShipVar(hunter), ShipVar(runner), IntVar(0), huntPoint, huntNose);
        auto* steer = new RUpdateShipCoords(ShipVar(hunter), IntVar(0), huntPoint, huntNose,
                                            IntVar(kCoordsAvoid | kCoordsLimitTurn));
        agent(hunter)->Reactor()->AddProcesses(new RDisabling(hunt, steer));
        // The runner and the shade head for fixed points, the shade across
        // the others' way.
        const struct {
            ShipRecord* ship;
            Vector3d goal;
        } courses[] = {{runner, {-800, 300, 6000}}, {shade, {2500, 0, 2500}}};
        for (const auto& c : courses) {
            Vector3d nose = c.goal - widen(c.ship->object->position);
            nose.Normalize();
            agent(c.ship)->Reactor()->AddProcesses(
                new RUpdateShipCoords(ShipVar(c.ship), IntVar(0), PointVar(c.goal), PointVar(nose),
                                      IntVar(kCoordsAvoid | kCoordsLimitTurn)));
        }
        const Vector3d runnerStart = widen(runner->object->position);

        ShipRecord* all[] = {hunter, runner, shade};
        for (int step = 0; step < kSteps; ++step) {
            frameClockEndStep();
            now += kStepMs;
            dev->clock.set(now);
            frameClockStart();
            if (step % kCloakEvery == kCloakEvery / 4) {
                if ((step / kCloakEvery) % 2 == 0)
                    shipCloak(shade);
                else
                    shipDecloak(shade);
            }
            shipUpdateAll();
            // The launches of this step wait to join the torpedoes in flight.
            for (ShotRecord* s = shotFirstPending(); s; s = s->next) ++r.launched;
            std::vector<const ShotRecord*> flying;
            for (ShotRecord* s = shotGetNext(nullptr); s; s = shotGetNext(s))
                if (s->age + static_cast<i32>(kStepMs) < s->lifetime) flying.push_back(s);
            shotUpdateAll();
            // The collision pass: torpedoes that reach a ship burst on it.
            for (ShipRecord* ship : all) shipCheckWeaponHits(ship);
            for (ShotRecord* s = shotGetNext(nullptr); s; s = shotGetNext(s)) std::erase(flying, s);
            r.hits += static_cast<int>(flying.size());
            eventUpdate();
            frameClockCountFrame();

            if (shade->flags & kShipCloaked) ++r.cloakedSteps;
            for (ShotRecord* s = shotGetNext(nullptr); s; s = shotGetNext(s))
                if (s->agent) ++r.guidedSteps;
            r.closest = std::min({r.closest, distance(hunter, runner), distance(hunter, shade),
                                  distance(runner, shade)});
            if (step % kSampleEvery != kSampleEvery - 1) continue;
            for (ShipRecord* ship : all) {
                for (float m : ship->object->orientation.m) r.poses.push_back(m);
                const Vector3d p = widen(ship->object->position);
                r.poses.insert(r.poses.end(), {p.x, p.y, p.z});
            }
            for (ShotRecord* s = shotGetNext(nullptr); s; s = shotGetNext(s)) {
                const Vector3d p = widen(s->position);
                r.shots.insert(r.shots.end(), {p.x, p.y, p.z, s->speed, s->agent ? 1.0 : 0.0});
            }
            r.shots.push_back(-1.0);  // the end of a sample
        }
        r.runnerTravel = (widen(runner->object->position) - runnerStart).Length();
        countDraws(r);
        // The game's end of flight: the attack-point files are written.
        ShutdownAI();
        return r;
    }
};

TEST_F(ReplayTest, TwoRunsFromTheSameGameDirectoryAreTheSame) {
    const Record first = run();
    for (const char* name : {"hunter", "runner", "shade"}) {
        const std::string file = "ships/box/" + std::string(name) + ".atk";
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.path()) / file)) << file;
    }
    restartGame();
    const Record second = run();

    ASSERT_EQ(first.poses.size(), second.poses.size());
    for (size_t i = 0; i < first.poses.size(); ++i)
        ASSERT_EQ(first.poses[i], second.poses[i]) << "pose value " << i;
    ASSERT_EQ(first.shots.size(), second.shots.size());
    for (size_t i = 0; i < first.shots.size(); ++i)
        ASSERT_EQ(first.shots[i], second.shots[i]) << "shot value " << i;
    EXPECT_EQ(first.launched, second.launched);
    EXPECT_EQ(first.guidedSteps, second.guidedSteps);
    EXPECT_EQ(first.cloakedSteps, second.cloakedSteps);
    EXPECT_EQ(first.hits, second.hits);
    EXPECT_EQ(first.draws, second.draws);
    EXPECT_EQ(first.drawsTaken, second.drawsTaken);

    // The run was a combat: the runner went its way with the hunter after
    // it, torpedoes left the tubes and were guided, the shade was cloaked a
    // while, the AI drew random numbers, and no two ships touched.
    EXPECT_EQ(first.poses.size(), 3u * 12u * (kSteps / kSampleEvery));
    EXPECT_GT(first.runnerTravel, 3000.0);
    EXPECT_GT(first.launched, 3);
    EXPECT_GT(first.guidedSteps, 0);
    EXPECT_GT(first.cloakedSteps, 0);
    EXPECT_LT(first.cloakedSteps, kSteps);
    // Beyond the one draw of the AI's start: the aim's scatter.
    EXPECT_GT(first.drawsTaken, 1);
    EXPECT_GT(first.hits, 0);
    EXPECT_GT(first.closest, kTouching);
}

}  // namespace
