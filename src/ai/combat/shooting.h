// The firing processes of a computer ship: fire every tick at whatever
// enemy a mount bears on (RShootAtEnemies), one aimed shot at the agent's
// target or at a space object (the 1x processes, armed until a shot is
// accepted), ready forward mounts straight ahead (RBlindlyShoot) and the
// aft mounts at the current target (RTailGunner). They never end by
// themselves (every routine returns 3); their plans replace them. Input 0
// is always the agent; a process without a ship does nothing.
//
// Also the choices they share: which enemy to shoot, what an attack entry
// of the target's attack points is worth to the agent, and the best entry
// of the attack point nearest the ship. A mask is a fire mask
// (ship/core/ship.h: kFirePrimary, kFireSecondary, kFireForward, kFireAft).
#pragma once

#include "ai/flight/leaf.h"

struct AttackRecord;
struct Subtarget;

// The nearest enemy within 8000 units that a ready bank (up to range band
// 3) or tube (up to band 2) bears on, with which of the two can fire; null
// and both 0 when none. A ship to be disabled is offered beams only, and
// only while the ship's beams are in disabling mode. Fully cloaked ships
// count at their true position.
ShipRecord* ChooseTargetToShoot(RShipIA* agent, int mask, int& canBeam, int& canTorpedo);
// 1 + the harm weight of the entry's kind, less up to half for a damaged
// area (the ship's damage area of the polygon the entry aims at), times 10
// for the agent's preferred part (1000 in exclusive-target mode; any other
// part 0 there), and up to 20 % more for a part near half condition.
double AttackEntryValue(RShipIA* agent, ShipRecord* target, const Subtarget& entry);
// The attack point of the target nearest the agent's ship and its best
// entry (the first on ties; null for a point without entries, the record
// null too when the target has no attack points), with its value.
void BestAttackEntry(RShipIA* agent, ShipRecord* target, const AttackRecord*& record, double& value,
                     const Subtarget*& entry);

class RShootAtEnemies : public RLeafProcess<RShootAtEnemies> {
public:
    static constexpr const char* kName = "RShootAtEnemies";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit RShootAtEnemies(RRSVar* agent) : RLeafProcess(RRSVarList(agent), std::nullopt) {}
};

// One shot of beams (torpedoes) at the agent's target, or at the nearest
// enemy one bears on when there is no target; tried again each tick until
// the aiming code accepts one. A reset does not re-arm it.
class RShootZeltor1x : public RLeafProcess<RShootZeltor1x> {
public:
    static constexpr const char* kName = "RShootZeltor1x";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit RShootZeltor1x(RRSVar* agent) : RLeafProcess(RRSVarList(agent), std::nullopt) {}
    i32 fired = 0;
};
class RShootPhoton1x : public RLeafProcess<RShootPhoton1x> {
public:
    static constexpr const char* kName = "RShootPhoton1x";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit RShootPhoton1x(RRSVar* agent) : RLeafProcess(RRSVarList(agent), std::nullopt) {}
    i32 fired = 0;
};

// Input 1: the space object. One shot once a ready forward mount bears.
class RShootZeltor1xAtObject : public RLeafProcess<RShootZeltor1xAtObject> {
public:
    static constexpr const char* kName = "RShootZeltor1xAtObject";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RShootZeltor1xAtObject(RRSVar* agent, RRSVar* object)
        : RLeafProcess(RRSVarList(agent, object), std::nullopt) {}
    i32 fired = 0;
};
class RShootPhoton1xAtObject : public RLeafProcess<RShootPhoton1xAtObject> {
public:
    static constexpr const char* kName = "RShootPhoton1xAtObject";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RShootPhoton1xAtObject(RRSVar* agent, RRSVar* object)
        : RLeafProcess(RRSVarList(agent, object), std::nullopt) {}
    i32 fired = 0;
};

class RBlindlyShoot : public RLeafProcess<RBlindlyShoot> {
public:
    static constexpr const char* kName = "RBlindlyShoot";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit RBlindlyShoot(RRSVar* agent) : RLeafProcess(RRSVarList(agent), std::nullopt) {}
};

// Aft beams (and torpedoes up to 3000 units, not while the beams disable)
// at the ship's current target, a ship or a space object.
class RTailGunner : public RLeafProcess<RTailGunner> {
public:
    static constexpr const char* kName = "RTailGunner";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit RTailGunner(RRSVar* agent) : RLeafProcess(RRSVarList(agent), std::nullopt) {}
};
