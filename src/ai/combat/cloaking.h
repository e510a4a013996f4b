// Cloaking a computer ship. The plans' cloak processes only set a wish in
// the agent's mode word (0x40000 cloak, 0x80000 uncloak); MonitorCloaking,
// which the combat plan runs beside everything else, carries the wishes out
// under the ship definition's limits: a ship recloaks only after
// "MinTimeInSecToRecloak" seconds uncloaked and is uncloaked after
// "MaxAITimeInSecCloaked" seconds cloaked, unless it stands under the order
// "StayCloaked" or "StayUncloaked". Also how long a cloaked ship needs to
// be seen.
#pragma once

#include "ai/flight/leaf.h"

class RShipIA;

// The wishes on the agent: each sets its bit and clears the other.
void SetCloakWanted(RShipIA* agent);
void SetUncloakWanted(RShipIA* agent);

// 1 when the other ship lies more than about 72.5 degrees off the ship's
// bow and stern axis (|forward . direction| < 0.3).
int IsCloseToSideways(const ShipRecord* ship, const ShipRecord* other);
// The fade steps left before a cloaked ship is seen: (0.95 - opacity) x 80,
// whole, never negative; 0 without a cloak or while visible.
int CloakFadeSteps(const ShipRecord* ship);
// Seconds until the ship can be seen (and fire) again: the fade steps in AI
// time steps, plus the recloak time still to wait while it is cloaking or
// cloaked.
double TimeToVisible(const ShipRecord* ship);

// Input: the ship. Wishes to cloak; succeeds at once.
class RCloakShip : public RLeafProcess<RCloakShip> {
public:
    static constexpr const char* kName = "RCloakShip";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit RCloakShip(RRSVar* ship) : RLeafProcess(RRSVarList(ship), std::nullopt) {}
};

// Inputs: the ship, the other ship. Runs until the other ship is nearly
// abeam, then wishes to cloak and succeeds.
class RCloakShipWhenNotFacing : public RLeafProcess<RCloakShipWhenNotFacing> {
public:
    static constexpr const char* kName = "RCloakShipWhenNotFacing";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RCloakShipWhenNotFacing(RRSVar* ship, RRSVar* other)
        : RLeafProcess(RRSVarList(ship, other), std::nullopt) {}
};

// Input: the ship. Wishes to uncloak; succeeds at once.
class RUncloakShip : public RLeafProcess<RUncloakShip> {
public:
    static constexpr const char* kName = "RUncloakShip";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit RUncloakShip(RRSVar* ship) : RLeafProcess(RRSVarList(ship), std::nullopt) {}
};

// Inputs: the ship and a variable it does not read. Works out the ship's
// time to be visible each tick and never ends; its plan ends it.
class TimeToDecloak : public RLeafProcess<TimeToDecloak> {
public:
    static constexpr const char* kName = "TimeToDecloak";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    TimeToDecloak(RRSVar* ship, RRSVar* unused)
        : RLeafProcess(RRSVarList(ship, unused), std::nullopt) {}
    double timeToVisible = 0.0;  // the last tick's answer
};

// Input: the agent. Never ends; each tick the first rule that applies acts:
// no cloak, stay cloaked, stay uncloaked, cloaked too long (forced
// uncloak), the cloak wish (once the recloak time has passed), the uncloak
// wish. Uncloaking switches the beam and photon weapons back on.
class MonitorCloaking : public RLeafProcess<MonitorCloaking> {
public:
    static constexpr const char* kName = "MonitorCloaking";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit MonitorCloaking(RRSVar* agent) : RLeafProcess(RRSVarList(agent), std::nullopt) {}
};
