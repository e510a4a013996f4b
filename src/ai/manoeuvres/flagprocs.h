// One-step processes that the plans put at the head of a behaviour: six
// record what the ship is doing in the behaviour bits of its agent's mode
// word (replacing whichever of the six was set, keeping every other bit),
// one puts the ship at red alert and one makes another ship an enemy. Each
// succeeds on its first run. Input 0 is the agent.
#pragma once

#include "ai/flight/leaf.h"

template <class Derived, u32 Bit>
class RSetBehaviourFlag : public RLeafProcess<Derived> {
public:
    static constexpr u32 kBit = Bit;
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);

protected:
    explicit RSetBehaviourFlag(RRSVar* agent)
        : RLeafProcess<Derived>(RRSVarList(agent), std::nullopt) {}
};

// mode = (mode AND NOT 0x1F8) OR the class's bit; nothing without an agent.
void ReplaceBehaviourFlag(RShipIA* agent, u32 bit);

template <class Derived, u32 Bit>
i16 RSetBehaviourFlag<Derived, Bit>::Routine(RRSVarList* input, RRSVarList* /*output*/,
                                             RProcess* /*self*/) {
    ReplaceBehaviourFlag(LeafAgent(input, 0), Bit);
    return kSucceeded;
}

class SetAttackingFlagProcess : public RSetBehaviourFlag<SetAttackingFlagProcess, 0x8> {
public:
    static constexpr const char* kName = "SetAttackingFlagProcess";
    explicit SetAttackingFlagProcess(RRSVar* agent) : RSetBehaviourFlag(agent) {}
};
class SetFleeingFlagProcess : public RSetBehaviourFlag<SetFleeingFlagProcess, 0x10> {
public:
    static constexpr const char* kName = "SetFleeingFlagProcess";
    explicit SetFleeingFlagProcess(RRSVar* agent) : RSetBehaviourFlag(agent) {}
};
class SetFakingFlagProcess : public RSetBehaviourFlag<SetFakingFlagProcess, 0x20> {
public:
    static constexpr const char* kName = "SetFakingFlagProcess";
    explicit SetFakingFlagProcess(RRSVar* agent) : RSetBehaviourFlag(agent) {}
};
class SetLoiteringFlagProcess : public RSetBehaviourFlag<SetLoiteringFlagProcess, 0x40> {
public:
    static constexpr const char* kName = "SetLoiteringFlagProcess";
    explicit SetLoiteringFlagProcess(RRSVar* agent) : RSetBehaviourFlag(agent) {}
};
// Also prints "FightingTractoring flag set".
class SetFightingTractoringFlagProcess
    : public RSetBehaviourFlag<SetFightingTractoringFlagProcess, 0x80> {
public:
    static constexpr const char* kName = "SetFightingTractoringFlagProcess";
    explicit SetFightingTractoringFlagProcess(RRSVar* agent) : RSetBehaviourFlag(agent) {}
};
class SetFacingAndShootingFlagProcess
    : public RSetBehaviourFlag<SetFacingAndShootingFlagProcess, 0x100> {
public:
    static constexpr const char* kName = "SetFacingAndShootingFlagProcess";
    explicit SetFacingAndShootingFlagProcess(RRSVar* agent) : RSetBehaviourFlag(agent) {}
};

// Red alert for the agent's ship, with "%s put at red alert" (also when it
// was at red alert already).
class GoToRedAlertProcess : public RLeafProcess<GoToRedAlertProcess> {
public:
    static constexpr const char* kName = "GoToRedAlertProcess";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit GoToRedAlertProcess(RRSVar* agent) : RLeafProcess(RRSVarList(agent), std::nullopt) {}
};

// Input 1, the other ship, becomes the agent's target and then an enemy to
// kill (a disable mark it had is cleared); "%s made an enemy of %s" with
// the other ship's name first.
class MakeEnemyProcess : public RLeafProcess<MakeEnemyProcess> {
public:
    static constexpr const char* kName = "MakeEnemyProcess";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    MakeEnemyProcess(RRSVar* agent, RRSVar* other)
        : RLeafProcess(RRSVarList(agent, other), std::nullopt) {}
};
