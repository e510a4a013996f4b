/*
 * Scales ship values by one speed factor. The first ship of a type leaves its values in a
 * registry, and each later change is computed from that record, not from what the ship holds now,
 * so repeated changes never add up. Setting the speed stores it and then walks the ships through
 * the installed enumerator; registering a ship applies the stored speed to it at once. A type must
 * therefore be registered before a speed change can reach its ships.
 */
#include "shell/gamespeed.h"

#include <cmath>
#include <optional>
#include <vector>

#include "host/files.h"

namespace {

constexpr const char* kExternalCamera = "external camera";
constexpr float kDefaultMountAngle = 0.5235988f;

// Absolute angles in radians at speed 0 (135, 100 and 70 degrees), not factors like the values in
// the other tables.
const ShipSpeedRow kMountAngleRows[] = {
    {"KVS Vestrane (Real)", 2.3561945f},
    {"KVS Vestrane", 2.3561945f},
    {"KVS Truvante", 2.3561945f},
    {"KVS Orvessa", 2.3561945f},
    {"Vashari R9", 1.7453293f},
    {"Vashari R9-A", 1.7453293f},
    {"Tzenkar", 1.2217305f},
    {"Tzenkar Heavy Cruiser", 1.2217305f},
};
// One factor per type serves both angular acceleration and angular velocity; only their floors
// differ.
const ShipSpeedRow kAngularLimitRows[] = {
    {"Skarnet", 0.5f}, {"Skei LC", 0.5f}, {"KVS Drevanne", 0.45f}, {"KVS Orvessa", 0.33f}};
const ShipSpeedRow kTuningFactorRows[] = {
    {"Skarnet", 0.75f}, {"KVS Drevanne", 0.66f}, {"KVS Orvessa", 0.5f}};
const ShipSpeedRow kEmptyNameRows[] = {{"", 1.0f}};
const ShipSpeedRow kDamageRows[] = {{"Skarnet", 1.5f}};

constexpr float kAngularLimitDefault = 0.2f;
constexpr float kTuningFactorDefault = 0.2f;
constexpr float kSecondaryVelocityDefault = 0.6f;
// Above 1, so damage grows as the speed falls, while the other default factors shrink their
// values.
constexpr float kDamageDefault = 1.5625f;
constexpr float kShieldRateDefault = 0.264f;

// One floor per axis, indexed like the axes of ShipSpeedAccess.
constexpr float kAccelerationFloors[3] = {0.6f, 0.6f, 0.3f};
constexpr float kVelocityFloors[3] = {0.27f, 0.27f, 0.15f};
constexpr float kSecondaryVelocityFloor = 2000.0f;

// N is deduced from the array, so the count follows when a row is added or removed.
template <size_t N>
constexpr ShipSpeedTable table(const ShipSpeedRow (&rows)[N]) {
    return {rows, static_cast<int>(N)};
}

// The base values of one ship type: those of the first ship registered.
struct SpeedRecord {
    std::string typeName;
    float angularAcceleration[3];
    float angularVelocity[3];
    float mountAngle;
    float tuningFactor;
    float shieldRate;
    float secondaryVelocity;
    u16 primaryDamage;
    u16 secondaryDamage;
};

struct GameSpeedState {
    float speed = 1.0f;
    std::vector<SpeedRecord> registry;
    ShipEnumerator enumerate;
};

GameSpeedState g_speed;

// An empty result is kept apart from any value because the mount angles must know that a type has
// no row. The first matching row wins.
std::optional<float> findRow(std::string_view typeName, const ShipSpeedTable& t) {
    for (int i = 0; i < t.count; ++i)
        if (host::equalNoCase(t.rows[i].typeName, typeName)) return t.rows[i].value;
    return std::nullopt;
}

// The pointer goes into the vector and is invalid once the registry grows or is cleared, so use it
// at once and don't keep it.
SpeedRecord* findRecord(std::string_view typeName) {
    for (SpeedRecord& r : g_speed.registry)
        if (host::equalNoCase(r.typeName, typeName)) return &r;
    return nullptr;
}

// Blends a base value toward its slow value: low = base * factor, raised to
// the floor; speed 1 gives the base, speed 0 gives low.
float blend(float base, float factor, float floor, float speed) {
    // With base 2, factor 0.2 and floor 0.6, low is 0.4 and is raised to 0.6; speed 0.5 then gives
    // 1.3. The speed is not clamped, so values outside 0 to 1 extrapolate.
    float low = base * factor;
    if (low < floor) low = floor;
    return (base - low) * speed + low;
}

// The damages blend over integers and are kept within their 16-bit field.
u16 blendDamage(u16 base, float factor, float speed) {
    // Both the slow value and the result lose their fraction. Base 100 with factor 1.5625 gives
    // 156 at speed 0, 128 at speed 0.5 and 100 at speed 1.
    const float b = base;
    const float a = std::trunc(b * factor);
    const float v = std::trunc((b - a) * speed + a);
    if (!(v > 0.0f)) return 0;  // also catches NaN
    // Converting a float beyond the range of u16 is undefined, so the limit is applied before the
    // cast.
    if (v >= 65535.0f) return 65535;
    return static_cast<u16>(v);
}

}  // namespace

const ShipSpeedTable kMountAngleTable = table(kMountAngleRows);
const ShipSpeedTable kAngularLimitTable = table(kAngularLimitRows);
const ShipSpeedTable kTuningFactorTable = table(kTuningFactorRows);
const ShipSpeedTable kSecondaryVelocityTable = table(kEmptyNameRows);
const ShipSpeedTable kDamageTable = table(kDamageRows);
const ShipSpeedTable kShieldRateTable = table(kEmptyNameRows);

void setShipEnumerator(ShipEnumerator enumerate) { g_speed.enumerate = std::move(enumerate); }

float shipSpeedTableLookup(std::string_view typeName, const ShipSpeedTable& t, float defaultValue) {
    return findRow(typeName, t).value_or(defaultValue);
}

void setGameSpeed(float speed) {
    // Stored even without an enumerator, so that ships registered later still get this speed.
    g_speed.speed = speed;
    if (!g_speed.enumerate) return;
    g_speed.enumerate([speed](ShipSpeedAccess& ship) {
        if (ship.name() != kExternalCamera) applyGameSpeedToShip(ship, speed);
    });
}

float getGameSpeed() { return g_speed.speed; }

void registerShipSpeeds(ShipSpeedAccess& ship) {
    // The camera pseudo-ship is known by its type here, by its name when
    // the speed is applied.
    if (ship.typeName() == kExternalCamera) return;
    const std::string type = ship.typeName();
    // The record must be taken before the speed is applied below, since applying it overwrites the
    // fields read here. Later ships of the type add no record; their own values are replaced by
    // ones computed from the first ship's.
    if (!findRecord(type)) {
        SpeedRecord r;
        r.typeName = type;
        for (int axis = 0; axis < 3; ++axis) {
            r.angularAcceleration[axis] = ship.maxAngularAcceleration(axis);
            r.angularVelocity[axis] = ship.maxAngularVelocity(axis);
        }
        // Only the first mount is recorded, and its angle later stands for every mount of the
        // type.
        r.mountAngle =
            ship.primaryMountCount() > 0 ? ship.primaryMountAngle(0) : kDefaultMountAngle;
        r.tuningFactor = ship.tuningFactor();
        // Kept when the first ship has no shields; a later ship of the type that has them is then
        // scaled from 1.
        r.shieldRate = 1.0f;
        if (ship.hasShields())
            r.shieldRate =
                ship.shieldSubResourceCount() > 0 ? ship.shieldRate(0) : ship.shieldRate(-1);
        r.secondaryVelocity = ship.secondaryVelocity();
        r.primaryDamage = ship.primaryDamage();
        r.secondaryDamage = ship.secondaryDamage();
        g_speed.registry.push_back(r);
    }
    applyGameSpeedToShip(ship, g_speed.speed);
}

void applyGameSpeedToShip(ShipSpeedAccess& ship, float s) {
    const std::string type = ship.typeName();
    const SpeedRecord* r = findRecord(type);
    if (!r) return;

    // 1. Mount angles: only types with a row in the table change.
    if (ship.primaryMountCount() > 0) {
        if (auto low = findRow(type, kMountAngleTable)) {
            // The table gives the angle itself, so neither factor nor floor applies: a base of 30
            // degrees and a row of 135 give 82.5 at speed 0.5.
            const float angle = (r->mountAngle - *low) * s + *low;
            for (int m = 0; m < ship.primaryMountCount(); ++m) ship.setPrimaryMountAngle(m, angle);
        }
    }
    // 2. Angular limits.
    const float limit = shipSpeedTableLookup(type, kAngularLimitTable, kAngularLimitDefault);
    for (int axis = 0; axis < 3; ++axis)
        ship.setMaxAngularAcceleration(
            axis, blend(r->angularAcceleration[axis], limit, kAccelerationFloors[axis], s));
    for (int axis = 0; axis < 3; ++axis)
        ship.setMaxAngularVelocity(
            axis, blend(r->angularVelocity[axis], limit, kVelocityFloors[axis], s));
    // 3. Torpedo velocity, then the lifetime that depends on it.
    ship.setSecondaryVelocity(
        blend(r->secondaryVelocity,
              shipSpeedTableLookup(type, kSecondaryVelocityTable, kSecondaryVelocityDefault),
              kSecondaryVelocityFloor, s));
    ship.computeTorpedoLifetime();
    // 4. Tuning factor.
    ship.setTuningFactor(blend(r->tuningFactor,
                               shipSpeedTableLookup(type, kTuningFactorTable, kTuningFactorDefault),
                               0.0f, s));
    // 5. Damages.
    const float damage = shipSpeedTableLookup(type, kDamageTable, kDamageDefault);
    ship.setPrimaryDamage(blendDamage(r->primaryDamage, damage, s));
    ship.setSecondaryDamage(blendDamage(r->secondaryDamage, damage, s));
    // 6. Shield rate.
    if (ship.hasShields()) {
        const float rate =
            blend(r->shieldRate, shipSpeedTableLookup(type, kShieldRateTable, kShieldRateDefault),
                  0.0f, s);
        // Every sub-resource gets the same rate, computed from the one rate recorded for the type.
        const int subs = ship.shieldSubResourceCount();
        if (subs > 0) {
            for (int i = 0; i < subs; ++i) ship.setShieldRate(i, rate);
        } else {
            ship.setShieldRate(-1, rate);
        }
    }
}

int gameSpeedRegistryCount() { return static_cast<int>(g_speed.registry.size()); }

// Ships keep the values they have, and speed changes pass them by until their type is registered
// again. That registration takes the ship's values of that moment as the new base.
void gameSpeedFreeRegistry() { g_speed.registry.clear(); }

void gameSpeedReset() { g_speed = GameSpeedState{}; }
