/*
 * Reads and sets a ship's figures for scripts: health, power, speed, rates, damage, alert,
 * identification and message texts. An operation takes its arguments, resolves the handle through
 * shipOperand, a lookup or interpretShipOf, then works on the ship record or calls the ship model.
 * Percentages are truncated to whole numbers, and divisors are tested for 0 first. For the rates,
 * the name becomes a Rate, the Rate a field or a resource, and an error waits in a RateError until
 * the operation raises it. Whether a failure gives an error, -1 or 0 differs by operation.
 */
#include "game/scriptops/intshipstat.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "script/intargs.h"
#include "script/intship.h"
#include "ship/bridge/target.h"
#include "ship/control/alert.h"
#include "ship/control/control.h"
#include "ship/core/crewmsg.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

// Counts the closing zero, so 79 characters of text fit.
constexpr size_t kRateMessageBytes = 80;

// What an operation does when its ship argument names no ship: ends with a
// script error, or writes a debug line and gives up.
enum class Missing { Error, Debug };

// The ship that a handle argument names; when it names none, `text` is the
// script error or the debug line, and the result is null.
ShipRecord* shipOperand(i32 value, Missing missing, const char* text) {
    ShipRecord* ship = interpretShipOf(value);
    if (!ship) {
        // With Missing::Error the call ends here, as opError does not return, so such callers use
        // the result without a null test; with Missing::Debug they must test it. The text goes
        // through %s so that a percent sign in it is not read as a format.
        if (missing == Missing::Error) opError("%s", text);
        opDebug("%s", text);
    }
    return ship;
}

// A number kept to 16 bits, read back with its sign.
i32 signed16(i32 value) { return static_cast<i16>(static_cast<u16>(value & 0xFFFF)); }

// How a statistic's handle and resource were found. The failures are kept
// apart from the values, so that no value is mistaken for one.
enum class Lookup { Found, NoTag, Beyond, NotShip, NoResource };

// Writes `ship` on Found and leaves it alone otherwise, so callers start it at null and must not
// use it after another result. Objects and free entries both count as NotShip.
Lookup lookupShip(i32 value, ShipRecord** ship) {
    void* record = nullptr;
    switch (intshipClassify(interpretHandleOf(value), &record)) {
        case HandleState::NoTag:
            return Lookup::NoTag;
        case HandleState::Beyond:
            return Lookup::Beyond;
        case HandleState::Ship:
            *ship = static_cast<ShipRecord*>(record);
            return Lookup::Found;
        default:
            return Lookup::NotShip;
    }
}

// Adds the resource to lookupShip. A handle failure is handed back as it is; NoResource means that
// the ship was found, so `ship` is set then while `resource` is null.
Lookup lookupResource(i32 value, const std::string& name, ShipRecord** ship,
                      ShipResource** resource) {
    const Lookup found = lookupShip(value, ship);
    if (found != Lookup::Found) return found;
    *resource = shipFindResource(*ship, name.c_str());
    return *resource ? Lookup::Found : Lookup::NoResource;
}

// ---- statistics ------------------------------------------------------------------

void opGetShipStat(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(2, "Invalid arg 2 to getshipstat");
    const i32 value = a.integer(1, "Invalid arg 1 to getshipstat");
    ShipRecord* ship = nullptr;
    ShipResource* r = nullptr;
    // A handle of a free entry or of an object that is no ship pushes -1 and lets the script run
    // on; the other failures end it. The cases that finish with opError need no break for that
    // reason.
    switch (lookupResource(value, name, &ship, &r)) {
        case Lookup::NoTag:
            opError("getShipStat:  invalid tag (!ship).");
        case Lookup::Beyond:
            opError("getShipStat:  too few objs.");
        case Lookup::NotShip:
            opDebug("GetShipStat: invalid ship type, passing -1 to script.\n ");
            opPushInt(p, -1);
            return;
        case Lookup::NoResource:
            opDebug("GetShipStat: nosuch resource %s\n", name.c_str());
            opError("getShipStat:  invalid resource.");
        case Lookup::Found:
            break;
    }
    // Health is a fraction and is pushed as a percentage: 0.5 gives 50. signed16 changes nothing
    // from -32768 to 32767; beyond that the value wraps, 40000 becoming -25536.
    opPushInt(p, signed16(opTruncate(r->health * 100.0f)));
}

// Pushes the power supplied as a share of the maximum, scaled by health. NotShip is an error here
// too, unlike in getshipstat, so a pushed result is a real figure, or 0 for a resource with no
// maximum.
void opGetShipPower(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(2, "Invalid arg 2 to getshippower");
    const i32 value = a.integer(1, "Invalid arg 1 to getshippower");
    ShipRecord* ship = nullptr;
    ShipResource* r = nullptr;
    switch (lookupResource(value, name, &ship, &r)) {
        case Lookup::Beyond:
            opError("getShipPower:  too few objs.");
        case Lookup::NotShip:
            opDebug("GetShipPower: invalid ship type, passing -1 to script.\n ");
            opError("getShipPower:  invalid ship.");
        case Lookup::NoTag:
            opError("getShipPower:  invalid tag (!ship).");
        case Lookup::NoResource:
            opDebug("GetShipPower: nosuch resource %s\n", name.c_str());
            opError("getShipPower:  invalid resource.");
        case Lookup::Found:
            break;
    }
    const i32 maximum = resourcePowerMaximum(r);
    // The maximum divides an integer below, where 0 would be undefined, so such a resource answers
    // 0.
    if (maximum == 0) {
        // The message shows the handle's position bits less 1, so that it counts from 0: bits of 5
        // appear as 4.
        opDebug("WARNING!  maxPower for %s (handle %d) is zero for res %s\n", ship->name,
                static_cast<i32>((interpretHandleOf(value) & kHandlePositionMask) - 1), r->name);
        opPushInt(p, 0);
        return;
    }
    const i32 power = resourcePowerSupplied(r);
    // The product is formed in 64 bits because power times 100 can pass the 32-bit range. For
    // example, 30 of 40 gives 75; at health 0.5 that is 37.5, pushed as 37. The share is cut to a
    // whole number before health is applied.
    const i32 share = static_cast<i32>(static_cast<i64>(power) * 100 / maximum);
    const i32 result = signed16(opTruncate(static_cast<float>(share) * r->health));
    opDebug("GetShipPower: pow %d  max %d eff %d\n", result, maximum,
            opTruncate(r->health * 100.0f));
    opPushInt(p, result);
}

// Pushes the speed as a percentage of maxVelocity. The handle failures end the script, so a pushed
// 0 does come from a ship.
void opGetShipSpeed(ScriptProgram* p) {
    const i32 value = opPopInt(p, "Invalid arg 1 to getshipspeed");
    ShipRecord* ship = nullptr;
    switch (lookupShip(value, &ship)) {
        case Lookup::Beyond:
            opError("getShipSpeed:  too few objs.");
        case Lookup::NotShip:
            opDebug("GetShipStat: invalid ship type, passing -1 to script.\n ");
            opError("getShipSpeed:  invalid ship.");
        case Lookup::NoTag:
            opError("getShipSpeed:  invalid tag (!ship).");
        // Found is what is left over; lookupShip does not return NoResource.
        default:
            break;
    }
    // Guards the division below; a ship without a top speed counts as standing still.
    if (ship->maxVelocity == 0.0f) {
        opDebug("GetShipSpeed: %s has no top speed, speed 0\n", ship->name);
        opPushInt(p, 0);
        return;
    }
    // A speed of 50 with a maximum of 120 gives 41.67, pushed as 41. The sign survives, so a
    // negative speed gives a negative percentage.
    const i32 speed = opTruncate(100.0f * ship->speed / ship->maxVelocity);
    opDebug("GetShipSpeed: speed = %i max %f\n", speed, static_cast<double>(ship->maxVelocity));
    opPushInt(p, signed16(speed));
}

void opSetShipSpeed(ScriptProgram* p) {
    const OpArgs a(p, 4);
    // Arguments 2 to 4 become velocity components 0 to 2 in that order; they are merely fetched
    // last first.
    i32 v[3];
    v[2] = a.integer(4, "Invalid arg 4 to setshipspeed");
    v[1] = a.integer(3, "Invalid arg 3 to setshipspeed");
    v[0] = a.integer(2, "Invalid arg 2 to setshipspeed");
    const u32 handle = interpretHandleOf(a.integer(1, "Invalid arg 1 to setshipspeed"));
    void* record = nullptr;
    // A bad handle does not stop the script here, and a free entry or an object that is no ship
    // returns without even a debug line.
    switch (intshipClassify(handle, &record)) {
        case HandleState::NoTag:
            opDebug("Error invalid ship. setShipSpeedInterpret");
            return;
        case HandleState::Beyond:
            opDebug("Error in setShipSpeedInterpret. Ship greater than list");
            return;
        case HandleState::Ship:
            break;
        default:
            return;
    }
    auto* ship = static_cast<ShipRecord*>(record);
    // Each component is a percentage of maxVelocity, clamped by itself: with a maximum of 200, -50
    // gives -100, and 150 is cut to 100 and gives 200. The product is stored, so setting
    // MaxVelocity through setShipRate later does not rescale it.
    for (int i = 0; i < 3; ++i)
        ship->velocity[i] =
            static_cast<float>(std::clamp(v[i], -100, 100)) / 100.0f * ship->maxVelocity;
}

// Pushes the efficiency as a truncated percentage, 0.75 as 75. -1 stands for a missing ship or
// resource, so a script can tell that from an efficiency of 0.
void opGetShipResEff(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(2, "Invalid arg 2 given to getShipResEff");
    ShipRecord* ship = shipOperand(a.integer(1, "Invalid arg 1 given to getShipResEff"),
                                   Missing::Debug, "Ship not valid passed to getShipResEff.\n");
    if (!ship) {
        opPushInt(p, -1);
        return;
    }
    const ShipResource* r = shipFindResource(ship, name.c_str());
    if (!r) {
        opDebug("interpretGetShipResEff: no such resource %s\n", name.c_str());
        opPushInt(p, -1);
        return;
    }
    opPushInt(p, opTruncate(shipResourceEfficiency(r) * 100.0f));
}

// Gives the same figure as getShipResEff under other failure rules: a missing ship ends the script
// and a missing resource gives 0, so a test for -1 does not work with this one.
void opShipGetResEfEff(ScriptProgram* p) {
    const OpArgs a(p, 2);
    // The messages number the resource 1 and the handle 2.
    const std::string& name = a.string(2, "shipgetresefeff: invalid arg 1");
    ShipRecord* ship = shipOperand(a.integer(1, "shipgetresefeff: invalid arg 2"), Missing::Error,
                                   "shipgetresefeff: couldn't find ship.");
    const ShipResource* r = shipFindResource(ship, name.c_str());
    if (!r) {
        opDebug("interpretGetResEfEff: invalid resource %s", name.c_str());
        opPushInt(p, 0);
        return;
    }
    opPushInt(p, opTruncate(shipResourceEfficiency(r) * 100.0f));
}

// Works on a ShipSystem and not on a ShipResource, so the name is looked up with shipFindSystem.
// The result is the damage in percent of the system's capacity.
void opGetShipSysDamage(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(2, "Invalid arg 2 given to getShipSysDamage");
    ShipRecord* ship = shipOperand(a.integer(1, "Invalid arg 1 given to getShipSysDamage"),
                                   Missing::Debug, "Ship not valid passed to getShipSysDamage");
    if (!ship) {
        opPushInt(p, 0);
        return;
    }
    const ShipSystem* s = shipFindSystem(ship, name.c_str());
    // -1 marks an unknown system, while a missing ship and a system without damage points both
    // give 0.
    if (!s) {
        opDebug("interpretGetShipSysDamage: no such system %s\n", name.c_str());
        opPushInt(p, -1);
        return;
    }
    if (s->capacity == 0) {
        opDebug("interpretGetShipSysDamage: system %s has no damage points\n", name.c_str());
        opPushInt(p, 0);
        return;
    }
    // Damage of 30 with a capacity of 40 gives 75. The product is formed in 64 bits so that a
    // large damage does not overflow before the division.
    opPushInt(p, static_cast<i32>(static_cast<i64>(s->damage) * 100 / s->capacity));
}

// Pushes damageModifier itself and not a percentage; 0.0 also answers for a missing ship.
void opShipGetArmorRating(ScriptProgram* p) {
    const ShipRecord* ship =
        interpretShipOf(opPopInt(p, "Invalid arg 1 given to shipgetarmorrating"));
    opPushFloat(p, ship ? ship->damageModifier : 0.0f);
}

// Writes the same field as the rate named Armor Rating. scriptDamage in intshipops.cpp divides by
// it, so a rating of 2 halves what damageshipsys deals at a rating of 1, and 0 stops it. A missing
// ship is ignored.
void opShipSetArmorRating(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 value = a.integer(1, "Invalid arg 1 given to shipsetarmorrating");
    const float rating = a.number(2, "shipsetarmorrating");
    if (ShipRecord* ship = interpretShipOf(value)) ship->damageModifier = rating;
}

// ---- rates -----------------------------------------------------------------------

// A rate's error, formatted within the message's 80 bytes whatever the
// length of the names it carries.
struct RateError {
    char text[kRateMessageBytes] = {};
    // Kept apart from the rate, because 0.0 is both a possible rate and the value returned with an
    // error.
    bool set = false;
    // The format counts as argument 2 in the attribute since the hidden object pointer is argument
    // 1. With it the compiler can check the callers' arguments against their format.
    void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, format);
        // vsnprintf cuts the text to the buffer and closes it with a zero, so a long ship or rate
        // name loses its tail and nothing is written past the end.
        std::vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        set = true;
    }
};

// An enumerator's value is the index of its name in kRateNames, so the two lists must change
// together and Unknown must stay last: Generator is 17, the last name's index, and Unknown is 18.
enum class Rate {
    AngAccelX,
    AngAccelY,
    AngAccelZ,
    AngVelX,
    AngVelY,
    AngVelZ,
    MaxVelocity,
    AccelX,
    AccelY,
    AccelZ,
    ZeltorDamage,
    PhotonDamage,
    ZeltorRecharge,
    PhotonRecharge,
    ShieldRepair,
    RepairRate,
    ArmorRating,
    Generator,
    Unknown
};

// Keeps the order of Rate. Names are compared whole, blanks included, so a script must write
// Zeltor Damage with its one space, though in upper or lower case as it likes.
constexpr const char* kRateNames[] = {
    "MaxAngAccelX",  "MaxAngAccelY",  "MaxAngAccelZ",    "MaxAngVelX",      "MaxAngVelY",
    "MaxAngVelZ",    "MaxVelocity",   "MaxAccelX",       "MaxAccelY",       "MaxAccelZ",
    "Zeltor Damage", "Photon Damage", "Zeltor Recharge", "Photon Recharge", "Shield Repair Rate",
    "Repair rate",   "Armor Rating",  "Generator",
};

// An unlisted name is no error yet: the caller words the message for reading or for setting.
Rate rateOf(const std::string& name) {
    for (size_t i = 0; i < std::size(kRateNames); ++i)
        if (strcasecmp(name.c_str(), kRateNames[i]) == 0) return static_cast<Rate>(i);
    return Rate::Unknown;
}

// The field of a plain float rate, or null.
float* floatRate(ShipRecord* ship, Rate rate) {
    // Returning the address lets reading and setting share one mapping. Null is not an error: it
    // means that the rate is handled by the second switch in getShipRate or setShipRate.
    switch (rate) {
        case Rate::AngAccelX:
            return &ship->maxAngularAcceleration[0];
        case Rate::AngAccelY:
            return &ship->maxAngularAcceleration[1];
        case Rate::AngAccelZ:
            return &ship->maxAngularAcceleration[2];
        case Rate::AngVelX:
            return &ship->maxAngularVelocity[0];
        case Rate::AngVelY:
            return &ship->maxAngularVelocity[1];
        case Rate::AngVelZ:
            return &ship->maxAngularVelocity[2];
        case Rate::MaxVelocity:
            return &ship->maxVelocity;
        case Rate::AccelX:
            return &ship->maxAcceleration[0];
        case Rate::AccelY:
            return &ship->maxAcceleration[1];
        case Rate::AccelZ:
            return &ship->maxAcceleration[2];
        case Rate::RepairRate:
            return &ship->repairRate;
        case Rate::ArmorRating:
            return &ship->damageModifier;
        default:
            return nullptr;
    }
}

// The resource whose rate a rate name reads, with the word its error uses.
ShipResource* rateResource(ShipRecord* ship, Rate rate, const char** word) {
    // `word` is set whether or not the resource exists, because the caller needs it just when the
    // result is null. Both callers reach the default with ShieldRepair alone, hence the resource
    // named shields.
    switch (rate) {
        case Rate::ZeltorRecharge:
            *word = "zeltor";
            return ship->primaryWeapon;
        case Rate::PhotonRecharge:
            *word = "photon";
            return ship->secondaryWeapon;
        default:
            *word = "repair";
            return shipFindResource(ship, "shields");
    }
}

float getShipRate(ShipRecord* ship, const std::string& name, RateError& error) {
    const Rate rate = rateOf(name);
    // Plain fields are settled here; what is left is a whole-number damage, a value kept in a
    // resource, or a name that cannot be read.
    if (float* field = floatRate(ship, rate)) return *field;
    switch (rate) {
        case Rate::ZeltorDamage:
            return ship->primaryDamage;
        case Rate::PhotonDamage:
            return ship->secondaryDamage;
        case Rate::ZeltorRecharge:
        case Rate::PhotonRecharge:
        case Rate::ShieldRepair: {
            const char* word = nullptr;
            const ShipResource* r = rateResource(ship, rate, &word);
            // The 0.0f returned with the error is a filler; the caller looks at error.set before
            // it uses the rate.
            if (!r) {
                error("Error (getShipRate):  No %s resource on ship %s.", word, ship->name);
                return 0.0f;
            }
            // The three rates share the lookup but not the field: shield repair reads repairTime,
            // the two recharge rates read rechargeTime.
            return rate == Rate::ShieldRepair ? r->repairTime : r->rechargeTime;
        }
        // Generator falls in here along with the unknown names: it can be set by setShipRate but
        // not read.
        default:
            error("Error (getShipRate):  invalid string %s.", name.c_str());
            return 0.0f;
    }
}

// Mirrors getShipRate. There is no return value, so error.set is the one sign of failure, and when
// it is set nothing on the ship has been changed.
void setShipRate(ShipRecord* ship, const std::string& name, float value, RateError& error) {
    const Rate rate = rateOf(name);
    if (float* field = floatRate(ship, rate)) {
        *field = value;
        return;
    }
    switch (rate) {
        case Rate::ZeltorDamage:
            // Damage is kept as a 16-bit whole number, so fractions are lost: 12.9 is stored as
            // 12. A script that reads the rate back gets 12.0.
            ship->primaryDamage = static_cast<u16>(opTruncate(value));
            return;
        case Rate::PhotonDamage:
            ship->secondaryDamage = static_cast<u16>(opTruncate(value));
            return;
        case Rate::ZeltorRecharge:
        case Rate::PhotonRecharge:
        case Rate::ShieldRepair: {
            const char* word = nullptr;
            ShipResource* r = rateResource(ship, rate, &word);
            if (!r) {
                error("Error (setShipRate):  No %s resource on ship %s.", word, ship->name);
                return;
            }
            if (rate == Rate::ShieldRepair) {
                r->repairTime = value;
                return;
            }
            // The parts carry a recharge time of their own, so the new value is copied to them as
            // well; otherwise they would keep the old one. Reading looks at the parent alone.
            r->rechargeTime = value;
            for (int i = 0; i < r->subCount; ++i) r->subResources[i]->rechargeTime = value;
            return;
        }
        case Rate::Generator:
            // A ship without a generator record has no output to set.
            if (ship->primaryGenerator) ship->primaryGenerator->output = opTruncate(value);
            return;
        default:
            error("Error (setShipRate):  invalid string %s.", name.c_str());
    }
}

void opGetShipRate(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(2, "Invalid arg2 to getShipRate.");
    ShipRecord* ship = shipOperand(a.integer(1, "Invalid arg1 to getShipRate."), Missing::Error,
                                   "Error: invalid ship in interpretGetShipRate.");
    RateError error;
    const float rate = getShipRate(ship, name, error);
    // Raised before the push, so that the filler 0.0 does not reach the script as a rate. The text
    // can hold a name given by the script, so it goes through %s and is not used as a format.
    if (error.set) opError("%s", error.text);
    opPushFloat(p, rate);
}

// Takes ship, rate name and value. setShipRate does the work and may leave an error, which is
// raised after it has returned.
void opSetShipRate(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const float value = a.number(3, "setShipRate");
    const std::string& name = a.string(2, "Invalid arg2 to setShipRate.");
    ShipRecord* ship = shipOperand(a.integer(1, "Invalid arg1 to setShipRate."), Missing::Error,
                                   "Error: invalid ship in interpretSetShipRate.");
    RateError error;
    setShipRate(ship, name, value, error);
    if (error.set) opError("%s", error.text);
}

// ---- alert, identification and other state -----------------------------------------

void opShipGetAlertStatus(ScriptProgram* p) {
    const ShipRecord* ship =
        shipOperand(opPopInt(p, "Invalid arg 1 given to shipGetAlertStatus"), Missing::Error,
                    "shipGetAlertStatus: couldn't find ship\n");
    // 0 remains when none of the three flags is set. Red is tested first, then yellow, so with
    // more than one flag set the lower number wins. 1, 2 and 3 are the numbers that
    // shipSetAlertStatus takes.
    i32 status = 0;
    if (ship->flags & kShipRedAlert)
        status = 1;
    else if (ship->flags & kShipYellowAlert)
        status = 2;
    else if (ship->flags & kShipGreenAlert)
        status = 3;
    opPushInt(p, status);
}

void opShipSetAlertStatus(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 status = a.integer(2, "Invalid arg 2 given to shipSetAlertStatus");
    ShipRecord* ship = shipOperand(a.integer(1, "Invalid arg 1 given to shipSetAlertStatus"),
                                   Missing::Error, "shipSetAlertStatus: Couldn't find ship\n");
    // Ordered as the status numbers are: status 2 picks kFlags[1], yellow.
    constexpr u32 kFlags[] = {kShipRedAlert, kShipYellowAlert, kShipGreenAlert};
    // Keeps the index within the table. It also refuses 0, so a script that saved a status of 0
    // from shipGetAlertStatus cannot set it back.
    if (status < 1 || status > 3)
        opError("Invalid alert status %d given to shipSetAlertStatus\n", status);
    shipSetAlert(ship, kFlags[status - 1]);
}

void opShipSetIdentified(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 on = a.integer(2, "Invalid arg 2 given to shipSetIdentified");
    ShipRecord* ship = shipOperand(a.integer(1, "Invalid arg 1 given to shipSetIdentified"),
                                   Missing::Error, "shipSetIdentified: Couldn't find ship\n");
    // The comparison turns the script's integer into a true or false, so 5 or -1 counts as on just
    // as 1 does. The friendly, hidden and unscannable operations do the same.
    shipMarkIdentified(ship, on != 0);
}

void opShipSetFriendly(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 on = a.integer(2, "Invalid arg 2 given to shipsetfriendly");
    ShipRecord* ship = shipOperand(a.integer(1, "Invalid arg 1 given to shipsetfirendly"),
                                   Missing::Error, "Invalid Ship passed to shipsetfriendly");
    shipSetFriendly(ship, on != 0);
}

// Softer than its neighbours: for a ship that is gone it writes a debug line and the script goes
// on. shipOperand can return null in this mode, so the test below is needed.
void opShipSetHidden(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 on = a.integer(2, "invalid arg 2 to shipsethidden");
    ShipRecord* ship = shipOperand(a.integer(1, "invalid arg 1 to shipsethidden"), Missing::Debug,
                                   "Ship is invalid to shipsethidden");
    if (!ship) return;
    shipHide(ship, on != 0);
}

void opShipSetUnscannable(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 on = a.integer(2, "shipsetunscannable: invalid arg 2");
    ShipRecord* ship = shipOperand(a.integer(1, "shipsetunscannable: invalid arg 1"),
                                   Missing::Error, "shipsetunscannable: couldn't get ship");
    shipMarkUnscannable(ship, on != 0);
}

// The procedure number is handed over together with the program it was given in, as in
// shipresourcefail. A missing ship leaves a debug line and sets no handler.
void opShipSetScan(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 procedure = a.integer(2, "invalid arg 2 to shipsetscan");
    ShipRecord* ship = shipOperand(a.integer(1, "invalid arg 1 to shipsetscan"), Missing::Debug,
                                   "Ship is invalid to shipsetscan.\n");
    if (!ship) return;
    shipSetScanHandler(ship, procedure, p);
}

// ---- messages of the ship model ------------------------------------------------------

std::string argMessage(int n, const char* operation) {
    // With 3 and shipsetdefaultmessage this reads: Invalid arg 3 given to shipsetdefaultmessage.
    return "Invalid arg " + std::to_string(n) + " given to " + operation;
}

// The ship of a "handle or 0" argument: 0 is none (every enemy ship, for
// the default messages); a handle that names no ship gives `named` false.
ShipRecord* shipOrNone(const OpArgs& a, const char* operation, bool* named) {
    const i32 value = a.integer(1, argMessage(1, operation).c_str());
    // 0 skips the lookup. A null pointer comes back both for 0 and for a handle without a ship, so
    // callers must judge by `named` and not by the pointer.
    ShipRecord* ship = value != 0 ? interpretShipOf(value) : nullptr;
    *named = value == 0 || ship;
    return ship;
}

void opShipSetDefaultMessage(ScriptProgram* p) {
    constexpr const char* kOp = "shipsetdefaultmessage";
    const OpArgs a(p, 6);
    // The string from argMessage is a temporary that lives to the end of this statement, long
    // enough for the call that takes its pointer; the pointer must not be kept beyond it.
    const std::string& voice = a.string(6, argMessage(6, kOp).c_str());
    const std::string& text = a.string(5, argMessage(5, kOp).c_str());
    const std::string& speaker = a.string(4, argMessage(4, kOp).c_str());
    const i32 code = a.integer(3, argMessage(3, kOp).c_str());
    const std::string& resource = a.string(2, argMessage(2, kOp).c_str());
    bool named = false;
    ShipRecord* ship = shipOrNone(a, kOp, &named);
    // A handle of a ship that is gone adds nothing (not to every enemy).
    if (!named) return;
    shipAddCrewLine(ship, resource.c_str(), code, speaker.c_str(), text.c_str(), voice.c_str());
}

// Works as shipsetdefaultmessage does, except that a database name and an index take the place of
// the text, which makes seven arguments.
void opShipSetDbaseIndexMsg(ScriptProgram* p) {
    constexpr const char* kOp = "shipSetDbaseIndexMsg";
    const OpArgs a(p, 7);
    const std::string& voice = a.string(7, argMessage(7, kOp).c_str());
    const i32 index = a.integer(6, argMessage(6, kOp).c_str());
    const std::string& database = a.string(5, argMessage(5, kOp).c_str());
    const std::string& speaker = a.string(4, argMessage(4, kOp).c_str());
    const i32 code = a.integer(3, argMessage(3, kOp).c_str());
    const std::string& resource = a.string(2, argMessage(2, kOp).c_str());
    bool named = false;
    ShipRecord* ship = shipOrNone(a, kOp, &named);
    // Without this test a null ship from a stale handle would look the same to the model as an
    // intended 0.
    if (!named) return;
    shipAddCrewLineIndexed(ship, resource.c_str(), code, speaker.c_str(), database.c_str(), index,
                           voice.c_str());
}

// 0 returns before the lookup and flushes nothing, while another value that names no ship is a
// script error.
void opShipFlushDefaultMessage(ScriptProgram* p) {
    const i32 value = opPopInt(p, "Invalid arg 1 given to shipflushdefaultmessage");
    if (value == 0) return;
    ShipRecord* ship =
        shipOperand(value, Missing::Error, "shipSetDefaultMessage: Couldn't find ship pointer");
    shipFlushCrewLines(ship);
}

// shipsetdeathmsg and shipsetdisabledmsg.
void setShipMessage(ScriptProgram* p, const char* operation,
                    void (*set)(ShipRecord*, const char*, const char*, const char*)) {
    // The arguments are ship, speaker, text and voice, fetched last first, so with several wrong
    // the voice is the one reported. `set` decides whether the death or the disabled message is
    // stored.
    const OpArgs a(p, 4);
    const std::string op(operation);
    const std::string& voice =
        a.string(4, ("Error: invalid file    (arg 4) passed to " + op).c_str());
    const std::string& text =
        a.string(3, ("Error: invalid message (arg 3) passed to " + op).c_str());
    const std::string& speaker =
        a.string(2, ("Error: invalid actor   (arg 2) passed to " + op).c_str());
    // Missing::Error keeps a null ship from reaching `set`.
    ShipRecord* ship =
        shipOperand(a.integer(1, ("Error: invalid ship    (arg 1) passed to " + op).c_str()),
                    Missing::Error, ("Error: ship not valid (" + op + ")").c_str());
    set(ship, speaker.c_str(), text.c_str(), voice.c_str());
}

void opShipSetDeathMsg(ScriptProgram* p) {
    setShipMessage(p, "shipsetdeathmsg", shipSetDeathMessage);
}
void opShipSetDisabledMsg(ScriptProgram* p) {
    setShipMessage(p, "shipsetdisabledmsg", shipSetDisabledMessage);
}

void opShipSetPlanetMsgs(ScriptProgram* p) {
    // No type tests: a value that is not a string counts as an empty text.
    const OpArgs a(p, 6);
    // None of the six arguments names a ship: the texts go to whichever ship is the player's at
    // the time of the call, in the order given.
    shipSetPlanetMessages(shipGetPlayer(), a.text(1).c_str(), a.text(2).c_str(), a.text(3).c_str(),
                          a.text(4).c_str(), a.text(5).c_str(), a.text(6).c_str());
}

}  // namespace

// Neither this function nor intshipopsRegisterOperations registers the other's operations, so both
// must be called for the full set. Scripts may combine them, for instance validShipHandle from
// there before shipGetAlertStatus, which ends the script when the ship is missing.
void intshipstatRegisterOperations() {
    interpretRegisterOperation(0x80C6, "getshipstat", opGetShipStat);
    interpretRegisterOperation(0x80C7, "getshippower", opGetShipPower);
    interpretRegisterOperation(0x80C8, "getshipspeed", opGetShipSpeed);
    interpretRegisterOperation(0x8100, "setshipspeed", opSetShipSpeed);
    interpretRegisterOperation(0x80E1, "getShipRate", opGetShipRate);
    interpretRegisterOperation(0x80E2, "setShipRate", opSetShipRate);
    interpretRegisterOperation(0x8118, "getShipResEff", opGetShipResEff);
    interpretRegisterOperation(0x813D, "shipgetresefeff", opShipGetResEfEff);
    interpretRegisterOperation(0x8119, "getShipSysDamage", opGetShipSysDamage);
    interpretRegisterOperation(0x8161, "shipgetarmorrating", opShipGetArmorRating);
    interpretRegisterOperation(0x8162, "shipsetarmorrating", opShipSetArmorRating);

    interpretRegisterOperation(0x811A, "shipGetAlertStatus", opShipGetAlertStatus);
    interpretRegisterOperation(0x811B, "shipSetAlertStatus", opShipSetAlertStatus);
    interpretRegisterOperation(0x811C, "shipSetIdentified", opShipSetIdentified);
    interpretRegisterOperation(0x811E, "shipsetfriendly", opShipSetFriendly);
    interpretRegisterOperation(0x8125, "shipsethidden", opShipSetHidden);
    interpretRegisterOperation(0x813E, "shipsetunscannable", opShipSetUnscannable);
    interpretRegisterOperation(0x8126, "shipsetscan", opShipSetScan);

    interpretRegisterOperation(0x80F6, "shipsetdefaultmessage", opShipSetDefaultMessage);
    interpretRegisterOperation(0x816D, "shipSetDbaseIndexMsg", opShipSetDbaseIndexMsg);
    interpretRegisterOperation(0x80F7, "shipflushdefaultmessage", opShipFlushDefaultMessage);
    interpretRegisterOperation(0x8144, "shipsetdeathmsg", opShipSetDeathMsg);
    interpretRegisterOperation(0x8145, "shipsetdisabledmsg", opShipSetDisabledMsg);
    interpretRegisterOperation(0x8184, "shipsetplanetmsgs", opShipSetPlanetMsgs);
}
