/*
 * Carries pointers and values between behaviours and their variable lists. The ship and object
 * readers cast the stored untyped pointer straight to the type asked for, so whoever fills an
 * element and whoever reads it must agree on its type; the agent readers check the class at run
 * time as well. Each builder returns a fresh variable with its value already set.
 */
#include "ai/flight/leaf.h"

#include "ai/flight/shipagent.h"
#include "ai/kernel/agent.h"

ShipRecord* LeafShip(const RRSVarList* list, int i) {
    return list ? static_cast<ShipRecord*>(list->GetPointer(i)) : nullptr;
}

SpaceObject* LeafObject(const RRSVarList* list, int i) {
    return list ? static_cast<SpaceObject*>(list->GetPointer(i)) : nullptr;
}

void WriteGoalPair(RRSVarList* output, const Vector3d& point, const Vector3d& direction) {
    if (!output) return;
    if (output->Count() > 0) output->SetPoint(0, point);
    if (output->Count() > 1) output->SetPoint(1, direction);
}

RShipIA* LeafAgent(const RRSVarList* list, int i) {
    // The untyped pointer must first become the RIA* that was stored, because dynamic_cast needs a
    // class type to start from.
    RIA* agent = list ? static_cast<RIA*>(list->GetPointer(i)) : nullptr;
    return dynamic_cast<RShipIA*>(agent);
}

RShipIA* ProcessShipAgent(const RProcess* self) {
    return self ? dynamic_cast<RShipIA*>(self->GetIA()) : nullptr;
}

namespace {

RRSVar* pointerVar(void* pointer) {
    RRSVar* var = RRSVar::New();
    var->SetPointer(pointer);
    return var;
}

}  // namespace

RRSVar* ShipVar(ShipRecord* ship) { return pointerVar(ship); }
RRSVar* ObjectVar(SpaceObject* object) { return pointerVar(object); }
// The parameter type converts a ship agent to RIA* before its type is lost, which is what
// LeafAgent relies on.
RRSVar* AgentVar(RIA* agent) { return pointerVar(agent); }

RRSVar* IntVar(i32 value) {
    RRSVar* var = RRSVar::New();
    var->SetInt(value);
    return var;
}

RRSVar* DoubleVar(double value) {
    RRSVar* var = RRSVar::New();
    var->SetDouble(value);
    return var;
}

RRSVar* PointVar(const Vector3d& value) {
    RRSVar* var = RRSVar::New();
    var->SetPoint(value);
    return var;
}
