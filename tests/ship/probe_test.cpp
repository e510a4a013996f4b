// Probes: ships of the class "prob" launched from the class "tst", at most
// five out, one torpedo each, sent to the target or straight ahead; the
// refusals with their reports, and the science station's stepping.
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "krx/files/strings.h"
#include "model_fixture.h"
#include "sdb/sdb_writer.h"
#include "shell/paths.h"
#include "ship/control/probe.h"
#include "ship/core/create.h"
#include "ship/core/report.h"
#include "upper_fake.h"

namespace shiptest {
namespace {

// A probe: one small box, one clip. Without its "Animation" line the model
// cannot be made.
std::string probeClass(bool withClip = true) {
    // The clip name prob_main in the "Animation" line must match the scene file
    // high/prob_main.lws, and the object line of that scene names probe.lwo, the box model above
    // it. Renaming one of them means renaming its partner too.
    std::string text =
        "class prob\n"
        "ship prob\n"
        "Name: Probe\n"
        "Class: Probe\n"
        "Generator: Main:100:16:0\n"
        "Resource: Hull:actLife:useLife:default:default:100:0:on\n"
        "MaxVelocity: 300\n";
    // The good and the broken class differ by this one line; the scene stays in the text either
    // way.
    if (withClip) text += "Animation: default:prob_main\n";
    text +=
        "Range: high:0\n"
        "end\n"
        "model high/obj/probe.lwo\nbox Probe 0 0 0 2 2 2\nend\n"
        "scene high/prob_main.lws\nframes 0 0\nobject probe.lwo\nkey 0 0 0 0 0 0 0\nend\n";
    return text;
}

// Fixture with both classes and a small string table in place, so that a refusal can be matched
// word for word. The helpers read the launcher's probe list and what the fake upper layers
// recorded: orders, messages and notices.
class Probes : public ModelShipTest {
protected:
    // The order counts: the base sets up the directory first, and the database is written and the
    // resolve hook set before stringsInit looks for its strings. A failed ASSERT here keeps the
    // test body from running.
    void SetUp() override {
        ModelShipTest::SetUp();
        writeClass(testClassText());
        writeClass(probeClass());
        // The table is indexed by string id, so it takes kProbesOutText + 1 entries to make that
        // id valid. The ids not filled in below stay empty strings.
        std::vector<std::string> texts(kProbesOutText + 1);
        texts[kProbesOutSpeaker] = "Science";
        texts[kProbesOutText] = "All probes are out";
        std::string error;
        dir.write("Strings/ZOR_EN.SDB", sdbtool::writeStringDatabase(texts, &error));
        ASSERT_EQ(error, "");
        stringsSetResolveHook(gameResolvePath);
        ASSERT_EQ(stringsInit(), 1);
    }
    // A launcher of the class "tst" with `torpedoes` left.
    ShipRecord* launcher(int torpedoes = 10) {
        ShipRecord* ship = makeModelShip();
        ship->torpedoes = static_cast<i16>(torpedoes);
        return ship;
    }
    // The list hangs on the Probe resource as an untyped pointer. The result is null for a ship
    // whose probe pointer is null, which one of the refusal cases sets up, so callers that index
    // the list must know that probes are out.
    const ProbeList* probes(const ShipRecord* ship) const {
        return ship->probe ? static_cast<const ProbeList*>(ship->probe->kindData) : nullptr;
    }
    // A missing list counts as 0, which lets the refusal cases use it even without a Probe
    // resource.
    int probeCount(const ShipRecord* ship) const {
        const ProbeList* list = probes(ship);
        return list ? list->count : 0;
    }
    // The old targets are freed first, because the assignment would lose them. The new record is
    // allocated on the heap since shipFreeTargets later releases it; a record on the stack would
    // not do here.
    static void setTarget(ShipRecord* ship, void* pointer, u32 type) {
        shipFreeTargets(ship);
        ship->target = static_cast<TargetRecord*>(TRACKED_MALLOC(sizeof(TargetRecord)));
        *ship->target = TargetRecord{type, 1, 0.0f, pointer};
    }
    // Needs at least one recorded order, as back() on an empty container is undefined; the test
    // that uses it asserts this before its first call.
    static const AiOrder& lastOrder() { return upperLayers().orders.back(); }
    // Compares the whole recorded call, function name and arguments included, so a change in one
    // argument makes it false.
    static bool said(const std::string& call) {
        for (const std::string& c : upperLayers().messages)
            if (c == call) return true;
        return false;
    }
};

// The torpedo count follows the launches: 10 less five is 5, the refused sixth leaves it at 5, and
// the launch after the deletion makes it 4.
TEST_F(Probes, AtMostFiveAreOutAndADeletionMakesRoom) {
    ShipRecord* ship = launcher();
    // Turned first so that the matrix comparison below means something: a probe left unturned
    // would differ from its launcher.
    matRotY(&ship->object->orientation, 0.5f);
    for (int i = 0; i < kMaxProbes; ++i) {
        ship->flags |= kShipLaunchProbe;
        shipLaunchProbe(ship);
        EXPECT_FALSE(ship->flags & kShipLaunchProbe);
    }
    // Asserted, not just expected, because the loop below reads the entries 0 to 4.
    ASSERT_EQ(probeCount(ship), 5);
    EXPECT_EQ(ship->torpedoes, 5);
    for (int i = 0; i < 5; ++i) {
        const ShipRecord* probe = probes(ship)->probes[i];
        EXPECT_STREQ(probe->defName, "prob");
        EXPECT_EQ(probe->launcher, ship);
        EXPECT_TRUE(probe->flags & kShipFriendly);
        EXPECT_TRUE(probe->flags & kShipIdentified);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(probe->object->orientation.m[k], ship->object->orientation.m[k]);
    }
    // The sixth: the message and a beep, nothing launched.
    ship->flags |= kShipLaunchProbe;
    // The request flag has to go down on a refusal as well, or the request would stay pending.
    shipLaunchProbe(ship);
    EXPECT_FALSE(ship->flags & kShipLaunchProbe);
    EXPECT_EQ(probeCount(ship), 5);
    EXPECT_EQ(ship->torpedoes, 5);
    EXPECT_TRUE(said("mmSayMessage(Science,All probes are out,empty,0)"));
    // One goes: the last takes its place, and one more can go out.
    ShipRecord* gone = probes(ship)->probes[1];
    // Both pointers are copied out before shipFree, since the deletion rearranges the list: the
    // ship from slot 4 ends up in slot 1.
    ShipRecord* last = probes(ship)->probes[4];
    shipFree(gone);
    ASSERT_EQ(probeCount(ship), 4);
    EXPECT_EQ(probes(ship)->probes[1], last);
    // The flag is down at this point and the probe still goes out, so shipLaunchProbe itself does
    // not depend on it.
    shipLaunchProbe(ship);
    EXPECT_EQ(probeCount(ship), 5);
    EXPECT_EQ(ship->torpedoes, 4);
}

TEST_F(Probes, AProbeGoesToStandOffTheTargetOrFliesAhead) {
    ShipRecord* ship = launcher();
    ShipRecord* target = makeModelShip(0.0f, 0.0f, 1000.0f);
    const float radius = shipSceneRadius(target);
    // With a radius of 0 the stand-off point would be the target's own position, and the check
    // below could not tell the two apart.
    ASSERT_GT(radius, 0.0f);
    setTarget(ship, target, 1);
    shipLaunchProbe(ship);
    ASSERT_FALSE(upperLayers().orders.empty());
    EXPECT_EQ(lastOrder().word, "goto");
    EXPECT_EQ(lastOrder().ship, "Probe");
    EXPECT_FLOAT_EQ(static_cast<float>(lastOrder().values[0]), 0.0f);
    // The target lies straight along z, so the distance of three radii comes off z alone: a radius
    // of 10 would give 970.
    EXPECT_FLOAT_EQ(static_cast<float>(lastOrder().values[2]), 1000.0f - 3.0f * radius);
    EXPECT_EQ(upperLayers().notices.back(), "probe Tester");
    // No target: along the launcher's forward axis at the probe's top speed.
    shipFreeTargets(ship);
    // A quarter turn about y takes the forward axis from z to x, hence the direction 1, 0 expected
    // in values 0 and 2. The fourth value is the speed.
    matRotY(&ship->object->orientation, 1.5707964f);
    shipLaunchProbe(ship);
    EXPECT_EQ(lastOrder().word, "flyindirection");
    EXPECT_NEAR(lastOrder().values[0], 1.0, 1e-5);
    EXPECT_NEAR(lastOrder().values[2], 0.0, 1e-5);
    EXPECT_EQ(lastOrder().values[3], static_cast<double>(probes(ship)->probes[1]->maxVelocity));
    EXPECT_EQ(upperLayers().notices.back(), "probe Tester");
}

TEST_F(Probes, RefusalsAreReported) {
    // A null log or said is not checked, whereas reports is compared in full, so an empty list
    // demands that nothing was reported.
    struct Case {
        const char* what;
        bool brokenProbe;
        void (*arrange)(ShipRecord* ship);
        const char* log;
        const char* said;
        std::vector<int> reports;
    };
    const Case cases[] = {
        {"no Probe resource",
         false,
         [](ShipRecord* s) { s->probe = nullptr; },
         "No probe resource for ship Tester\n",
         nullptr,
         {}},
        {"no torpedo left",
         false,
         [](ShipRecord* s) { s->torpedoes = 0; },
         nullptr,
         nullptr,
         {kMsgEmpty}},
        {"the probe's model cannot be made",
         true,
         [](ShipRecord*) {},
         "Couldn't load probe\n",
         "mmSayMessage(Game,Couldn't load probe object,empty,0)",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from fresh models and writes both classes again, because the last one
        // needs a probe without its clip.
        restartModels();
        writeClass(testClassText());
        writeClass(probeClass(!c.brokenProbe));
        ShipRecord* ship = launcher(3);
        // Gives the Probe resource a line to speak; without one the case with no torpedo left
        // would have no report to compare.
        speaks(ship, "Probe", {kMsgEmpty});
        c.arrange(ship);
        // Read after arrange, which may have changed it: 3 has to stay 3, and 0 has to stay 0.
        const int torpedoes = ship->torpedoes;
        ship->flags |= kShipLaunchProbe;
        shipLaunchProbe(ship);
        EXPECT_FALSE(ship->flags & kShipLaunchProbe);
        EXPECT_EQ(probeCount(ship), 0);
        EXPECT_EQ(ship->torpedoes, torpedoes);
        if (c.log) {
            EXPECT_TRUE(logHas(c.log));
        }
        if (c.said) {
            EXPECT_TRUE(said(c.said));
        }
        EXPECT_EQ(reportIds(), c.reports);
        EXPECT_TRUE(upperLayers().orders.empty());
    }
}

// shipUseProbe returns 1 for a refusal and 0 when it accepts. Accepting only raises the request
// flag; the launch is a separate step.
TEST_F(Probes, TheUseIsRefusedInANetworkGame) {
    ShipRecord* ship = launcher();
    speaks(ship, "Probe", {kMsgEmpty});
    upperLayers().networkOpen = 1;
    EXPECT_EQ(shipUseProbe(ship), 1);
    EXPECT_FALSE(ship->flags & kShipLaunchProbe);
    EXPECT_EQ(reportIds(), std::vector<int>{kMsgEmpty});
    upperLayers().networkOpen = 0;
    EXPECT_EQ(shipUseProbe(ship), 0);
    EXPECT_TRUE(ship->flags & kShipLaunchProbe) << "the update launches it";
}

TEST_F(Probes, TheScienceStationStepsThroughTheProbes) {
    ShipRecord* ship = launcher();
    EXPECT_EQ(shipNextProbe(ship, nullptr), nullptr) << "none out";
    for (int i = 0; i < 3; ++i) shipLaunchProbe(ship);
    // Points into the launcher's own list, so it holds only while no probe is added or removed and
    // must not be used after the shipFree below.
    ShipRecord* const* p = probes(ship)->probes;
    struct Case {
        const char* what;
        ShipRecord* (*step)(ShipRecord*, ShipRecord*);
        ShipRecord* from;
        ShipRecord* expected;
    };
    const Case cases[] = {
        {"next of none: the first", shipNextProbe, nullptr, p[0]},
        {"next", shipNextProbe, p[0], p[1]},
        {"next wraps", shipNextProbe, p[2], p[0]},
        {"previous of none: the last", shipPrevProbe, nullptr, p[2]},
        {"previous wraps", shipPrevProbe, p[0], p[2]},
        {"a ship that is no probe of it", shipNextProbe, ship, nullptr},
    };
    // The last case passes the launcher itself, which is not in its own list: the step gives null
    // and writes the log line checked after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.step(ship, c.from), c.expected);
    }
    EXPECT_TRUE(logHas("Probe passed to ship Tester not found in probe list\n"));
    // A launcher that goes leaves its probes without an owner.
    shipFree(ship);
    // The probes outlive their launcher, so the walk over the remaining ships checks that no
    // launcher pointer is left to the freed record.
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
        EXPECT_EQ(s->launcher, nullptr);
}

}  // namespace
}  // namespace shiptest
