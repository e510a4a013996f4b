// Warp: the warp factor, the prewarp veto, the station retry, a whole warp
// on the fake clock with its script callbacks, arrivals in the current and
// in another star system, the arrival body, and the flashes. The AI's
// warp orders carry the ship out and in, so these tests run on the AI
// layer; the warps are flown by the agents' warp plans.
#include "ship/effects/warp.h"
#include "krx/core/textfield.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/flight/motion.h"
#include "ai/flight/shipagent.h"
#include "ai/kernel/plan.h"
#include "ai/plans/shipai.h"
#include "ai/plans/warpplans.h"
#include "asm/script_asm.h"
#include "engine3d/lib3d.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/sprite3d.h"
#include "krx/core/alloc.h"
#include "pcx/pcx_writer.h"
#include "script/intrpret.h"
#include "shell/event.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "ship/core/behaviour.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/update.h"
#include "ship/ship.h"
#include "ship/upper_fake.h"
#include "space/space_fixture.h"
#include "space/world/galaxy.h"
#include "space/world/gameclock.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"
#include "space/world/starsys.h"
#include "support/script_trace.h"
#include "sys/sys_writer.h"

namespace {

using testsupport::traces;

// The callbacks trace a word and their arguments.
const char* kCallbacks = R"(
.proc allow(ship)
    push "prewarp"
    trace
    ret 1
.end
.proc refuse(ship)
    push "prewarp"
    trace
    ret 0
.end
.proc refuseFloat(ship)
    push "prewarp"
    trace
    ret 1.5
.end
.proc success(ship, planet)
    push "success"
    trace
    get planet
    trace
    ret 0
.end
.proc complete(ship)
    push "complete"
    trace
    ret 0
.end
.main
idle:
    goto idle
.end
)";

// Two catalogued systems, in a sector of their own, whose planets the
// negative arrival indices count: Home with two planets, There with three
// and a moon (a moon does not count).
constexpr i32 kFileSector[3] = {1, 0, 0};
constexpr i32 kHome[3] = {1, 1, 1};
constexpr i32 kThere[3] = {2, 2, 2};
constexpr int kHomePlanets = 2;
constexpr int kTherePlanets = 3;
const char* kHomeSystem =
    "name Home\nlocation 0 0 0 1 0 0 1 1 1\nsun 0 0 0 1027 pl10 Home\n"
    "plan 0 0 0 2568 pl8 Inner 60000 50000 0 0 0 100\n"
    "plan 0 0 0 2568 pl8 Outer 90000 80000 0 0 0 200\n";
const char* kThereSystem =
    "name There\nlocation 0 0 0 1 0 0 2 2 2\nsun 0 0 0 1027 pl10 There\n"
    "plan 0 0 0 2568 pl8 First 40000 30000 0 0 0 100\n"
    "plan 0 0 0 2568 pl8 Second 70000 60000 0 0 0 200\n"
    "plan 0 0 0 2568 pl8 Third 95000 90000 0 0 0 300\n"
    "moon 0 0 0 2568 pl8 Moon 9000 9000 0 0 0 50\n";

class WarpTest : public spacetest::SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        // The AI carries out the warp orders; the stations and the key
        // dispatch are the test's.
        shiptest::installUpperLayersFake(false);
        for (const char* model : {"pl2", "pl3", "pl5", "pl8", "pl9", "pl10", "pl15", "pl20"})
            writeObject(model, std::string("Name: ") + model + "\nanimation: default:m.lws\n");
        writeObject("crna", "Type: corona\nanimation: default:crna.lws\n");
        for (const auto& [file, text] : {std::pair{"systems/home.sys", kHomeSystem},
                                         std::pair{"systems/there.sys", kThereSystem}}) {
            systool::System system;
            std::string error;
            ASSERT_TRUE(systool::parseSystem(text, &system, &error)) << error;
            dir.write(file, systool::writeSystem(system));
        }
        objmgrScanObjects();
        objmgrInit();
        spaceInstallSystems();
        // The date stays where start-up leaves it (below 0): bodies of
        // other systems are placed on their orbits by it.
        ASSERT_LT(spaceGetChrondel(), 0);
        interpretInit();
        testsupport::registerTraceOperation(0x8180);
        scriptasm::AsmResult assembled = scriptasm::assemble(kCallbacks, "test");
        ASSERT_TRUE(assembled.ok);
        program = interpretLoadProgramImage("warp.int", std::move(assembled.image));
        ASSERT_NE(program, nullptr);
        interpretAddProgram(program);
        interpretRun(program, kStartBudget);
        traces().clear();
    }

    void TearDown() override {
        warpExit();
        for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
            shipCallDeleteCallbacks(s);
        spaceForgetLocation();
        objmgrDeleteAll();
        SpaceTest::TearDown();
    }

    u32 proc(const char* name) const { return static_cast<u32>(interpretFindProc(program, name)); }

    // The first location of sector (0,0,0) from `from` on whose generated
    // star has the class.
    static bool findStar(int wanted, i32 system[3], int from = 0) {
        const i32 q[3] = {0, 0, 0}, s[3] = {0, 0, 0};
        for (int i = from; i < 4096; ++i) {
            system[0] = i & 15;
            system[1] = (i >> 4) & 15;
            system[2] = i >> 8;
            const i32 kind = spaceGetSystemKind(q, s, system);
            if (kind != -1 && ((kind >> 8) & 15) == wanted) return true;
        }
        return false;
    }

    // A ship with a Warp resource of 3000 ms activation that can take
    // `power` units (8000: factor 9.9), a warp factor of 4 and the use
    // behaviour of warp.
    ShipRecord* makeShip(const char* name, i32 power = 8000) {
        ShipRecord* s = shipAlloc();
        copyTextField(s->name, name);
        s->object = objectCreate();  // the ship owns it
        s->radius = 50.0f;
        s->primaryGenerator = generatorCreate("Main", 20000, 1.0f, 0, nullptr);
        ShipResource* w = resourceCreate("Warp", 100, 1.0f, 2, kCreateEnable, nullptr, useWarp);
        shipAddResource(s, w);
        w->ship = s;
        w->activateDelay = 3000;
        resourceAttachLink(w, generatorAddLink(s->primaryGenerator, power, kLinkPrimary),
                           kLinkConnected);
        w->warpFactor = 4.0f;
        s->warp = w;
        return s;
    }

    // The clock moves 1 ms at a time with the timed events; every 10 ms the
    // ships' agents tick and the ships move, as in a frame.
    void runUntil(u32 time) {
        while (dev->clock.now() < time) {
            dev->clock.advance(1);
            eventUpdate();
            if (dev->clock.now() % kSimulationStep == 0) frame();
        }
    }
    static void frame() {
        frameClockStart();
        for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
            TickShipAI(s);
            if (s->object) UpdateShipAIMotion(s);
        }
        frameClockEndStep();
        frameClockCountFrame();
    }
    // Runs until the ship's flags hold (or no longer hold) the flag, at
    // most until `limit`; the time then, 0 when it never came.
    u32 runUntilFlag(const ShipRecord* ship, u32 flag, bool set, u32 limit) {
        while (dev->clock.now() < limit) {
            runUntil(dev->clock.now() + 1);
            if (((ship->flags & flag) != 0) == set) return dev->clock.now();
        }
        return 0;
    }

    // The plan the ship's agent flies, or null.
    static const RPlan* planOf(const ShipRecord* ship) {
        const auto* agent = static_cast<const RShipIA*>(ship->ai);
        return agent ? agent->Planner()->CurrentPlan() : nullptr;
    }
    static std::string planName(const ShipRecord* ship) {
        const RPlan* plan = planOf(ship);
        return plan ? plan->Name() : "";
    }

    ScriptProgram* program = nullptr;
    const i32 zero[3] = {0, 0, 0};
};

TEST_F(WarpTest, TheWarpFactorAsATable) {
    struct Case {
        const char* what;
        i32 power;
        float health;
        float maximum;
        float asked, factor;  // warpSetFactor(asked) gives factor
    };
    const Case cases[] = {
        {"below 2500 units: no warp", 2499, 1.0f, 0.0f, 3.0f, 1.0f},
        {"2500 units: factor 1", 2500, 1.0f, 1.0f, 1.0f, 1.0f},
        {"5000 units: factor 6", 5000, 1.0f, 6.0f, 5.0f, 5.0f},
        {"7000 units would be 10: 9.9", 7000, 1.0f, 9.9f, 12.0f, 9.9f},
        {"a half-health resource: power x health", 10000, 0.5f, 6.0f, 5.0f, 3.0f},
        {"a factor below 1 asks for 2500", 8000, 1.0f, 9.9f, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        ShipRecord* ship = makeShip("Test", c.power);
        ship->warp->health = c.health;
        EXPECT_NEAR(warpGetMaxFactor(ship), c.maximum, 1e-4) << c.what;
        warpSetFactor(ship, c.asked);
        EXPECT_NEAR(ship->warp->warpFactor, c.factor, 1e-3) << c.what;
    }
    ShipRecord* none = shipAlloc();
    EXPECT_EQ(warpGetMaxFactor(none), 0.0f);
    warpSetFactor(none, 5.0f);
    EXPECT_EQ(warpGetMaxFactor(nullptr), 0.0f);
}

TEST_F(WarpTest, APrewarpVetoCancelsBeforeAnyFlagIsSet) {
    struct Case {
        const char* what;
        const char* procedure;
        bool warps;
    };
    const Case cases[] = {
        {"0 refuses", "refuse", false},
        {"a float refuses", "refuseFloat", false},
        {"1 allows", "allow", true},
    };
    for (const Case& c : cases) {
        ShipRecord* ship = makeShip("Test");
        warpSetPrewarpCallback(program, proc(c.procedure));
        traces().clear();
        const int events = eventCount();
        warpEngageTo(ship, zero, zero, 0);
        EXPECT_EQ(traces().size(), 1u) << c.what;
        EXPECT_EQ((ship->flags & kShipWarpingOut) != 0, c.warps) << c.what;
        EXPECT_EQ(eventCount(), events + (c.warps ? 1 : 0)) << c.what;
        EXPECT_NE(ship->warpDestination, nullptr) << c.what;
    }
    // No destination, already warping, no Warp resource: nothing happens.
    warpSetPrewarpCallback(nullptr, 0);
    ShipRecord* ship = makeShip("Other");
    warpEngage(ship);
    EXPECT_FALSE(ship->flags & kShipWarpingOut);
    warpSetDestination(ship, zero, zero, 0);
    ship->flags |= kShipWarpingIn;
    warpEngage(ship);
    EXPECT_FALSE(ship->flags & kShipWarpingOut);
    ship->flags &= ~kShipWarpingIn;
    ship->warp = nullptr;
    warpEngage(ship);
    EXPECT_FALSE(ship->flags & kShipWarpingOut);
}

TEST_F(WarpTest, WithAStationOpenTheWarpOutRetriesEachTick) {
    ShipRecord* ship = makeShip("Test");
    shiptest::upperLayers().interfaceActive = 1;
    warpEngageToNow(ship, zero, zero, 0);
    EXPECT_EQ(shiptest::upperLayers().interfaceExits, 1);
    EXPECT_TRUE(logHas("Aborting interface screen\n"));
    EXPECT_EQ(planName(ship), "");
    for (int tick = 2; tick <= 4; ++tick) {
        dev->clock.advance(10);
        eventUpdate();
        EXPECT_EQ(shiptest::upperLayers().interfaceExits, tick);
    }
    shiptest::upperLayers().interfaceActive = 0;
    dev->clock.advance(10);
    eventUpdate();
    EXPECT_EQ(shiptest::upperLayers().interfaceExits, 4);
    EXPECT_EQ(planName(ship), "WarpOutPlan");
    EXPECT_TRUE(ship->flags & kShipWarpingOut);
}

TEST_F(WarpTest, AFullWarpThroughTheTimersWithTheCallbacksInOrder) {
    i32 home[3], there[3];
    ASSERT_TRUE(findStar(4, home));
    ASSERT_TRUE(findStar(4, there, home[0] + 16 * home[1] + 256 * home[2] + 1));
    spaceSetLocation(zero, zero, home);
    ShipRecord* ship = makeShip("Player");
    shipSetPlayerPointer(ship);
    shipSetLocation(ship, zero, zero, home);
    warpSetPrewarpCallback(program, proc("allow"));
    warpSetSuccessCallback(program, proc("success"));
    warpSetCompleteCallback(program, proc("complete"));

    const u32 t0 = dev->clock.now();
    warpEngageTo(ship, zero, there, 0);
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:prewarp"}));
    EXPECT_TRUE(ship->flags & kShipWarpingOut);
    EXPECT_EQ(shiptest::upperLayers().keySuspend, (std::vector<int>{1}));
    runUntil(t0 + 749);
    EXPECT_EQ(planOf(ship), nullptr) << "the engage delay";
    runUntil(t0 + 750);
    const auto* out = dynamic_cast<const WarpOutPlan*>(planOf(ship));
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(out->t2, 2.25, 1e-9) << "3000 ms less the 750 waited";
    EXPECT_EQ(out->t1, 200.0);
    EXPECT_EQ(ship->aiFlags, kShipAITicked | kShipAISteers);
    EXPECT_TRUE(logHas("Player ordered to warp out\n"));
    // No external camera to send beside the ship.
    EXPECT_TRUE(testsupport::debugLogHas("Camera not found in MakeCameraGoTo!\n"));
    EXPECT_TRUE(testsupport::debugLogHas("Camera not found in MakeCameraFollow!\n"));
    // The turn ends after its time (the first frame past it): the jump.
    runUntil(t0 + 3000);
    EXPECT_FALSE(ship->flags & kShipHyperspace);
    EXPECT_LE(ship->object->localVelocity.z, 200.5f) << "no run-up before the turn succeeded";
    const u32 jump = runUntilFlag(ship, kShipHyperspace, true, t0 + 3011);
    ASSERT_NE(jump, 0u);
    EXPECT_FALSE(ship->warp->flags & kResOn) << "switched off after the jump";
    EXPECT_FALSE(ship->flags & kShipHidden) << "the run-up";
    // The run-up of 3 s, begun in the frame of the jump, ends with the ship
    // gone; 1000 ms in hyperspace.
    runUntil(jump + 1000);
    EXPECT_GT(ship->object->localVelocity.z, 1000.0f) << "the run-up";
    runUntil(jump + 3000);
    EXPECT_FALSE(ship->flags & kShipHidden);
    runUntil(jump + 3010);
    EXPECT_TRUE(ship->flags & kShipHidden);
    EXPECT_EQ(ship->aiFlags, 0u) << "the run-up switches the AI off";
    const u32 vanished = jump + 3010;
    runUntil(vanished + 999);
    EXPECT_TRUE(ship->flags & kShipHidden) << "1000 ms in hyperspace";
    runUntil(vanished + 1000);
    EXPECT_FALSE(ship->flags & kShipHidden);
    EXPECT_EQ(ship->warpDestination, nullptr);
    EXPECT_FALSE(ship->flags & (kShipWarpingOut | kShipHyperspace));
    EXPECT_TRUE(ship->flags & kShipWarpingIn);
    EXPECT_TRUE(spaceIsCurrentLocation(zero, zero, there));
    const auto* in = dynamic_cast<const WarpInPlan*>(planOf(ship));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->first, 20000.0);
    EXPECT_EQ(in->second, 600000.0);
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:prewarp", "s:success", "i:0"}));
    // The arrival brakes to the point, then completes.
    const u32 done = runUntilFlag(ship, kShipWarpingIn, false, vanished + 30000);
    ASSERT_NE(done, 0u);
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:prewarp", "s:success", "i:0", "s:complete"}));
    EXPECT_TRUE(logHas("in warp complete callback\n"));
    // Arrival behind the sun: 5 of its radii, then 400000 further back.
    Point3D sun{}, at{};
    spaceGetPlanetPosition(zero, zero, there, 0, &sun);
    const BodyClass* info = spaceGetPlanetInfo(zero, zero, there, 0);
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(warpArrivalPoint(ship, &at));
    EXPECT_FLOAT_EQ(at.z, sun.z - 5.0f * info->radius);
    EXPECT_EQ(shiptest::upperLayers().keySuspend.back(), 0) << "the dispatch resumed";
}

TEST_F(WarpTest, AnArrivalInAnotherSystemCompletesWithoutTheWarpIn) {
    i32 home[3], there[3];
    ASSERT_TRUE(findStar(4, home));
    ASSERT_TRUE(findStar(4, there, home[0] + 16 * home[1] + 256 * home[2] + 1));
    spaceSetLocation(zero, zero, home);
    ShipRecord* ship = makeShip("Other");
    shipSetLocation(ship, zero, zero, home);
    // A ship it tows goes along and keeps its place in the holder's frame.
    ShipRecord* towed = makeShip("Towed");
    shipSetLocation(towed, zero, zero, home);
    objectSetPosition(ship->object, 10.0f, 20.0f, 30.0f);
    objectSetRotation(ship->object, 0.0f, 1.5707964f, 0.0f);
    objectSetPosition(towed->object, 10.0f, 20.0f, 130.0f);
    ship->tractorTarget = towed;
    warpSetCompleteCallback(program, proc("complete"));
    const u32 t0 = dev->clock.now();
    warpEngageToNow(ship, zero, there, 0);
    // The turn with no time ends in the second frame; then the run-up.
    ASSERT_NE(runUntilFlag(ship, kShipHyperspace, true, t0 + 30), 0u);
    const u32 vanished = runUntilFlag(ship, kShipHidden, true, t0 + 3100);
    ASSERT_NE(vanished, 0u);
    // The beam would have dragged the towed ship along through the run-up.
    towed->object->position = ship->object->position;
    towed->object->position.z += 100.0f;
    runUntil(vanished + 1000);
    EXPECT_TRUE(spaceIsCurrentLocation(zero, zero, home)) << "the player's system stays";
    EXPECT_EQ(std::memcmp(ship->location.system, there, sizeof there), 0);
    EXPECT_EQ(ship->flags & (kShipWarpingOut | kShipHyperspace | kShipWarpingIn), 0u);
    EXPECT_NE(planName(ship), "WarpInPlan");
    Point3D at{};
    ASSERT_TRUE(warpArrivalPoint(ship, &at));
    EXPECT_FLOAT_EQ(ship->object->position.z, at.z) << "placed at the arrival point";
    EXPECT_EQ(std::memcmp(towed->location.system, there, sizeof there), 0);
    EXPECT_NEAR(towed->object->position.x, at.x, 1e-2);
    EXPECT_NEAR(towed->object->position.z, at.z + 100.0f, 1e-2);
    EXPECT_TRUE(traces().empty()) << "outside a network game nothing completes it";
}

TEST_F(WarpTest, NegativePlanetIndicesAsATable) {
    // The fault this guards against counted the current system's planets
    // for another system: the two counts differ.
    static_assert(kHomePlanets != kTherePlanets);
    spaceSetLocation(zero, kFileSector, kHome);
    ASSERT_EQ(spaceGetPlanetCount(), kHomePlanets);
    struct Case {
        const char* what;
        const i32* system;
        int planet;
        int body;  // the record of the body whose position gives the arrival
    };
    const Case cases[] = {
        {"the current system: its last planet", kHome, -1, kHomePlanets},
        {"another system: counted there", kThere, -3, kTherePlanets},
        {"index 0 is the sun", kThere, 0, 0},
        {"a planet by number", kThere, 1, 1},
    };
    for (const Case& c : cases) {
        ShipRecord* ship = makeShip("Arriving");
        warpArrive(ship, zero, kFileSector, c.system, c.planet);
        Point3D expected{};
        spaceGetPlanetPosition(zero, kFileSector, c.system, c.body, &expected);
        const BodyClass* info = spaceGetPlanetInfo(zero, kFileSector, c.system, c.body);
        ASSERT_NE(info, nullptr) << c.what;
        Point3D at{};
        ASSERT_TRUE(warpArrivalPoint(ship, &at)) << c.what;
        EXPECT_FLOAT_EQ(at.x, expected.x) << c.what;
        EXPECT_FLOAT_EQ(at.z, expected.z - 5.0f * info->radius) << c.what;
    }
    EXPECT_FALSE(logHas("Couldn't get planet info"));
}

TEST_F(WarpTest, TheSuccessProcedureHearsThePlanetArrivedAt) {
    spaceSetLocation(zero, kFileSector, kHome);
    warpSetSuccessCallback(program, proc("success"));
    struct Case {
        const char* what;
        const i32* system;
        int planet;
        int heard;  // the index the procedure is given
    };
    const Case cases[] = {
        {"a negative index: the current system's count", kHome, -1, kHomePlanets},
        {"a negative index: counted in the other system", kThere, -2, kTherePlanets},
        {"index 0", kThere, 0, 0},
        {"a planet by number", kThere, 1, 1},
    };
    for (const Case& c : cases) {
        traces().clear();
        ShipRecord* ship = makeShip("Arriving");
        warpArrive(ship, zero, kFileSector, c.system, c.planet);
        EXPECT_EQ(traces(), (std::vector<std::string>{"s:success", "i:" + std::to_string(c.heard)}))
            << c.what;
    }
}

TEST_F(WarpTest, WithoutPlanetInformationTheArrivalIsBehindTheOrigin) {
    i32 there[3];
    ASSERT_TRUE(findStar(4, there));
    spaceSetLocation(zero, zero, there);
    ShipRecord* ship = makeShip("Deep");
    // Without planet information the point is the origin; in the current
    // system the ship waits 400000 behind it for the warp-in.
    warpArrive(ship, zero, zero, there, 99);
    EXPECT_TRUE(logHas("Couldn't get planet info"));
    EXPECT_FLOAT_EQ(ship->object->position.z, -400000.0f);
    EXPECT_TRUE(ship->flags & kShipWarpingIn);
}

TEST_F(WarpTest, FlashesShowFromTheFrameAfterTheirCreation) {
    // The pictures come from the tracked allocator, as the game's 3D
    // library memory does.
    lib3dSetAllocHooks(trackedMalloc, trackedRealloc, trackedFree);
    pcxwriter::Picture picture;
    picture.width = 4;
    picture.height = 4;
    picture.pixels.assign(16, 9);
    std::string error;
    for (int i = 1; i <= 3; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "gfx/warp%02d.pcx", i);
        dir.write(file, pcxwriter::encode(picture, pcxwriter::Options{}, &error));
    }
    pictureSetNameHook([](const char* name) { return gameResolvePath(name); });
    warpInit();
    ASSERT_NE(warpFlashAnimation(), nullptr);
    EXPECT_EQ(warpFlashAnimation()->frameRate, 3) << "one pass a second";
    ShipRecord* ship = makeShip("Test");
    warpStartEffect(ship, 1);
    const WarpFlash* flash = warpFirstFlash();
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->delay, 1);
    warpAnimateEffects(0);
    EXPECT_EQ(flash->delay, 1);
    warpAnimateEffects(1);
    EXPECT_EQ(flash->delay, 0);
    warpStartEffect(ship, 1);
    EXPECT_EQ(warpFirstFlash()->serial, flash->serial + 1);
    // The animation runs once and the flashes go.
    for (int tick = 0; tick < 200 && warpFirstFlash(); ++tick) {
        dev->clock.advance(10);
        warpUpdateEffects();
    }
    EXPECT_EQ(warpFirstFlash(), nullptr);
}

TEST_F(WarpTest, AProgramThatEndsLosesItsCallbacks) {
    ShipRecord* ship = makeShip("Test");
    warpSetPrewarpCallback(program, proc("refuse"));
    warpProgramExited(program);
    warpEngageTo(ship, zero, zero, 0);
    EXPECT_TRUE(traces().empty());
    EXPECT_TRUE(ship->flags & kShipWarpingOut);
}

TEST_F(WarpTest, AShipWithoutPowerFailsTheJump) {
    ShipRecord* ship = makeShip("Weak", 1000);
    ShipRecord* camera = makeShip("External Camera");
    GetShipAI(camera);  // a camera without an agent ignores "off"
    warpEngageToNow(ship, zero, zero, 0);
    // The turn with no time calls the jump in its second frame.
    runUntil(dev->clock.now() + 2 * kSimulationStep);
    EXPECT_FALSE(ship->flags & (kShipWarpingOut | kShipHyperspace));
    // The failed turn switched the AI off: the run-up never starts.
    EXPECT_EQ(ship->aiFlags, 0u);
    runUntil(dev->clock.now() + 100);
    EXPECT_LT(ship->object->localVelocity.z, 1.0f);
    EXPECT_FALSE(ship->flags & kShipHidden);
    EXPECT_FALSE(ship->warp->flags & kResOn);
    EXPECT_NE(ship->warpDestination, nullptr);
    // The camera's agent was told "off".
    EXPECT_TRUE(testsupport::debugLogHas("AI for External Camera turned off. 0\n"));
}

TEST_F(WarpTest, ADeletedShipTakesItsTimersAlong) {
    ShipRecord* ship = makeShip("Test");
    warpEngageTo(ship, zero, zero, 0);
    const int events = eventCount();
    ASSERT_GE(events, 1);
    shipCallDeleteCallbacks(ship);
    EXPECT_EQ(eventCount(), events - 1);
    EXPECT_EQ(ship->warpDestination, nullptr);
    runUntil(dev->clock.now() + 5000);
}

// ---- a warp flown by the warp plans -----------------------------------------

// The warp orders fly the warp plans: the turn and the run-up in a
// conditional, then the arrival, each beside a coordinate update on one
// goal pair. The completions are wrapped so that the test sees their order
// and the tick of each.
struct FlownWarp {
    ShipTurnRoutine turn = nullptr;
    ShipWarpRoutine vanish = nullptr, complete = nullptr;
    std::vector<std::string> calls;  // "name@ms"
};
FlownWarp g_flown;
host::headless::Devices* g_devices = nullptr;

void note(const char* what) {
    g_flown.calls.push_back(std::string(what) + "@" + std::to_string(g_devices->clock.now()));
}
int flownTurn(ShipRecord* ship) {
    note("turn");
    return g_flown.turn(ship);
}
void flownVanish(ShipRecord* ship) {
    note("vanish");
    g_flown.vanish(ship);
}
void flownComplete(ShipRecord* ship) {
    note("complete");
    g_flown.complete(ship);
}

// The warp orders with the completions wrapped, flown by the warp plans.
void orderWarpOut(ShipRecord* ship, ShipTurnRoutine turn, double minSpeed, double turnTime,
                  double rate, double topSpeed, double runUp, ShipWarpRoutine vanish) {
    note("warp out order");
    g_flown.turn = turn;
    g_flown.vanish = vanish;
    MakeShipWarpOut(ship, flownTurn, minSpeed, turnTime, rate, topSpeed, runUp, flownVanish);
}

void orderWarpIn(ShipRecord* ship, ShipWarpRoutine done, const double arrival[3], double brake,
                 double cruise) {
    note("warp in order");
    g_flown.complete = done;
    MakeShipWarpIn(ship, flownComplete, arrival, brake, cruise);
}

class FlownWarpTest : public WarpTest {
protected:
    void SetUp() override {
        WarpTest::SetUp();
        g_flown = FlownWarp{};
        g_devices = dev;
        hooks = shipAiHooks();
        hooks.makeShipWarpOut = orderWarpOut;
        hooks.makeShipWarpIn = orderWarpIn;
        shipSetAiHooks(&hooks);
    }
    void TearDown() override {
        g_devices = nullptr;
        WarpTest::TearDown();
    }

    // A ship of the home system at rest, able to fly: it warps to the sun
    // of its own system (arriving there is flown).
    ShipRecord* flyer(const i32 home[3]) {
        ShipRecord* ship = makeShip("Flyer");
        shipSetLocation(ship, zero, zero, home);
        matIdentity(&ship->object->orientation);
        shipSetPosition(ship, 0.0f, 0.0f, -2.0e6f);
        ship->maxVelocity = 1000.0f;
        for (int i = 0; i < 3; ++i) {
            ship->maxAcceleration[i] = 400.0f;
            ship->maxAngularVelocity[i] = 1.0f;
            ship->maxAngularAcceleration[i] = 2.0f;
        }
        return ship;
    }

    // One simulated step of 10 ms: the timers, then every ship.
    void tick() {
        dev->clock.advance(kSimulationStep);
        frameClockStart();
        eventUpdate();
        shipUpdateAll();
        frameClockEndStep();
        frameClockCountFrame();
    }

    ShipAiHooks hooks{};
};

TEST_F(FlownWarpTest, TurnAccelerateVanishArriveBrakeComplete) {
    i32 home[3];
    ASSERT_TRUE(findStar(4, home));
    spaceSetLocation(zero, zero, home);
    ShipRecord* ship = flyer(home);
    warpSetPrewarpCallback(program, proc("allow"));
    warpSetSuccessCallback(program, proc("success"));
    warpSetCompleteCallback(program, proc("complete"));

    const u32 t0 = dev->clock.now();
    warpEngageTo(ship, zero, home, 0);
    // The ship flies on; watch the stages go by.
    u32 hiddenAt = 0, shownAt = 0, arrivedAt = 0;
    double fastestOut = 0.0, firstIn = 0.0, lastIn = 1e30;
    bool braking = true;
    Point3D before = ship->object->position;
    for (int i = 0; i < 2500 && !(g_flown.calls.size() >= 5 && ship->aiFlags == 0); ++i) {
        const bool hidden = ship->flags & kShipHidden;
        tick();
        const Point3D& at = ship->object->position;
        const double moved = std::sqrt(double(at.x - before.x) * (at.x - before.x) +
                                       double(at.y - before.y) * (at.y - before.y) +
                                       double(at.z - before.z) * (at.z - before.z));
        before = at;
        if (!hidden && (ship->flags & kShipHidden)) hiddenAt = dev->clock.now();
        if (hidden && !(ship->flags & kShipHidden)) {
            shownAt = dev->clock.now();
            continue;  // placed behind the arrival point
        }
        if (!hiddenAt) fastestOut = std::max(fastestOut, moved);
        if (shownAt && !arrivedAt) {
            if (firstIn == 0.0) firstIn = moved;
            if (moved > lastIn + 1e-3) braking = false;
            lastIn = moved;
            if (moved == 0.0) arrivedAt = dev->clock.now();
        }
    }
    // Orders and completions in order: the turn after its time (3000 ms
    // less the 750 waited), the run-up of 3 s, 1000 ms hidden.
    ASSERT_EQ(g_flown.calls.size(), 5u);
    auto at = [](const std::string& call) { return std::stoul(call.substr(call.find('@') + 1)); };
    EXPECT_EQ(g_flown.calls[0].substr(0, 15), "warp out order@");
    EXPECT_EQ(at(g_flown.calls[0]), t0 + 750);
    EXPECT_EQ(g_flown.calls[1].substr(0, 5), "turn@");
    EXPECT_GT(at(g_flown.calls[1]), t0 + 750 + 2250);
    EXPECT_LE(at(g_flown.calls[1]), t0 + 750 + 2250 + 20);
    EXPECT_EQ(g_flown.calls[2].substr(0, 7), "vanish@");
    EXPECT_GT(at(g_flown.calls[2]), at(g_flown.calls[1]) + 3000);
    EXPECT_LE(at(g_flown.calls[2]), at(g_flown.calls[1]) + 3000 + 20);
    EXPECT_EQ(hiddenAt, at(g_flown.calls[2]));
    EXPECT_EQ(g_flown.calls[3].substr(0, 14), "warp in order@");
    EXPECT_EQ(at(g_flown.calls[3]), at(g_flown.calls[2]) + 1000);
    EXPECT_EQ(shownAt, at(g_flown.calls[3]));
    EXPECT_EQ(g_flown.calls[4].substr(0, 9), "complete@");
    // Accelerating: from 200 a second towards 12000 a second after 3 s.
    EXPECT_GT(fastestOut, 0.01 * 10000.0);
    // Braking from about 126491 a second to rest at the arrival point,
    // then five steps held.
    EXPECT_NEAR(firstIn / 0.01, 126491.0, 126491.0 * 0.01);
    EXPECT_TRUE(braking);
    ASSERT_NE(arrivedAt, 0u);
    EXPECT_GE(at(g_flown.calls[4]), arrivedAt + 40);
    Point3D arrival{};
    ASSERT_TRUE(warpArrivalPoint(ship, &arrival));
    EXPECT_NEAR(ship->object->position.z, arrival.z, 1.0);
    EXPECT_NEAR(ship->object->position.x, arrival.x, 1.0);
    // The script heard the warp in order, and it is over.
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:prewarp", "s:success", "i:0", "s:complete"}));
    EXPECT_EQ(ship->flags & (kShipWarpingOut | kShipHyperspace | kShipWarpingIn | kShipHidden), 0u);
    EXPECT_EQ(ship->aiFlags, 0u);
    EXPECT_FALSE(logHas("Callback for"));
    // Nothing more happens.
    for (int i = 0; i < 50; ++i) tick();
    EXPECT_EQ(g_flown.calls.size(), 5u);
    EXPECT_EQ(traces().size(), 4u);
}

TEST_F(FlownWarpTest, ANewOrderMidStage) {
    i32 home[3];
    ASSERT_TRUE(findStar(4, home));
    spaceSetLocation(zero, zero, home);
    ShipRecord* ship = flyer(home);
    warpSetCompleteCallback(program, proc("complete"));
    warpEngageToNow(ship, zero, home, 0);

    // Ordered to stop a second into the run-up: the run-up's completion runs
    // from its destructor, so the ship still vanishes, and the new order
    // keeps the AI on.
    for (int i = 0; i < 500 && g_flown.calls.size() < 2; ++i) tick();
    ASSERT_EQ(g_flown.calls.size(), 2u);
    EXPECT_EQ(g_flown.calls[1].substr(0, 5), "turn@") << "a turn time of 0";
    for (int i = 0; i < 100; ++i) tick();
    EXPECT_FALSE(ship->flags & kShipHidden);
    EXPECT_EQ(SendShipAIMessage(ship, "Stop", AIArgument()), 1);
    ASSERT_EQ(g_flown.calls.size(), 3u);
    EXPECT_EQ(g_flown.calls[2].substr(0, 7), "vanish@");
    EXPECT_TRUE(ship->flags & kShipHidden);
    EXPECT_EQ(ship->aiFlags, kShipAITicked | kShipAISteers) << "the new order's";

    // The warp goes on: 1000 ms later the arrival replaces the order.
    for (int i = 0; i < 100; ++i) tick();
    ASSERT_EQ(g_flown.calls.size(), 4u);
    EXPECT_EQ(g_flown.calls[3].substr(0, 14), "warp in order@");
    EXPECT_TRUE(ship->flags & kShipWarpingIn);

    // Ordered to stop while braking: the arrival's completion runs once,
    // from its destructor, and the script hears it.
    for (int i = 0; i < 50; ++i) tick();
    EXPECT_TRUE(traces().empty());
    EXPECT_EQ(SendShipAIMessage(ship, "Stop", AIArgument()), 1);
    ASSERT_EQ(g_flown.calls.size(), 5u);
    EXPECT_EQ(g_flown.calls[4].substr(0, 9), "complete@");
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:complete"}));
    EXPECT_TRUE(logHas("Callback for RWarpIn2 called for Flyer\n"));
    EXPECT_FALSE(ship->flags & kShipWarpingIn);
    EXPECT_EQ(ship->aiFlags, kShipAITicked | kShipAISteers) << "the new order's";
    for (int i = 0; i < 100; ++i) tick();
    EXPECT_EQ(g_flown.calls.size(), 5u);
    EXPECT_EQ(traces().size(), 1u);
}

}  // namespace
