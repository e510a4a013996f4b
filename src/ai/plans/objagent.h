// The agents of space objects: a planet, moon or other body given an orbit
// gets an RObjectIA, named after the body, whose plan "ObjectOrbitObject"
// runs one process, RObjectOrbit. Whenever the game date changes it places
// the body on its elliptical orbit about the centre object and turns it
// about its spin axis, so a body's place is a pure function of the date.
//
// Every live object agent is in one list, newest first; the body holds its
// agent in its `agent` field, which the destructor clears. The object
// manager ticks an agent through TickObjectAI (WorldAiHooks); a deleted
// body loses its agent, the bodies orbiting it lose theirs and stay where
// they are, and a ship attacking it gets a fresh agent on its next use
// (OnObjectDeletedAI, registered by InitAI). The AI's shutdown deletes every
// object agent.
#pragma once

#include "ai/flight/leaf.h"
#include "ai/kernel/agent.h"
#include "aimath/vector3d.h"
#include "engine3d/math3d.h"

struct SpaceObject;

class RObjectIA : public RIA {
public:
    // A new agent at the head of the list, with the next serial number and
    // the default orbit (centre none, a 3000, b 2000, period 1000, spin
    // period 100). The body's `agent` field is left to the caller.
    explicit RObjectIA(SpaceObject* object);
    ~RObjectIA() override;

    // "OOrbit" (without regard to case) with a space object: OrderOrbit.
    // 0 for anything else.
    int HandleOrder(const char* word, const AIArgument& argument) override;
    // "<body> ordered to orbit <centre>"; the body itself is refused (0);
    // otherwise the centre is stored and the orbit plan installed (1).
    int OrderOrbit(SpaceObject* centre);

    static RObjectIA* Newest();
    RObjectIA* Older() const { return older_; }
    RObjectIA* Newer() const { return newer_; }
    int Serial() const { return serial_; }
    SpaceObject* Object() const { return object_; }
    // Forgets the body without touching it (its record is gone).
    void DetachObject() { object_ = nullptr; }

    Vector3d GetApoapsisDirection() const { return apoapsis; }
    Vector3d GetPlaneDirection() const { return plane; }
    Vector3d GetSpinAxis() const { return spinAxis; }

    // The orbit (MakeObjectOrbit writes it). Directions are unit vectors;
    // lengths in world units, periods in game-date units (fiftieths of a
    // second); a spin period of 0 means no spin.
    SpaceObject* centre = nullptr;
    Vector3d apoapsis{1.0, 0.0, 0.0};
    Vector3d plane{0.0, 0.0, 1.0};
    Vector3d spinAxis{0.0, 1.0, 0.0};
    double a = 3000.0;
    double b = 2000.0;
    double period = 1000.0;
    double spinPeriod = 100.0;
    double angleOffset = 0.0;
    // Whether the orbit process runs (its plan was built), and the date the
    // body was last placed for (by its own process or, first, by that of a
    // body orbiting it).
    bool orbiting = false;
    bool placed = false;
    i32 placedDate = 0;

private:
    RObjectIA* newer_ = nullptr;
    RObjectIA* older_ = nullptr;
    int serial_;
    SpaceObject* object_;
};

// The orbit process: inputs the body and its centre; no outputs. Runs
// once per game date and never ends. A period not above 0, no centre (or
// no 3D object for either) or semi-axes a < b (no focus: a damaged
// star-system file) keep the body's place, the last with a debug line; the
// spin runs all the same. A centre that orbits too is placed for the date
// first, so a moon circles its planet's place at the same date whichever
// of the two is ticked first.
class RObjectOrbit : public RLeafProcess<RObjectOrbit> {
public:
    static constexpr const char* kName = "RObjectOrbit";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RObjectOrbit(RRSVar* object, RRSVar* centre);
    bool ran = false;  // no game date seen yet
    i32 lastDate = 0;
};

// The object's agent, made on first use (null for a null object).
RObjectIA* GetObjectAI(SpaceObject* object);
// Gives the object its orbit: the apoapsis direction (zero gives
// (1, 0, 0)), the unit direction in the plane of it and `reference`
// perpendicular to it, the spin axis (zero gives (0, 1, 0)), the centre,
// and a, b, the period and the spin period, each not above 0 replaced by
// 10000, 8000, 10000 and 10000. Then installs "ObjectOrbitObject".
void MakeObjectOrbit(SpaceObject* object, SpaceObject* centre, const Point3D* axis,
                     const Point3D* reference, float a, float b, float ignored, float period,
                     const Point3D* spinAxis, float spinPeriod);
// The leaf "ObjectOrbitObject" of an object agent, and its process tree.
RPlan* MakeObjectOrbitObjectPlan(RIA* agent);
RProcess* BuildObjectOrbitObject(RIA* agent, RPlan* node);
// One tick of the object's agent: 1, or 0 for no object or no agent.
int TickObjectAI(SpaceObject* object);
// The AI's object-delete handler: the object's agent, the agents of the
// bodies orbiting it, and the agents of the ships attacking it (their
// flee and attack conditions stay) are deleted.
void OnObjectDeletedAI(SpaceObject* object);
// Deletes every object agent (AI shutdown).
void DeleteAllObjectAIs();
// Frees every object agent without touching the bodies (tests).
void objectAgentsReset();
