// Cloaking and decloaking on the fake clock, and a ship's sounds: flat for
// the player's own ship, positioned for the others, kept in slots or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/object.h"
#include "media/sound.h"
#include "ship/control/cloak.h"
#include "ship/control/shipsound.h"
#include "ship/core/behaviour.h"
#include "ship_fixture.h"
#include "space/space.h"

namespace shiptest {
namespace {

// The sound calls from the `from`th on, one line each.
std::vector<std::string> soundCalls(size_t from = 0) {
    std::vector<std::string> names;
    const auto& calls = soundStandInCalls();
    for (size_t i = from; i < calls.size(); ++i) {
        const SoundStandInCall& call = calls[i];
        std::string line = call.function;
        if (!call.text.empty()) line += " " + call.text;
        for (i64 v : call.values) line += " " + std::to_string(v);
        names.push_back(line);
    }
    return names;
}

void countEnds(void* data, int /*reason*/) { ++*static_cast<int*>(data); }

class Cloak : public ShipTest {
protected:
    // A ship at (10, 20, 30) with weapons and shields on and a Cloak that
    // takes 1000 ms to activate (with power for `cloakLink`).
    ShipRecord* cloaker(i32 cloakLink = 200) {
        ShipRecord* ship = makeShip();
        ship->object = objectCreate();
        ship->object->position = Point3D{10.0f, 20.0f, 30.0f};
        parts.push_back(ship->object);
        ship->primaryWeapon = addResource(ship, "Zeltors");
        ship->secondaryWeapon = addResource(ship, "Photons");
        ship->shields = addResource(ship, "Shields");
        for (ShipResource* r : {ship->primaryWeapon, ship->secondaryWeapon, ship->shields})
            shipTurnOnResource(r);
        ship->cloak = addResource(ship, "Cloak", 100, cloakLink);
        ship->cloak->act = actCloak;
        ship->cloak->use = useCloak;
        ship->cloak->activateDelay = 1000;
        return ship;
    }
    static bool weaponsOn(const ShipRecord* ship) {
        return (ship->primaryWeapon->flags & kResOn) && (ship->secondaryWeapon->flags & kResOn) &&
               (ship->shields->flags & kResOn);
    }
};

TEST_F(Cloak, CloakingBeginsWhenTheCloakHasActivated) {
    ShipRecord* ship = cloaker();
    shipCloak(ship);
    EXPECT_EQ(ship->flags & (kShipCloaking | kShipVisible), kShipVisible);
    runUntil(now() + 999);
    EXPECT_FALSE(ship->flags & kShipCloaking);
    runUntil(now() + 1);
    EXPECT_EQ(ship->flags & (kShipCloaking | kShipVisible | kShipDecloaking), kShipCloaking);
    EXPECT_FALSE(weaponsOn(ship));
    ASSERT_NE(ship->cloakSound, nullptr);
    EXPECT_EQ(ship->cloakSound->group, kSoundGroupShip);
    EXPECT_EQ(soundCalls(), (std::vector<std::string>{"soundAllocate 5 2058", "soundSetGroup 4",
                                                      "soundLoad cloak.efx", "soundSetCallback 1"}));
    ASSERT_EQ(soundPlayAtCalls().size(), 1u);
    EXPECT_EQ(soundPlayAtCalls()[0].sound, ship->cloakSound);
    EXPECT_EQ(soundPlayAtCalls()[0].position.y, 20.0f);

    shipCloakComplete(ship);
    EXPECT_EQ(ship->flags & (kShipCloaking | kShipCloaked | kShipVisible), kShipCloaked);
    EXPECT_TRUE(ship->object->flags & kObjectCloaked);
    EXPECT_EQ(objectGetOpacity(ship->object), 0.0f);
    EXPECT_EQ(ship->cloakSound, nullptr);
    shipCloak(ship);  // already cloaked: nothing
    EXPECT_EQ(ship->flags & (kShipCloaking | kShipCloaked), kShipCloaked);

    shipDecloak(ship);
    EXPECT_EQ(ship->flags & (kShipCloaked | kShipDecloaking), kShipDecloaking);
    EXPECT_FALSE(ship->object->flags & kObjectCloaked);
    EXPECT_FALSE(ship->cloak->flags & kResOn);
    EXPECT_TRUE(weaponsOn(ship));
    EXPECT_EQ(soundCalls().back(), "soundSetCallback 1");
    EXPECT_EQ(soundStandInCalls()[soundStandInCalls().size() - 2].text, "decloak.efx");
    shipDecloakComplete(ship);
    EXPECT_EQ(ship->flags & (kShipDecloaking | kShipVisible), kShipVisible);
    EXPECT_EQ(objectGetOpacity(ship->object), 1.0f);
    EXPECT_EQ(ship->cloakSound, nullptr);
}

TEST_F(Cloak, AShipWhoseCloakFailsToActivateStaysVisible) {
    ShipRecord* ship = cloaker(10);  // not enough power for the Cloak
    shipCloak(ship);
    runUntil(now() + 1000);
    EXPECT_FALSE(ship->cloak->flags & kResOn);
    EXPECT_EQ(ship->flags & (kShipCloaking | kShipVisible), kShipVisible);
    EXPECT_TRUE(weaponsOn(ship));
    EXPECT_EQ(ship->cloakSound, nullptr);
}

TEST_F(Cloak, ACloakThatIsOnCloaksAtOnce) {
    ShipRecord* ship = cloaker();
    shipTurnOnResource(ship->cloak);
    runUntil(now() + 1000);
    ASSERT_TRUE(ship->cloak->flags & kResOn);
    shipCloak(ship);
    EXPECT_TRUE(ship->flags & kShipCloaking);
}

TEST_F(Cloak, DecloakingAVisibleShipDoesNothing) {
    ShipRecord* ship = cloaker();
    shipTurnOnResource(ship->cloak);
    runUntil(now() + 1000);
    shipDecloak(ship);
    EXPECT_TRUE(ship->cloak->flags & kResOn);
    EXPECT_TRUE(soundCalls().empty());
    ShipRecord* plain = makeShip("Plain");
    plain->flags = kShipCloaked;
    shipDecloak(plain);  // no Cloak resource
    EXPECT_EQ(plain->flags, kShipCloaked);
}

using ShipSounds = ShipTest;

TEST_F(ShipSounds, OtherShipsArePositionedThePlayersOwnIsFlat) {
    ShipRecord* player = makeShip("Player");
    shipSetPlayerPointer(player);
    ShipRecord* other = makeShip("Other");
    other->object = objectCreate();
    other->object->position = Point3D{1.0f, 2.0f, 3.0f};
    parts.push_back(other->object);
    other->location.system[1] = 7;

    EXPECT_EQ(shipPlaySound(other, "boom", nullptr, 0, 8, 1, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(soundCalls(), (std::vector<std::string>{"soundAllocate 4 2058", "soundSetCallback 0",
                                                      "soundLoad boom.efx"}));
    ASSERT_EQ(soundPlayAtCalls().size(), 1u);
    EXPECT_EQ(soundPlayAtCalls()[0].position.z, 3.0f);
    EXPECT_EQ(soundPlayAtCalls()[0].location.system[1], 7);

    size_t mark = soundStandInCalls().size();
    SoundRecord* slot = nullptr;
    int data = 0;
    EXPECT_EQ(shipPlaySound(player, "hail", &slot, 6, 8, 1, countEnds, &data, nullptr), 1);
    EXPECT_EQ(soundCalls(mark), (std::vector<std::string>{"soundAllocate 6 8", "soundSetChannels 3",
                                                          "soundLoad hail.sfx", "soundSetCallback 1",
                                                          "soundVolume 0", "soundPlay"}));
    EXPECT_EQ(soundPlayAtCalls().size(), 1u);  // not positioned
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->group, 0);  // flat sounds keep no group

    // A second sound in the slot replaces the first (without 0x4: no end
    // callback).
    SoundRecord* first = slot;
    mark = soundStandInCalls().size();
    EXPECT_EQ(shipPlaySound(player, "hail", &slot, 2, 8, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(soundCalls(mark), (std::vector<std::string>{"soundDelete", "soundAllocate 2 8",
                                                          "soundLoad hail.sfx", "soundVolume 0",
                                                          "soundPlay"}));
    EXPECT_EQ(soundStandInCalls()[mark].sound, first);
    EXPECT_EQ(data, 1);  // the replaced sound ended
    EXPECT_NE(slot, nullptr);
}

TEST_F(ShipSounds, AMissingSoundIsLoggedAndLeavesTheSlotEmpty) {
    ShipRecord* player = makeShip("Player");
    shipSetPlayerPointer(player);
    ShipRecord* other = makeShip("Other");
    soundStandInFailLoad("gone.efx");
    soundStandInFailLoad("gone.sfx");
    SoundRecord* slot = nullptr;
    EXPECT_EQ(shipPlaySound(other, "gone", &slot, 5, 8, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(logHas("Couldn't find sound gone.efx\n"));
    EXPECT_EQ(shipPlaySound(player, "gone", nullptr, 0, 8, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(logHas("Couldn't find sound gone.sfx, error code 25\n"));
    EXPECT_EQ(soundCalls().back(), "soundDelete");  // never played: freed at once
    EXPECT_TRUE(soundPlayAtCalls().empty());
}

TEST_F(ShipSounds, AnEffectEmptiesItsSlotWhenItEnds) {
    const i32 where[3] = {0, 0, 0};
    const Point3D at{0.0f, 0.0f, 0.0f};
    SoundRecord* slot = nullptr;
    EXPECT_EQ(shipPlayEffectAt("tbmoff.efx", where, where, where, &at, &slot, 5, 8), 1);
    ASSERT_NE(slot, nullptr);
    soundDelete(slot);  // the layer frees a sound that has ended
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace shiptest
