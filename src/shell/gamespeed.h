// The game-speed setting. A factor, 1.0 by default, blends every ship's
// angular limits, torpedo velocity, weapon damage, primary mount angles,
// tuning factor and shield rate between the values of its ship definition
// (at speed 1) and a slower set taken from per-ship-type tables (at speed 0).
//
// The module reaches ships through ShipSpeedAccess, which the ship model
// implements over its ship record, and the ship list through the enumerator
// it installs with setShipEnumerator.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/types.h"

// The fields of a ship record that the game speed reads and writes.
class ShipSpeedAccess {
public:
    virtual ~ShipSpeedAccess() = default;

    virtual std::string name() const = 0;      // "external camera" for the camera
    virtual std::string typeName() const = 0;  // the registry's key

    // "MaxAngularAcceleration" and "MaxAngularVelocity", axes 0 to 2.
    virtual float maxAngularAcceleration(int axis) const = 0;
    virtual void setMaxAngularAcceleration(int axis, float value) = 0;
    virtual float maxAngularVelocity(int axis) const = 0;
    virtual void setMaxAngularVelocity(int axis, float value) = 0;

    // The primary weapon mounts' angle fields (radians).
    virtual int primaryMountCount() const = 0;
    virtual float primaryMountAngle(int mount) const = 0;
    virtual void setPrimaryMountAngle(int mount, float radians) = 0;

    virtual float tuningFactor() const = 0;
    virtual void setTuningFactor(float value) = 0;

    // "SecondaryVelocity"; after a change the ship recomputes its torpedo
    // lifetime (shipComputeTorpedoLifetime).
    virtual float secondaryVelocity() const = 0;
    virtual void setSecondaryVelocity(float value) = 0;
    virtual void computeTorpedoLifetime() = 0;

    virtual u16 primaryDamage() const = 0;
    virtual void setPrimaryDamage(u16 value) = 0;
    virtual u16 secondaryDamage() const = 0;
    virtual void setSecondaryDamage(u16 value) = 0;

    // The bound "Shields" resource: its rate field, or those of its
    // sub-resources when it has any.
    virtual bool hasShields() const = 0;
    virtual int shieldSubResourceCount() const = 0;
    virtual float shieldRate(int sub) const = 0;  // sub -1: the resource itself
    virtual void setShieldRate(int sub, float rate) = 0;
};

// Calls the visitor for every ship of the ship list, in list order.
using ShipVisitor = std::function<void(ShipSpeedAccess&)>;
using ShipEnumerator = std::function<void(const ShipVisitor&)>;
void setShipEnumerator(ShipEnumerator enumerate);

// One row of a speed table: a ship type name and a float.
struct ShipSpeedRow {
    const char* typeName;
    float value;
};
struct ShipSpeedTable {
    const ShipSpeedRow* rows;
    int count;
};
extern const ShipSpeedTable kMountAngleTable;
extern const ShipSpeedTable kAngularLimitTable;
extern const ShipSpeedTable kTuningFactorTable;
extern const ShipSpeedTable kSecondaryVelocityTable;
extern const ShipSpeedTable kDamageTable;
extern const ShipSpeedTable kShieldRateTable;

// The value of the row that names the type (without regard to case), or the
// default.
float shipSpeedTableLookup(std::string_view typeName, const ShipSpeedTable& table,
                           float defaultValue);

// Stores the speed and applies it to every ship but the external camera.
void setGameSpeed(float speed);
float getGameSpeed();
// Records a new ship type's values (the first ship of a type gives its base
// values) and applies the current speed.
void registerShipSpeeds(ShipSpeedAccess& ship);
// Recomputes the ship's values for the speed; an unregistered type is left
// alone.
void applyGameSpeedToShip(ShipSpeedAccess& ship, float speed);

// Number of ship types registered.
int gameSpeedRegistryCount();
// Frees the registry (part of miscShutdown); the speed stays.
void gameSpeedFreeRegistry();
// Back to the start: speed 1.0, empty registry, no enumerator.
void gameSpeedReset();
