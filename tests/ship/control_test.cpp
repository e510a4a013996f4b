// Ship control operations: location, Impulse power and speed, the warp
// factor, fire, marks, handlers, the ship's messages, shield blocking and
// repair to a percentage.
#include <gtest/gtest.h>

#include "shell/strmgr.h"
#include "ship/control/control.h"
#include "ship/core/crewmsg.h"
#include "ship/core/repair.h"
#include "ship/effects/warp.h"
#include "ship_fixture.h"
#include "space/world/galaxy.h"
#include "upper_fake.h"

namespace shiptest {
namespace {

using Control = ShipTest;

// The quadrant passed in is dropped and zeros are stored, while sector and system are taken over.
// Setting the location of the player's ship also moves the "External Camera" ship and the location
// that spaceGetLocation reports, so the camera and the player pointer must be in place before the
// call.
TEST_F(Control, TheQuadrantIsAlwaysZero) {
    ShipRecord* ship = makeShip();
    ShipRecord* camera = makeShip("External Camera");
    shipSetPlayerPointer(ship);
    const i32 quadrant[3] = {3, 4, 5};
    // 17 is 10001 in binary; its low four bits leave 1.
    const i32 sector[3] = {1, 2, 17};
    const i32 system[3] = {6, 7, 8};
    shipSetLocation(ship, quadrant, sector, system);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ship->location.quadrant[i], 0);
    EXPECT_EQ(ship->location.sector[2], 1);  // kept to 4 bits
    EXPECT_EQ(ship->location.system[1], 7);
    EXPECT_EQ(camera->location.system[2], 8);
    i32 q[3], s[3], y[3];
    spaceGetLocation(q, s, y);
    EXPECT_EQ(y[0], 6);
}

TEST_F(Control, ImpulsePowerGivesTheTopSpeed) {
    ShipRecord* ship = makeShip();
    EXPECT_EQ(shipGetMaxSpeed(ship), 120.0f);  // no Impulse: the maximum
    ship->impulse = addResource(ship, "Impulse", 100, 1000);
    // A missing Impulse resource gives the full maximum, but one that is present and switched off
    // gives 0.
    EXPECT_EQ(shipGetMaxSpeed(ship), 0.0f);  // off
    shipTurnOnResource(ship->impulse);
    EXPECT_EQ(shipGetResourcePower(ship, ship->impulse), 1000);
    // The 1000 units supplied are worth half of the maximum of 120.
    EXPECT_FLOAT_EQ(shipGetMaxSpeed(ship), 60.0f);
    // Asking for more than the maximum sets the level for the maximum,
    // within the power available.
    EXPECT_FLOAT_EQ(shipSetImpulseSpeed(ship, 500.0f), 60.0f);
    EXPECT_EQ(ship->impulse->level, 1000);
    EXPECT_EQ(resourcePowerSupplied(ship->impulse), 1000);
    // 30 is half of the 60 that full power gives, so the level becomes half of 1000.
    EXPECT_FLOAT_EQ(shipSetImpulseSpeed(ship, 30.0f), 30.0f);
    EXPECT_EQ(ship->impulse->level, 500);
    // A top speed of 0 asks for no power at all (not the 0/0 of its share).
    ship->maxVelocity = 0.0f;
    EXPECT_EQ(shipSetImpulseSpeed(ship, 0.0f), 0.0f);
    EXPECT_EQ(ship->impulse->level, 0);
    // The current level has to follow at once, with no update in between.
    EXPECT_EQ(ship->impulse->currentLevel, 0);
}

TEST_F(Control, WarpFactorsAreReadWithinTheirLimits) {
    ShipRecord* ship = makeShip();
    // Without a Warp resource the factor is 0, unlike Impulse, where a missing resource means the
    // maximum.
    EXPECT_EQ(shipGetWarpFactor(ship), 0.0f);
    // The maximum warp factor comes from the power the Warp resource can
    // have: 9.9 (the most there is) from 8000 units, 6 from 5000.
    addGenerator(ship, 20000);
    // The generator's 20000 units exceed what either ship's Warp can take, so the resource's own
    // power sets the limit.
    ship->warp = addResource(ship, "Warp", 100, 8000);
    ship->warp->warpFactor = 9.95f;
    EXPECT_FLOAT_EQ(shipGetWarpFactor(ship), 9.9f);
    EXPECT_FLOAT_EQ(ship->warp->warpFactor, 9.95f) << "above the maximum: kept";
    ship->warp->warpFactor = 7.5f;
    EXPECT_FLOAT_EQ(shipGetWarpFactor(ship), 7.5f);
    ShipRecord* slower = makeShip("Slower");
    addGenerator(slower, 20000);
    slower->warp = addResource(slower, "Warp", 100, 5000);
    slower->warp->warpFactor = 8.0f;
    // Only the returned value is cut to 6; the stored factor of 8 stays as it was set.
    EXPECT_FLOAT_EQ(shipGetWarpFactor(slower), 6.0f);
    EXPECT_FLOAT_EQ(slower->warp->warpFactor, 8.0f);
}

TEST_F(Control, PlayerFireNeedsTheWeapon) {
    ShipRecord* ship = makeShip();
    // Without a primary weapon the call stops before the upper layers, whose fake records each
    // fire call that reaches it.
    shipPlayerFire(ship, kFirePrimary);
    EXPECT_TRUE(upperLayers().fireCalls.empty());
    ship->primaryWeapon = addResource(ship, "Zeltors");
    shipPlayerFire(ship, kFirePrimary | kFireForward);
    // The ship now has a primary weapon but no secondary one. The count stays at 1, so the check
    // goes by the kind of weapon asked for.
    shipPlayerFire(ship, kFireSecondary);
    ASSERT_EQ(upperLayers().fireCalls.size(), 1u);
    EXPECT_EQ(upperLayers().fireCalls[0].mode, kFirePrimary | kFireForward);
}

TEST_F(Control, MarksAndColours) {
    ShipRecord* ship = makeShip();
    shipHide(ship, 1);
    shipMarkUnscannable(ship, 1);
    shipSetFriendly(ship, 1);
    // The mask keeps other flags of a new ship out of the comparison.
    EXPECT_EQ(ship->flags & (kShipHidden | kShipUnscannable | kShipFriendly),
              kShipHidden | kShipUnscannable | kShipFriendly);
    shipHide(ship, 0);
    shipSetFriendly(ship, 0);
    EXPECT_EQ(ship->flags & (kShipHidden | kShipFriendly), 0u);
    // Photon colours land in secondaryColor and Zeltor colours in primaryColor.
    shipSetPhotonColor(ship, 17);
    shipSetZeltorColor(ship, 42);
    EXPECT_EQ(ship->secondaryColor, 17);
    EXPECT_EQ(ship->primaryColor, 42);
}

TEST_F(Control, HandlersReachSubResources) {
    ShipRecord* ship = makeShip();
    ShipResource* shields = addResource(ship, "Shields");
    ShipResource* fore = addResource(ship, "Fore", 10, 10, shields);
    // The address of a local variable serves as a recognisable non-null program. It is only stored
    // and compared here and must never be run or read as a program.
    auto* program = reinterpret_cast<ScriptProgram*>(&ship);
    // The name matches whatever its case, and the hook set on "Shields" is passed on to its
    // sub-resource "Fore".
    EXPECT_EQ(shipSetResourceUseHandler(ship, "shields", program, 4), 1);
    EXPECT_EQ(fore->useHook.procedure, 4);
    EXPECT_EQ(fore->useHook.program, program);
    // Procedure 0 means no handler: the program pointer is left null even though one was passed.
    EXPECT_EQ(shipSetResourceActivateHandler(ship, "Shields", program, 0), 1);
    EXPECT_EQ(shields->actHook.program, nullptr);
    EXPECT_EQ(shipSetResourceUseHandler(ship, "Cloak", program, 4), 0);
    shipSetFailureHandler(ship, program, 3);
    EXPECT_EQ(ship->failureHandler.procedure, 3);
    // A null program clears the handler as well, and the procedure number 3 is not kept.
    shipSetFailureHandler(ship, nullptr, 3);
    EXPECT_EQ(ship->failureHandler.procedure, 0);
}

TEST_F(Control, TheShipsMessagesAreReplaced) {
    ShipRecord* ship = makeShip();
    shipSetDeathMessage(ship, "Crew", "We are lost", "dead");
    shipSetDeathMessage(ship, "Crew", "Abandon ship", "dead2");
    // One call sets two messages: the first three texts belong to the first, the last three to
    // planetTooCloseMessage.
    shipSetPlanetMessages(ship, "Helm", "Close", "v1", "Helm", "Too close", "v2");
    EXPECT_STREQ(strmgrGetString(ship->deathMessage->text), "Abandon ship");
    // A message given as text has no database entry, which -1 marks.
    EXPECT_EQ(ship->deathMessage->databaseIndex, -1);
    EXPECT_STREQ(strmgrGetString(ship->planetTooCloseMessage->text), "Too close");
    EXPECT_EQ(ship->disabledMessage, nullptr);
}

TEST_F(Control, FogBlocksAndReturnsShields) {
    ShipRecord* a = makeShip("A");
    ShipRecord* b = makeShip("B");
    a->shields = addResource(a, "Shields");
    b->shields = addResource(b, "Shields");
    ShipRecord* c = makeShip("C");
    c->shields = addResource(c, "Shields");
    // The shields of B stay off, so the fog meets both states.
    shipTurnOnResource(a->shields);
    shipTurnOnResource(c->shields);
    shipBlockShieldsAll(1);
    EXPECT_EQ(shipShieldsBlocked(), 1);
    for (ShipRecord* s : {a, b, c}) {
        // B was off before the fog and is marked too, so lifting it switches on all three,
        // whatever their state was.
        EXPECT_FALSE(resourceIsOn(s->shields)) << s->name;
        EXPECT_TRUE(s->shields->flags & kResInterrupted) << s->name << ": marked to come back";
    }
    // Switched off by hand under the fog: still marked, so back with the rest.
    shipTurnOffResource(c->shields);
    shipBlockShieldsAll(0);
    EXPECT_EQ(shipShieldsBlocked(), 0);
    for (ShipRecord* s : {a, b, c}) {
        EXPECT_TRUE(resourceIsOn(s->shields)) << s->name << ": back after the fog";
        EXPECT_FALSE(s->shields->flags & kResInterrupted) << s->name;
    }
    // Lifting a fog that is not there switches nothing on.
    shipTurnOffResource(b->shields);
    // The block is already lifted, so this second call must leave the shields just switched off
    // alone.
    shipBlockShieldsAll(0);
    EXPECT_FALSE(resourceIsOn(b->shields));
}

TEST_F(Control, RepairToAPercentage) {
    ShipRecord* ship = makeShip();
    ShipResource* r = addResource(ship, "Hull");
    r->health = 0.3f;
    // 150 percent is cut to full health.
    shipRepairResourceTo(r, 150);
    EXPECT_EQ(r->health, 1.0f);
    // The health is set to the percentage, not only raised to it: a whole resource drops to 0.4.
    shipRepairResourceTo(r, 40);
    EXPECT_FLOAT_EQ(r->health, 0.4f);
    // Destroyed is final for this kind of repair: the health stays 0 and only the message appears.
    shipDestroyResource(r);
    shipRepairResourceTo(r, 100);
    EXPECT_EQ(r->health, 0.0f);
    EXPECT_TRUE(logHas("Hull is destroyed, can't repair\n"));
}

}  // namespace
}  // namespace shiptest
