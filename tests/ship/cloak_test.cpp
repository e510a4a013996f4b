// Cloaking and decloaking on the fake clock, and a ship's sounds: flat for
// the player's own ship, positioned for the others, kept in slots or not.
// The sounds play on the sound layer over the headless device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/object.h"
#include "engine3d/view.h"
#include "media/sound.h"
#include "shell/settings.h"
#include "ship/control/cloak.h"
#include "ship/control/shipsound.h"
#include "ship/core/behaviour.h"
#include "ship_fixture.h"

namespace shiptest {
namespace {

void countEnds(void* data, int /*reason*/) { ++*static_cast<int*>(data); }

// The sound layer started, with sound files of different lengths (so that
// a test tells which file a sound holds), and a listener for positioned
// sounds: the camera of the current view.
class WithSounds : public ShipTest {
protected:
    void SetUp() override {
        ShipTest::SetUp();
        ASSERT_EQ(soundInit(4, 160, 8000), 0);
        const char* files[] = {"cloak.efx", "decloak.efx", "boom.efx", "hail.sfx", "tbmoff.efx"};
        for (size_t i = 0; i < std::size(files); ++i)
            dir.write(files[i], std::string(100 * (i + 1), '\x40'));
        view = viewAlloc();
        viewSetCamera(view, objectCreate());
        viewSetCurrent(view);
    }
    void TearDown() override {
        objectFree(viewGetCamera(view));
        viewFree(view);
        ShipTest::TearDown();
    }
    // Puts a ship in the current star system (before space flight: all -1).
    static void inThisSystem(ShipRecord* ship) {
        for (int i = 0; i < 3; ++i)
            ship->location.quadrant[i] = ship->location.sector[i] = ship->location.system[i] = -1;
    }
    View3D* view = nullptr;
};

class Cloak : public WithSounds {
protected:
    // A ship at (10, 20, 30) with weapons and shields on and a Cloak that
    // takes 1000 ms to activate (with power for `cloakLink`).
    ShipRecord* cloaker(i32 cloakLink = 200) {
        ShipRecord* ship = makeShip();
        inThisSystem(ship);
        ship->object = objectCreate();
        ship->object->position = Point3D{10.0f, 20.0f, 30.0f};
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
    SoundRecord* sound = ship->cloakSound;
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->fileLength, 100u);  // "cloak.efx"
    EXPECT_EQ(sound->group, kSoundGroupShip);
    EXPECT_TRUE(sound->type & kSoundTypeAutoDelete);
    EXPECT_TRUE(sound->mode & kSoundMode3D);
    EXPECT_EQ(sound->position[1], 20.0f);  // placed at the ship
    EXPECT_EQ(sound->endCallback, &shipSoundEmptySlot);
    EXPECT_EQ(sound->endData, &ship->cloakSound);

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
    ASSERT_NE(ship->cloakSound, nullptr);
    EXPECT_EQ(ship->cloakSound->fileLength, 200u);  // "decloak.efx"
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
    EXPECT_EQ(ship->cloakSound, nullptr);
    ShipRecord* plain = makeShip("Plain");
    plain->flags = kShipCloaked;
    shipDecloak(plain);  // no Cloak resource
    EXPECT_EQ(plain->flags, kShipCloaked);
}

using ShipSounds = WithSounds;

TEST_F(ShipSounds, OtherShipsArePositionedThePlayersOwnIsFlat) {
    ShipRecord* player = makeShip("Player");
    shipSetPlayerPointer(player);
    ShipRecord* other = makeShip("Other");
    inThisSystem(other);
    other->object = objectCreate();
    other->object->position = Point3D{1.0f, 2.0f, 3.0f};

    int ends = 0;
    EXPECT_EQ(shipPlaySound(other, "boom", nullptr, 0, 8, 1, countEnds, &ends, nullptr), 1);
    SoundRecord* boom = soundFirst();
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(boom->fileLength, 300u);               // "boom.efx"
    EXPECT_TRUE(boom->type & kSoundTypeAutoDelete);  // nobody keeps it
    EXPECT_TRUE(boom->mode & kSoundMode3D);
    EXPECT_EQ(boom->group, 0);
    EXPECT_EQ(boom->position[2], 3.0f);
    EXPECT_EQ(boom->desc.format.channels, 1);  // stereo is for flat sounds only
    EXPECT_EQ(boom->endData, &ends);

    SoundRecord* slot = nullptr;
    optionsSetEfxVolume(1234);
    EXPECT_EQ(shipPlaySound(player, "hail", &slot, 6, 8, 1, countEnds, &ends, nullptr), 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->fileLength, 400u);  // "hail.sfx"
    EXPECT_FALSE(slot->mode & kSoundMode3D);
    EXPECT_EQ(slot->group, 0);  // flat sounds keep no group
    EXPECT_EQ(slot->desc.format.channels, 2);
    EXPECT_TRUE(slot->state & kSoundStatePlaying);
    EXPECT_EQ(slot->volume, 1234);  // the effects volume of the options
    EXPECT_EQ(slot->endData, &ends);

    // A second sound in the slot replaces the first (which ended and went:
    // the new record may take its memory); without 0x4 it gets no end
    // callback.
    EXPECT_EQ(shipPlaySound(player, "hail", &slot, 2, 8, 0, countEnds, &ends, nullptr), 1);
    EXPECT_EQ(ends, 1);  // the replaced sound ended
    int hails = 0;
    for (SoundRecord* s = soundFirst(); s; s = s->next) hails += s->fileLength == 400u;
    EXPECT_EQ(hails, 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->endCallback, nullptr);
}

TEST_F(ShipSounds, AMissingSoundIsLoggedAndLeavesTheSlotEmpty) {
    ShipRecord* player = makeShip("Player");
    shipSetPlayerPointer(player);
    ShipRecord* other = makeShip("Other");
    SoundRecord* slot = nullptr;
    EXPECT_EQ(shipPlaySound(other, "gone", &slot, 5, 8, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(logHas("Couldn't find sound gone.efx\n"));
    int ends = 0;
    EXPECT_EQ(shipPlaySound(player, "gone", nullptr, 0, 8, 0, countEnds, &ends, nullptr), 0);
    EXPECT_TRUE(logHas("Couldn't find sound gone.sfx, error code 25\n"));
    EXPECT_EQ(ends, 0);
}

TEST_F(ShipSounds, AnEffectEmptiesItsSlotWhenItEnds) {
    const i32 where[3] = {0, 0, 0};
    const Point3D at{0.0f, 0.0f, 0.0f};
    SoundRecord* slot = nullptr;
    EXPECT_EQ(shipPlayEffectAt("tbmoff.efx", where, where, where, &at, &slot, 5, 8), 1);
    ASSERT_NE(slot, nullptr);
    soundDelete(slot);  // as the layer does when the sound has ended
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace shiptest
