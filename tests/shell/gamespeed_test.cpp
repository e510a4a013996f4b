/*
 * Checks how the game speed changes ships' handling, weapons and shields, using plain in-memory
 * ships in place of real records. A test registers its ships first, because registration keeps the
 * base values by ship type; setGameSpeed then reaches the listed ships through the enumerator and
 * writes new values through the access interface, and the test reads them back from the fields.
 * Expected values follow (base - low) * speed + low, so speed 0 gives the low value and speed 1
 * the base.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/gamespeed.h"
#include "support/reset_all.h"

namespace {

// A ship record as the game speed sees it.
class FakeShip : public ShipSpeedAccess {
public:
    FakeShip(std::string name, std::string type) : name_(std::move(name)), type_(std::move(type)) {}

    std::string name() const override { return name_; }
    std::string typeName() const override { return type_; }
    float maxAngularAcceleration(int a) const override { return accel[a]; }
    void setMaxAngularAcceleration(int a, float v) override { accel[a] = v; }
    float maxAngularVelocity(int a) const override { return vel[a]; }
    void setMaxAngularVelocity(int a, float v) override { vel[a] = v; }
    int primaryMountCount() const override { return static_cast<int>(mounts.size()); }
    float primaryMountAngle(int m) const override { return mounts[static_cast<size_t>(m)]; }
    void setPrimaryMountAngle(int m, float v) override { mounts[static_cast<size_t>(m)] = v; }
    float tuningFactor() const override { return tuning; }
    void setTuningFactor(float v) override { tuning = v; }
    float secondaryVelocity() const override { return secondaryVel; }
    void setSecondaryVelocity(float v) override { secondaryVel = v; }
    // Only counts calls, so a test can tell a ship that was recomputed from one that was left
    // alone.
    void computeTorpedoLifetime() override { ++lifetimeRecomputed; }
    u16 primaryDamage() const override { return primary; }
    void setPrimaryDamage(u16 v) override { primary = v; }
    u16 secondaryDamage() const override { return secondary; }
    void setSecondaryDamage(u16 v) override { secondary = v; }
    bool hasShields() const override { return shields; }
    int shieldSubResourceCount() const override { return static_cast<int>(subRates.size()); }
    // A negative sub means the ship's own rate; 0 and up index subRates, which starts empty, so
    // shieldSubResourceCount() bounds what may be passed.
    float shieldRate(int sub) const override {
        return sub < 0 ? shieldRateValue : subRates[static_cast<size_t>(sub)];
    }
    void setShieldRate(int sub, float v) override {
        if (sub < 0)
            shieldRateValue = v;
        else
            subRates[static_cast<size_t>(sub)] = v;
    }

    // Halved, the first axis stays above its floor and the other two fall below theirs, so one
    // ship shows both cases.
    float accel[3] = {2.0f, 1.0f, 0.4f};
    float vel[3] = {1.0f, 0.4f, 0.2f};
    std::vector<float> mounts = {0.5f, 0.7f};
    float tuning = 1.0f;
    float secondaryVel = 5000.0f;
    int lifetimeRecomputed = 0;
    u16 primary = 10;
    u16 secondary = 25;
    bool shields = true;
    float shieldRateValue = 1.0f;
    std::vector<float> subRates;

private:
    std::string name_;
    std::string type_;
};

class GameSpeed : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // The list is read at each enumeration, so ships added after SetUp are visited too.
        setShipEnumerator([this](const ShipVisitor& visit) {
            for (FakeShip* s : ships) visit(*s);
        });
    }
    // Keeps a pointer, so the ship must outlive the test's last speed change. Registering can
    // already write to the ship when its type has a record.
    FakeShip& add(FakeShip& s) {
        ships.push_back(&s);
        registerShipSpeeds(s);
        return s;
    }
    std::vector<FakeShip*> ships;
};

TEST_F(GameSpeed, SpeedOneKeepsTheDefinition) {
    FakeShip a("one", "Skarnet");
    add(a);
    setGameSpeed(1.0f);
    EXPECT_FLOAT_EQ(a.accel[0], 2.0f);
    EXPECT_FLOAT_EQ(a.vel[2], 0.2f);
    EXPECT_FLOAT_EQ(a.mounts[1], 0.7f);
    EXPECT_FLOAT_EQ(a.secondaryVel, 5000.0f);
    EXPECT_FLOAT_EQ(a.tuning, 1.0f);
    EXPECT_EQ(a.primary, 10);
    EXPECT_EQ(a.secondary, 25);
    EXPECT_FLOAT_EQ(a.shieldRateValue, 1.0f);
}

TEST_F(GameSpeed, SpeedZeroSlowsBySkarnetsRows) {
    FakeShip a("one", "SKARNET");  // types compare without regard to case
    add(a);
    setGameSpeed(0.0f);
    EXPECT_FLOAT_EQ(getGameSpeed(), 0.0f);
    // Half the angular limits, but not below the floors.
    EXPECT_FLOAT_EQ(a.accel[0], 1.0f);
    // 1.0 * 0.5 = 0.5 is raised to the floor of 0.6; likewise 0.2 becomes 0.3 on the next axis.
    EXPECT_FLOAT_EQ(a.accel[1], 0.6f);
    EXPECT_FLOAT_EQ(a.accel[2], 0.3f);
    EXPECT_FLOAT_EQ(a.vel[0], 0.5f);
    EXPECT_FLOAT_EQ(a.vel[1], 0.27f);
    EXPECT_FLOAT_EQ(a.vel[2], 0.15f);
    // One and a half times the damages, truncated.
    EXPECT_EQ(a.primary, 15);
    EXPECT_EQ(a.secondary, 37);
    EXPECT_FLOAT_EQ(a.secondaryVel, 3000.0f);
    EXPECT_GE(a.lifetimeRecomputed, 1);
    EXPECT_FLOAT_EQ(a.tuning, 0.75f);
    EXPECT_FLOAT_EQ(a.shieldRateValue, 0.264f);
    // No row in the mount-angle table: the mounts stay.
    EXPECT_FLOAT_EQ(a.mounts[0], 0.5f);
    EXPECT_FLOAT_EQ(a.mounts[1], 0.7f);
}

TEST_F(GameSpeed, BlendsBetweenTheTwoSets) {
    FakeShip a("one", "Tzenkar");
    a.subRates = {2.0f, 3.0f};
    FakeShip b("two", "Freighter");
    b.secondaryVel = 2500.0f;
    b.shields = false;
    b.shieldRateValue = 9.0f;
    add(a);
    add(b);
    setGameSpeed(0.5f);
    // Mount angles of a listed type move toward its row, all from the first
    // mount's base angle.
    const float mount = (0.5f - 1.2217305f) * 0.5f + 1.2217305f;
    // About 0.861 for both mounts; the second one's own 0.7 plays no part.
    EXPECT_FLOAT_EQ(a.mounts[0], mount);
    EXPECT_FLOAT_EQ(a.mounts[1], mount);
    // Defaults: 0.2 for the limits and tuning, 0.6 velocity, 1.5625 damage.
    EXPECT_FLOAT_EQ(b.accel[0], (2.0f - 0.6f) * 0.5f + 0.6f);
    EXPECT_FLOAT_EQ(b.tuning, (1.0f - 0.2f) * 0.5f + 0.2f);
    EXPECT_FLOAT_EQ(b.secondaryVel, 2250.0f);  // the floor of 2000 is the low value
    EXPECT_EQ(b.primary, 12);                  // a = 15; (10 - 15) * 0.5 + 15 = 12.5
    EXPECT_EQ(b.secondary, 32);                // a = 39; (25 - 39) * 0.5 + 39 = 32
    // Every shield sub-resource takes the blend of the first one's base rate.
    EXPECT_FLOAT_EQ(a.subRates[0], (2.0f - 0.528f) * 0.5f + 0.528f);
    // 1.264 here as well, although this sub-resource started at 3.0.
    EXPECT_FLOAT_EQ(a.subRates[1], a.subRates[0]);
    EXPECT_FLOAT_EQ(b.shieldRateValue, 9.0f);  // no shields: untouched
}

TEST_F(GameSpeed, OneRecordPerTypeFromItsFirstShip) {
    FakeShip a("one", "KVS Orvessa");
    FakeShip b("two", "kvs orvessa");
    // Differs from the first ship, so a record taken from this one would show.
    b.accel[0] = 4.0f;
    b.primary = 100;
    add(a);
    add(b);
    EXPECT_EQ(gameSpeedRegistryCount(), 1);
    // Registered at speed 1: the second ship takes the first one's values.
    EXPECT_FLOAT_EQ(b.accel[0], 2.0f);
    EXPECT_EQ(b.primary, 10);
    setGameSpeed(0.0f);
    // 0.66 comes from the first ship's 2.0; this ship's own 4.0 would give 1.32.
    EXPECT_FLOAT_EQ(b.accel[0], 2.0f * 0.33f);
    EXPECT_FLOAT_EQ(b.mounts[0], 2.3561945f);
    EXPECT_FLOAT_EQ(b.tuning, 0.5f);
}

TEST_F(GameSpeed, TheExternalCameraAndUnknownTypesAreLeftAlone) {
    FakeShip cam("external camera", "Skarnet");
    FakeShip odd("odd", "Unregistered");
    // Listed directly instead of through add(), so both are visited without being registered.
    ships = {&cam, &odd};
    // Registration skips the camera's type, whatever the ship's name.
    FakeShip camType("nullobj", "external camera");
    registerShipSpeeds(camType);
    EXPECT_EQ(gameSpeedRegistryCount(), 0);
    FakeShip a("one", "Skarnet");
    add(a);
    setGameSpeed(0.0f);
    // Its type has a record by now, so it is the ship's name that keeps it out of the
    // enumeration's changes.
    EXPECT_FLOAT_EQ(cam.accel[0], 2.0f);
    EXPECT_EQ(cam.lifetimeRecomputed, 0);
    EXPECT_FLOAT_EQ(odd.accel[0], 2.0f);
    EXPECT_FLOAT_EQ(a.accel[0], 1.0f);
    // Applied by hand, the camera's type is known and it changes.
    applyGameSpeedToShip(cam, 0.0f);
    EXPECT_FLOAT_EQ(cam.accel[0], 1.0f);
}

TEST_F(GameSpeed, DamageStaysWithinItsField) {
    FakeShip a("one", "Freighter");
    a.primary = 60000;
    add(a);
    setGameSpeed(0.0f);
    // 60000 * 1.5625 = 93750 does not fit in 16 bits and stops at the maximum instead of wrapping.
    EXPECT_EQ(a.primary, 65535);
    // Speeds beyond 1 extrapolate; the damage stops at 0.
    setGameSpeed(5.0f);
    // The blend starts from the unclamped low value: (60000 - 93750) * 5 + 93750 is negative.
    // Starting from 65535 it would end at 37860, not 0.
    EXPECT_EQ(a.primary, 0);
    EXPECT_EQ(a.secondary, 0);
}

TEST_F(GameSpeed, TableLookup) {
    // The last argument is the answer for a type without a row. Case is ignored, but the whole
    // name must match: "Skei" alone misses the "skei lc" row.
    EXPECT_FLOAT_EQ(shipSpeedTableLookup("skei lc", kAngularLimitTable, 0.2f), 0.5f);
    EXPECT_FLOAT_EQ(shipSpeedTableLookup("Skei", kAngularLimitTable, 0.2f), 0.2f);
    EXPECT_FLOAT_EQ(shipSpeedTableLookup("", kShieldRateTable, 0.264f), 1.0f);
    EXPECT_FLOAT_EQ(shipSpeedTableLookup("Vashari R9-A", kMountAngleTable, -1.0f), 1.7453293f);
}

}  // namespace
