// Behaviour tables: the lookups, resourceUse over every status, the act,
// use and damage behaviours that differ from the common ones, and the
// repair behaviours of Life Support and the Shields.
#include <gtest/gtest.h>

#include "engine3d/object.h"
#include "script/intship.h"
#include "shell/event.h"
#include "shell/settings.h"
#include "ship/combat/damage.h"
#include "ship/combat/death.h"
#include "ship/combat/disable.h"
#include "ship/control/control.h"
#include "ship/core/behaviour.h"
#include "ship/core/repair.h"
#include "ship/core/report.h"
#include "ship/core/shipmem.h"
#include "ship/effects/warp.h"
#include "ship_fixture.h"
#include "space/world/objmgr.h"

namespace shiptest {
namespace {

// The hooks and the failure handler trace what they are given.
const char* kHooks = R"(
.proc failed(name, code)
    get name
    trace
    get code
    trace
    ret 0
.end
.proc yes(arg)
    get arg
    trace
    ret 1
.end
.proc no(arg)
    ret 0
.end
.proc text(arg)
    ret "x"
.end
.main
.end
)";

// Shared set-up for the behaviour tests. Many of them call an act, use, damage or repair function
// directly, then judge it by its result, the resource flags, the crew reports and the script
// traces.
class Behaviours : public ShipTest {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can use hooks without
    // checking it.
    void SetUp() override {
        ShipTest::SetUp();
        hooks = script(kHooks);
        ASSERT_NE(hooks, nullptr);
    }

    // A resource of the ship that the failure handler watches.
    ShipResource* watched(ShipRecord* ship, const char* name) {
        // The handler is set on the ship, not on the resource. It traces the resource first and
        // the code second, which gives pairs such as "h:Sensors", "i:1".
        ShipResource* r = addResource(ship, name);
        ship->failureHandler = handler(hooks, "failed");
        return r;
    }

    // An object at x; the ship or space object it is given to owns it.
    Object3D* objectAt(float x, float radius = 0.0f) {
        Object3D* o = objectCreate();
        o->position = Point3D{x, 0.0f, 0.0f};
        o->radius = radius;
        return o;
    }

    // Replaces the ship's target record. The type must match the pointer: 1 goes with a
    // ShipRecord, 2 with a SpaceObject. The record comes from the heap because the next call frees
    // it with SHIP_FREE.
    static void setTarget(ShipRecord* ship, void* pointer, u32 type) {
        SHIP_FREE(ship->target);
        ship->target = static_cast<TargetRecord*>(TRACKED_MALLOC(sizeof(TargetRecord)));
        *ship->target = TargetRecord{type, 1, 0.0f, pointer};
    }

    ScriptProgram* hooks = nullptr;
};

// Several names may share one function: damResHull and Default both lead to damResDefault. That
// makes the function found a poor sign of which name was looked up.
TEST_F(Behaviours, LookupsFindEveryTableEntryWithoutCase) {
    EXPECT_EQ(lookupAct("ACTCLOAK"), &actCloak);
    EXPECT_EQ(lookupAct("actDisabler"), &actDisabler);
    EXPECT_EQ(lookupUse("useTrans"), &useTrans);
    EXPECT_EQ(lookupUse("usesensors"), &useSensors);
    EXPECT_EQ(lookupDamRes("damResShields"), &damResShields);
    EXPECT_EQ(lookupDamRes("damResHull"), &damResDefault);
    EXPECT_EQ(lookupDamRes("Default"), &damResDefault);
    EXPECT_EQ(lookupRepair("repairLife"), &repairLife);
    EXPECT_EQ(lookupRepair("repairTrans"), &repairDefault);
    EXPECT_EQ(lookupSysDamage("damEng"), &damSysDefault);
    EXPECT_EQ(lookupSysRepair("default"), &repairSysDefault);
    // "repairComm" is in both repair tables.
    EXPECT_EQ(lookupRepair("repairComm"), &repairDefault);
    // The same name gives a different function here, so the caller has to choose the right lookup
    // for a resource or a system.
    EXPECT_EQ(lookupSysRepair("repairComm"), &repairSysDefault);
    // Unknown names (and "default" where there is no default) give nothing.
    EXPECT_EQ(lookupAct("default"), nullptr);
    EXPECT_EQ(lookupUse("useNothing"), nullptr);
    EXPECT_EQ(lookupDamRes(nullptr), nullptr);
    // The name belongs to the resource damage table; a lookup does not search the tables of the
    // other kinds.
    EXPECT_EQ(lookupSysDamage("damResLife"), nullptr);
}

// A result of 0 means the use may go ahead and 1 that it is refused. The table also fixes who
// hears of a refusal: off and destroyed reach both the crew and the failure handler, activating
// reaches the crew alone, and firing, recharging or a refusing hook reach neither.
TEST_F(Behaviours, ResourceUseIsDecidedByTheStatus) {
    enum State { Off, Ready, Firing, Recharging, Destroyed, Activating };
    // One row sets up a status and lists the effects of a single resourceUse call. Without a
    // player ship the crew report falls away, but the failure handler is still called.
    struct Case {
        const char* name;
        State state;
        const char* hook;  // the use hook's procedure, or null
        int startRecharge;
        bool player;
        int result;
        std::vector<int> reports;
        std::vector<std::string> traces;  // hook and failure handler
        bool rechargingAfter;
    };
    const Case cases[] = {
        {"firing", Firing, nullptr, 1, true, 1, {}, {}, false},
        {"recharging refuses silently", Recharging, nullptr, 1, true, 1, {}, {}, true},
        {"ready without a hook", Ready, nullptr, 1, true, 0, {}, {}, true},
        {"ready without recharge", Ready, nullptr, 0, true, 0, {}, {}, false},
        {"hook allows", Ready, "yes", 1, true, 0, {}, {"i:77"}, true},
        {"hook refuses", Ready, "no", 1, true, 1, {}, {}, false},
        {"hook gives no integer", Ready, "text", 1, true, 1, {}, {}, false},
        {"off", Off, nullptr, 1, true, 1, {kMsgNotOn}, {"h:Sensors", "i:1"}, false},
        {"off without a player ship", Off, nullptr, 1, false, 1, {}, {"h:Sensors", "i:1"}, false},
        {"destroyed", Destroyed, nullptr, 1, true, 1, {kMsgDestroyed}, {"h:Sensors", "i:5"}, false},
        {"activating", Activating, nullptr, 1, true, 1, {kMsgActivate}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* ship = makeShip();
        ShipResource* r = watched(ship, "Sensors");
        // The clock does not move between the use and the checks, so a recharge that the use
        // started still shows in the flags.
        r->rechargeTime = 500.0f;
        speaks(ship, "Sensors", {kMsgNotOn, kMsgDestroyed, kMsgActivate});
        switch (c.state) {
            case Off:
                break;
            case Ready:
                shipTurnOnResource(r);
                break;
            case Firing:
                shipTurnOnResource(r);
                // The flag is set by hand, which gives the firing status without a real shot.
                r->flags |= kResFiring;
                break;
            case Recharging:
                shipTurnOnResource(r);
                shipStartRecharge(r);
                break;
            case Destroyed:
                shipDestroyResource(r);
                break;
            case Activating:
                // The delay has to be in place before the switch-on; the resource then stays in
                // its activation, since nothing runs the clock.
                r->activateDelay = 1000;
                shipTurnOnResource(r);
                break;
        }
        if (c.hook) r->useHook = handler(hooks, c.hook);
        if (!c.player) shipSetPlayerPointer(nullptr);
        // Setting up the status can leave reports and traces of its own. Both are dropped here,
        // after the last set-up step, so that what follows comes from resourceUse.
        crewReportFlush();
        traces().clear();
        // 77 is an arbitrary argument that must reach the use hook unchanged, as the "i:77" of the
        // allowing hook shows. A hook that returns 0 or something other than an integer refuses,
        // and then no recharge starts.
        EXPECT_EQ(resourceUse(r, 77, c.startRecharge), c.result);
        EXPECT_EQ(reportIds(), c.reports);
        EXPECT_EQ(traces(), c.traces);
        EXPECT_EQ((r->flags & kResRecharging) != 0, c.rechargingAfter);
        // The activating case leaves a pending activation behind, which must not run on into the
        // next case.
        resourceCancelActivation(r);
    }
    EXPECT_TRUE(logHas("Failure callback called for resource Sensors\n"));
}

// Switching the parent on also switches its sub-resources on, so turning the second one off leaves
// exactly one sibling on. The use fails both times; what changes is the report, which comes once
// no sibling is on any more.
TEST_F(Behaviours, ANotOnSubResourceIsQuietWhileASiblingIsOn) {
    ShipRecord* ship = makeShip();
    ShipResource* weapon = addResource(ship, "Zeltors");
    ShipResource* first = addResource(ship, "Zeltors 1", 100, 200, weapon);
    ShipResource* second = addResource(ship, "Zeltors 2", 100, 200, weapon);
    speaks(ship, "Zeltors", {kMsgNotOn});
    shipTurnOnResource(weapon);
    shipTurnOffResource(second);
    crewReportFlush();
    ASSERT_TRUE(first->flags & kResOn);
    EXPECT_EQ(resourceUse(second, 0, 0), 1);
    EXPECT_TRUE(reportIds().empty());
    shipTurnOffResource(first);
    // Drops anything that the switch-off itself reported, so the next list holds the report of the
    // use.
    crewReportFlush();
    EXPECT_EQ(resourceUse(second, 0, 0), 1);
    EXPECT_EQ(reportIds(), std::vector<int>{kMsgNotOn});
}

TEST_F(Behaviours, CloakSwitchesWeaponsAndShieldsOffSilentlyAndBackWithReports) {
    ShipRecord* ship = makeShip();
    ship->primaryWeapon = addResource(ship, "Zeltors");
    ship->secondaryWeapon = addResource(ship, "Photons");
    ship->shields = addResource(ship, "Shields");
    ship->cloak = addResource(ship, "Cloak");
    ship->cloak->act = actCloak;
    for (const char* name : {"Zeltors", "Photons", "Shields", "Cloak"})
        speaks(ship, name, {kMsgOffline, kMsgActivate});
    for (ShipResource* r : {ship->primaryWeapon, ship->secondaryWeapon, ship->shields}) {
        // Switched on before the delay is set, so that they are on at once. The delay then applies
        // to the switch-on that follows the end of the cloak.
        shipTurnOnResource(r);
        r->activateDelay = 1000;
    }
    crewReportFlush();

    shipTurnOnResource(ship->cloak);
    EXPECT_TRUE(ship->cloak->flags & kResOn);
    for (ShipResource* r : {ship->primaryWeapon, ship->secondaryWeapon, ship->shields})
        EXPECT_FALSE(r->flags & kResOn) << r->name;
    EXPECT_TRUE(reportIds().empty());

    shipTurnOffResource(ship->cloak);
    EXPECT_FALSE(ship->cloak->flags & kResOn);
    // The three kMsgActivate come before the cloak's own kMsgOffline: its act, which starts the
    // weapons and shields again, runs before the cloak reports itself off.
    EXPECT_EQ(reportIds(),
              (std::vector<int>{kMsgActivate, kMsgActivate, kMsgActivate, kMsgOffline}));
    runUntil(now() + 1000);
    for (ShipResource* r : {ship->primaryWeapon, ship->secondaryWeapon, ship->shields})
        EXPECT_TRUE(r->flags & kResOn) << r->name;
}

// Calls actShields directly and reads from the fore section's recharge whether the sections were
// acted on. Blocking refuses a switch-on but lets a switch-off pass, while the cloaking flag
// refuses even a switch-off.
TEST_F(Behaviours, ShieldsActOnTheirSections) {
    struct Case {
        const char* name;
        bool blocked;
        u32 shipFlags;
        int on;
        const char* sectionHook;
        int result;
        bool sectionRecharging;
    };
    const Case cases[] = {
        {"switched on", false, 0, 1, nullptr, 0, true},
        {"blocked", true, 0, 1, nullptr, 1, false},
        {"blocked, switched off", true, 0, 0, nullptr, 0, false},
        {"cloaked", false, kShipCloaked, 1, nullptr, 1, false},
        {"cloaking", false, kShipCloaking, 0, nullptr, 1, false},
        {"a section refuses", false, 0, 1, "no", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* ship = makeShip();
        ShipResource* shields = addResource(ship, "Shields");
        ShipResource* fore = addResource(ship, "ShieldFore", 100, 200, shields);
        ShipResource* aft = addResource(ship, "ShieldAft", 100, 200, shields);
        for (ShipResource* s : {fore, aft}) {
            // The sections get a common act and a recharge time, so a section that was switched on
            // can be recognised by kResRecharging.
            s->act = actLife;
            s->rechargeTime = 100.0f;
        }
        // The hook sits on the second section. The fore section has already acted when the aft one
        // refuses, and it is not undone: the result is 1 with the fore section recharging.
        if (c.sectionHook) aft->actHook = handler(hooks, c.sectionHook);
        // The block takes no ship, so it would outlast this case; it is lifted again at the end of
        // the loop.
        shipBlockShieldsAll(c.blocked ? 1 : 0);
        ship->flags |= c.shipFlags;
        EXPECT_EQ(actShields(shields, c.on), c.result);
        EXPECT_EQ((fore->flags & kResRecharging) != 0, c.sectionRecharging);
        shipBlockShieldsAll(0);
    }
    ShipRecord* plain = makeShip();
    EXPECT_EQ(actShields(addResource(plain, "Shields"), 1), 0);  // no sections
}

// The order of the tests in a weapon's act shows here: the cloak and the weapon's own hook are
// asked before any sub-resource acts. A refusal therefore leaves the sub-resource without a
// recharge, unlike a refusing shield section.
TEST_F(Behaviours, WeaponsActOnTheirSubResources) {
    ShipRecord* ship = makeShip();
    ShipResource* weapon = addResource(ship, "Zeltors");
    EXPECT_EQ(actZeltors(weapon, 1), 0);  // no sub-resources
    ShipResource* sub = addResource(ship, "Zeltors 1", 100, 200, weapon);
    sub->act = actLife;
    sub->rechargeTime = 100.0f;
    ship->flags |= kShipCloaked;
    EXPECT_EQ(actPhotons(weapon, 1), 1);
    ship->flags &= ~kShipCloaked;
    weapon->actHook = handler(hooks, "no");
    EXPECT_EQ(actZeltors(weapon, 1), 1);
    EXPECT_FALSE(sub->flags & kResRecharging);
    weapon->actHook = handler(hooks, "yes");
    EXPECT_EQ(actZeltors(weapon, 1), 0);
    EXPECT_TRUE(sub->flags & kResRecharging);
}

TEST_F(Behaviours, WarpFactorIsSetWhenWarpSwitchesOn) {
    struct Case {
        const char* name;
        float factor, maximum, expected;
    };
    // The maximum comes from the power the resource can have: 9.9 from
    // 8000 units, 6 from 5000.
    const Case cases[] = {
        {"factor 0 becomes 1.0", 0.0f, 9.9f, 1.0f},
        {"within the maximum", 3.0f, 9.9f, 3.0f},
        {"8 with a maximum of 6", 8.0f, 6.0f, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* ship = makeShip();
        addGenerator(ship, 20000);
        // The maximum in the table picks the power, 8000 units for 9.9 and 5000 for 6. The
        // generator of 20000 is larger than either, so it is not what limits the factor.
        ShipResource* warp = addResource(ship, "Warp", 100, c.maximum > 6.0f ? 8000 : 5000);
        ship->warp = warp;
        warp->warpFactor = c.factor;
        EXPECT_EQ(actWarp(warp, 1), 0);
        EXPECT_FLOAT_EQ(warp->warpFactor, c.expected);
        // Puts the factor back, since the switch-on may have changed it. In the last case 8 was
        // cut to 6, is set to 8 again and must stay 8, although it is above the maximum.
        warp->warpFactor = c.factor;
        EXPECT_EQ(actWarp(warp, 0), 0);  // switching off leaves it
        EXPECT_FLOAT_EQ(warp->warpFactor, c.factor);
    }
}

TEST_F(Behaviours, CommonActAsksTheHookAndStartsTheRecharge) {
    ShipRecord* ship = makeShip();
    ShipResource* r = addResource(ship, "Sensors");
    r->rechargeTime = 100.0f;
    r->act = actSensors;
    r->actHook = handler(hooks, "no");
    // The call returns 0 although the hook refused, so its result does not tell whether the
    // resource came on; kResOn does.
    EXPECT_EQ(shipTurnOnResource(r), 0);
    EXPECT_FALSE(r->flags & kResOn);
    traces().clear();
    r->actHook = handler(hooks, "yes");
    shipTurnOnResource(r);
    EXPECT_TRUE(r->flags & kResOn);
    EXPECT_TRUE(r->flags & kResRecharging);
    // The hook was asked once and was given 1, the value for switching on.
    EXPECT_EQ(traces(), std::vector<std::string>{"i:1"});
}

TEST_F(Behaviours, SensorsPlayASelectionBeep) {
    // The beep files are missing: the message names the list drawn from.
    optionsSetFlag(kOptSoundEnable);
    ShipRecord* ship = makeShip();
    ShipResource* sensors = addResource(ship, "Sensors");
    shipTurnOnResource(sensors);
    EXPECT_EQ(useSensors(sensors), 0);
    // The test matches the start of the name, since the beep is drawn from a list and the rest of
    // the name may differ from run to run.
    EXPECT_TRUE(logHas("Couldn't load sound beepre")) << debugLog();
    EXPECT_FALSE(logHas("Couldn't load sound beepc"));
}

// No target and a target of type 2 are both refused before the hook is asked, so the trace stays
// empty until a ship is the target. The hook then gets that ship's script handle, written as a
// signed number, hence the cast.
TEST_F(Behaviours, TractorNeedsAShipTarget) {
    ShipRecord* ship = makeShip();
    ShipRecord* other = makeShip("Other");
    ShipResource* tractor = addResource(ship, "Tractor Beam");
    tractor->useHook = handler(hooks, "yes");
    shipTurnOnResource(tractor);
    EXPECT_EQ(useTractor(tractor), 1);  // no target
    SpaceObject* rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
    setTarget(ship, rock, 2);
    EXPECT_EQ(useTractor(tractor), 1);
    EXPECT_TRUE(traces().empty());
    setTarget(ship, other, 1);
    EXPECT_EQ(useTractor(tractor), 0);
    EXPECT_EQ(traces(), std::vector<std::string>{"i:" + std::to_string(static_cast<i32>(
                                                            interpretGetShipHandle(other)))});
    // Refused while the player's ship is cloaked.
    shipSetPlayerPointer(ship);
    ship->cloak = addResource(ship, "Cloak");
    ship->flags |= kShipCloaked;
    EXPECT_EQ(useTractor(tractor), 1);
}

// The use does not launch anything itself as far as the test looks: success is kShipLaunchProbe
// being set on the ship. With a target the ordinary readiness test applies, and an off probe then
// fails.
TEST_F(Behaviours, ProbeLaunchesWithoutATargetAtOnce) {
    ShipRecord* ship = makeShip();
    ShipResource* probe = addResource(ship, "Probe");
    EXPECT_EQ(useProbe(probe), 0);  // off, but no readiness test without a target
    EXPECT_TRUE(ship->flags & kShipLaunchProbe);
    // Cleared by hand so that the next checks see a flag set by their own use.
    ship->flags &= ~kShipLaunchProbe;
    setTarget(ship, makeShip("Other"), 1);
    EXPECT_EQ(useProbe(probe), 1);  // the off probe fails its use
    EXPECT_FALSE(ship->flags & kShipLaunchProbe);
    shipTurnOnResource(probe);
    EXPECT_EQ(useProbe(probe), 0);
    EXPECT_TRUE(ship->flags & kShipLaunchProbe);
}

// Both range limits are inclusive: 2000 for a ship, and four times the radius for a space object,
// so a radius of 100 reaches 400 and fails at 401. A failure gives the same code to the crew
// report and to the failure handler.
TEST_F(Behaviours, TransporterReachesItsTarget) {
    enum Kind { None, Ship, Object };
    struct Case {
        const char* name;
        Kind kind;
        float distance;
        bool targetShieldsUp;
        int result;
        int failure;  // the code given to the failure handler, 0 none
    };
    const Case cases[] = {
        {"no target", None, 0.0f, false, 1, kMsgTransportNoTarget},
        {"ship at exactly 2000", Ship, 2000.0f, false, 0, 0},
        {"ship beyond 2000", Ship, 2000.5f, false, 1, kMsgTransportOutOfRange},
        {"ship with its shields up", Ship, 10.0f, true, 1, kMsgTransportShieldsUp},
        {"object within 4 radii", Object, 400.0f, false, 0, 0},
        {"object beyond 4 radii", Object, 401.0f, false, 1, kMsgTransportOutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* ship = makeShip();
        // The ship sits at x = 0, so the x of the target is the distance between them.
        ship->object = objectAt(0.0f);
        ShipResource* transporter = watched(ship, "Transporter");
        transporter->useHook = handler(hooks, "yes");
        ship->shields = addResource(ship, "Shields");
        shipTurnOnResource(transporter);
        // The ship's own shields are up in every case and do not stop the transport; those of the
        // target do.
        shipTurnOnResource(ship->shields);
        speaks(ship, "Transporter",
               {kMsgTransportShieldsUp, kMsgTransportNoTarget, kMsgTransportOutOfRange});
        u32 handle = 0;
        if (c.kind == Ship) {
            ShipRecord* other = makeShip("Other");
            other->object = objectAt(c.distance);
            if (c.targetShieldsUp) {
                other->shields = addResource(other, "Shields");
                shipTurnOnResource(other->shields);
            }
            setTarget(ship, other, 1);
            handle = interpretGetShipHandle(other);
        } else if (c.kind == Object) {
            SpaceObject* moon = objmgrAddExternal(objectAt(c.distance, 100.0f), kObjMoon);
            setTarget(ship, moon, 2);
            handle = interpretGetObjectHandle(moon);
        }
        // Switching on the resources above may have reported or traced, so both lists are emptied
        // before the use.
        crewReportFlush();
        traces().clear();
        EXPECT_EQ(useTrans(transporter), c.result);
        if (c.failure) {
            EXPECT_EQ(reportIds(), std::vector<int>{c.failure});
            // The lists must match exactly, which also shows that the allowing use hook was not
            // asked: it would have added a third trace.
            EXPECT_EQ(traces(), (std::vector<std::string>{"h:Transporter",
                                                          "i:" + std::to_string(c.failure)}));
        } else {
            EXPECT_EQ(traces(),
                      std::vector<std::string>{"i:" + std::to_string(static_cast<i32>(handle))});
        }
        EXPECT_TRUE(ship->shields->flags & kResOn);  // lowered and raised again
    }
}

// Covers the two ways through shipUseTransporter. A transporter that is off is switched on, used
// when its activation ends and switched off again; one that is already on is used at once and left
// on.
TEST_F(Behaviours, TransporterKeySwitchesItOnForOneUse) {
    ShipRecord* ship = makeShip();
    ship->object = objectAt(0.0f);
    ShipRecord* other = makeShip("Other");
    other->object = objectAt(100.0f);
    setTarget(ship, other, 1);
    shipUseTransporter(ship);  // no Transporter: nothing
    ShipResource* transporter = addResource(ship, "Transporter");
    transporter->use = useTrans;
    transporter->useHook = handler(hooks, "yes");
    transporter->activateDelay = 1000;
    shipUseTransporter(ship);
    // The use waits for the 1000 ms activation, so the hook has not been asked yet.
    EXPECT_TRUE(traces().empty());
    runUntil(now() + 1000);
    EXPECT_EQ(traces().size(), 1u);
    EXPECT_FALSE(transporter->flags & kResOn);  // off again
    shipTurnOnResource(transporter);
    runUntil(now() + 1000);
    // The clock is not run after this call, so the second trace proves that the use was immediate.
    shipUseTransporter(ship);
    EXPECT_EQ(traces().size(), 2u);
    EXPECT_TRUE(transporter->flags & kResOn);
}

// A ship held by a tractor beam or disabled is refused before the hook is asked. The two obstacles
// are set one at a time and removed again, so that each has to cause its own refusal.
TEST_F(Behaviours, WarpIsRefusedWhileHeldOrDisabled) {
    ShipRecord* ship = makeShip();
    ShipResource* warp = addResource(ship, "Warp");
    warp->useHook = handler(hooks, "yes");
    shipTurnOnResource(warp);
    ShipRecord* holder = makeShip("Holder");
    ship->tractoredBy = holder;
    EXPECT_EQ(useWarp(warp), 1);
    ship->tractoredBy = nullptr;
    ship->flags |= kShipDisabled;
    EXPECT_EQ(useWarp(warp), 1);
    ship->flags &= ~kShipDisabled;
    EXPECT_TRUE(traces().empty());
    EXPECT_EQ(useWarp(warp), 0);  // no destination: 0 for the hook
    int destination = 0;
    // The hook is told whether there is a destination, as 0 or 1, and not which one; the address
    // of a local is enough for that. It is taken back below, before the local goes out of scope.
    ship->warpDestination = &destination;
    EXPECT_EQ(useWarp(warp), 0);
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:0", "i:1"}));
    ship->warpDestination = nullptr;
    // Outside a network game a ship warps with the ship it holds.
    ShipRecord* held = makeShip("Held");
    // The tractor link has two ends, tractorTarget on the holder and tractoredBy on the held ship.
    // Both are set here and both must survive the warp.
    ship->tractorTarget = held;
    held->tractoredBy = ship;
    EXPECT_EQ(useWarp(warp), 0);
    EXPECT_EQ(ship->tractorTarget, held);
    EXPECT_EQ(held->tractoredBy, ship);
}

// An allowing hook receives the handle of the ship in the list. A refusing one makes the use fail
// and clears the pointer of that entry, while the entry itself stays in the array.
TEST_F(Behaviours, CommHailsTheSelectedShipAndForgetsItWhenRefused) {
    ShipRecord* ship = makeShip();
    ShipRecord* other = makeShip("Other");
    ShipResource* comm = addResource(ship, "Comm");
    shipTurnOnResource(comm);
    CommEntry entries[1] = {{kCommShip, other}};
    CommList list{entries, 1, 0, 0};
    comm->kindData = &list;
    comm->useHook = handler(hooks, "yes");
    EXPECT_EQ(useComm(comm), 0);
    EXPECT_EQ(traces(), std::vector<std::string>{"i:" + std::to_string(static_cast<i32>(
                                                            interpretGetShipHandle(other)))});
    comm->useHook = handler(hooks, "no");
    EXPECT_EQ(useComm(comm), 1);
    EXPECT_EQ(entries[0].pointer, nullptr);
    // The list and its entries are locals of this test, so the resource must let go of them before
    // the fixture takes the ship down.
    comm->kindData = nullptr;
}

TEST_F(Behaviours, CloakUseFailureBringsWeaponsAndShieldsBack) {
    ShipRecord* ship = makeShip();
    ship->primaryWeapon = addResource(ship, "Zeltors");
    ship->shields = addResource(ship, "Shields");
    // Neither ship->cloak nor an act is set, so switching this cloak on does not touch the others.
    // It is useCloak that turns the weapon and the shields off, and they stay off when the use
    // succeeds.
    ShipResource* cloak = addResource(ship, "Cloak");
    shipTurnOnResource(ship->primaryWeapon);
    shipTurnOnResource(ship->shields);
    EXPECT_EQ(useCloak(cloak), 1);  // the cloak is off
    EXPECT_TRUE(ship->primaryWeapon->flags & kResOn);
    EXPECT_TRUE(ship->shields->flags & kResOn);
    shipTurnOnResource(cloak);
    EXPECT_EQ(useCloak(cloak), 0);
    EXPECT_FALSE(ship->primaryWeapon->flags & kResOn);
    EXPECT_FALSE(ship->shields->flags & kResOn);
}

TEST_F(Behaviours, LifeSupportLostStartsTheCountdownAndItsRepairEndsIt) {
    ShipRecord* ship = makeShip();
    ShipResource* life = addResource(ship, "Life Support");
    ship->lifeSupport = life;
    life->repair = repairLife;
    speaks(ship, "Life Support", {kLifeSupportFirstStage, kMsgOnline});
    shipTurnOnResource(life);
    // The damage of 100 is the whole strength of the resource, as the shields test shows with 50
    // giving a health of 0.5. Life Support goes off, and the countdown is held as an event in
    // lifeSupportEvent.
    damResLife(life, 100, 0);
    EXPECT_FALSE(life->flags & kResOn);
    EXPECT_NE(ship->lifeSupportEvent, kNoEvent);
    EXPECT_EQ(reportIds(), std::vector<int>{kLifeSupportFirstStage});
    // The last step of the repair switches it back on.
    life->health = 0.99f;
    // With 0.01 left to repair and a short repair time, the 20 ms are enough for the next step to
    // finish. A result of 1 means the repair is complete, and at that point the event has to be
    // gone, or the countdown would run on with Life Support working.
    life->repairTime = 10.0f;
    runUntil(now() + 20);
    EXPECT_EQ(repairLife(life), 1);
    EXPECT_TRUE(life->flags & kResOn);
    EXPECT_EQ(ship->lifeSupportEvent, kNoEvent);
    EXPECT_TRUE(logHas("repair: Life support event deleted\n"));
}

// Damage to a section and damage to the whole take different ways. The whole loses health like any
// resource, 50 of 100 leaving 0.5. A section brought to 0 puts its parent in the repair queue, and
// because it is a death condition the ship starts dying.
TEST_F(Behaviours, ShieldSectionDamageQueuesTheShieldsAndKillsOnce) {
    ShipRecord* ship = makeShip();
    ShipResource* shields = addResource(ship, "Shields");
    shields->repair = repairShields;
    ShipResource* fore = addResource(ship, "ShieldFore", 100, 200, shields);
    fore->flags |= kResDeathCondition;
    damResShields(shields, 50, 0);  // the whole resource: the default damage
    EXPECT_FLOAT_EQ(shields->health, 0.5f);
    damResShields(fore, 100, 0);
    EXPECT_EQ(fore->health, 0.0f);
    EXPECT_TRUE(shields->flags & kResRepairQueued);
    EXPECT_TRUE(ship->flags & kShipDying);
    // The fore section is still at 0 from the call before, so the mark is reached without further
    // damage.
    damResShieldsEntry(fore, 0, 1);  // no damage; the mark at 0 disables
    EXPECT_TRUE(ship->flags & kShipDisabled);
}

// repairShields returns 1 once the sections and the whole resource are both at full health. The
// aft section is whole from the start, and the fore one has a tenth of the parent's repair time,
// so the parent decides how many steps are needed.
TEST_F(Behaviours, ShieldsRepairWhenEverySectionAndTheWholeAreWhole) {
    ShipRecord* ship = makeShip();
    ShipResource* shields = addResource(ship, "Shields");
    ShipResource* fore = addResource(ship, "ShieldFore", 100, 200, shields);
    ShipResource* aft = addResource(ship, "ShieldAft", 100, 200, shields);
    fore->health = 0.99f;
    fore->repairTime = 100.0f;
    shields->health = 0.99f;
    shields->repairTime = 1000.0f;  // 0.004 per step
    std::vector<int> results;
    for (int step = 0; step < 3; ++step) {
        runUntil(now() + 1000);
        results.push_back(repairShields(shields));
    }
    // The whole goes from 0.99 to 0.994 and 0.998, and the third step would pass 1.0 and stops
    // there, hence two 0s and a 1.
    EXPECT_EQ(results, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(fore->health, 1.0f);
    EXPECT_EQ(aft->health, 1.0f);
    EXPECT_EQ(shields->health, 1.0f);
    // With a repair rate of 0 the result is 0 even though nothing is left to repair, so 0 does not
    // always mean that damage remains.
    ship->repairRate = 0.0f;
    EXPECT_EQ(repairShields(shields), 0);
}

}  // namespace
}  // namespace shiptest
