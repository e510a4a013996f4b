// The shape every behaviour process of the flight and combat code shares: a
// leaf process class over RProcess, built from the variables its behaviour
// reads and writes, whose routine the agent's reactor runs once per AI tick
// until it returns 1 (succeeded) or 2 (failed). A routine returns 3 while
// it runs; a process whose status is still 4 is taking its first step since
// it was built or reset, which is where a routine sets its timers afresh.
//
// A class names itself and its routine, builds its input and output lists
// in the order its behaviour gives (a class without inputs or outputs
// passes no list), and may add fields of its own, zeroed unless the
// behaviour says otherwise:
//
//     class RStopDead : public RLeafProcess<RStopDead> {
//     public:
//         static constexpr const char* kName = "RStopDead";
//         static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
//         explicit RStopDead(RRSVar* ship) : RLeafProcess(RRSVarList(ship), std::nullopt) {}
//         u32 started = 0;
//     };
//
// The process starts with status 4 and no reactor; the reactor that adopts
// it sets its own. Pointers (ships, space objects, agents) travel in
// pointer variables and are read only through the pointer readers below,
// never as integers; an agent variable holds the agent as an RIA*, which
// AgentVar makes.
#pragma once

#include <optional>
#include <utility>

#include "ai/kernel/process.h"
#include "ai/kernel/procvar.h"
#include "aimath/vector3d.h"
#include "host/types.h"

class RIA;
class RShipIA;
struct ShipRecord;
struct SpaceObject;

template <class Derived>
class RLeafProcess : public RProcess {
public:
    // The process's own fields as its routine sees them: null when the
    // routine runs for a process of another class (a clone is a plain
    // process).
    static Derived* Fields(RProcess* self) { return dynamic_cast<Derived*>(self); }

protected:
    RLeafProcess(std::optional<RRSVarList> input, std::optional<RRSVarList> output)
        : RProcess(Derived::kName, &Derived::Routine, std::move(input), std::move(output),
                   nullptr) {}
};

// Whether the routine runs for the first time since its process was built
// or reset (status 4).
inline bool IsFirstStep(const RProcess* self) { return self && self->Status() == kIdle; }

// Element i of the list as a ship, a space object or a ship's agent: null
// outside the list, for a variable that holds no pointer, and (for the
// agent) for an agent of something else than a ship.
ShipRecord* LeafShip(const RRSVarList* list, int i);
SpaceObject* LeafObject(const RRSVarList* list, int i);
RShipIA* LeafAgent(const RRSVarList* list, int i);
// The ship agent of the reactor the process runs in; null, after the
// kernel's "No reactor for process in routine RProcess::GetIA!", for a
// process without a reactor, and null for an agent of something else.
RShipIA* ProcessShipAgent(const RProcess* self);

// Writes the goal point into element 0 and the goal direction into
// element 1 of the list, each only when the list holds it.
void WriteGoalPair(RRSVarList* output, const Vector3d& point, const Vector3d& direction);

// New variables for the builders, one per kind of value.
RRSVar* ShipVar(ShipRecord* ship);
RRSVar* ObjectVar(SpaceObject* object);
RRSVar* AgentVar(RIA* agent);
RRSVar* IntVar(i32 value);
RRSVar* DoubleVar(double value);
RRSVar* PointVar(const Vector3d& value);
