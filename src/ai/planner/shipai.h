// The AI's glue to ships and space objects: here only the orbit order of a
// space object.
// Stand-in until the module is built: MakeObjectOrbit keeps the orbit in a
// small agent of its own, which the TickObjectAI stand-in moves without
// spin. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "engine3d/math3d.h"

struct SpaceObject;

// The orbit stored for an object (its `agent`).
struct ObjectOrbitAgent {
    SpaceObject* object;
    SpaceObject* centre;
    double apoapsis[3];  // unit
    double plane[3];     // unit, perpendicular to apoapsis
    double a, b, period;
    int lastDate;
    bool ran;
    ObjectOrbitAgent* next;
};

// Lengths and periods that are not positive take 10000, 8000, 10000, 10000.
void MakeObjectOrbit(SpaceObject* object, SpaceObject* centre, const Point3D* axis,
                     const Point3D* reference, float a, float b, float ignored, float period,
                     const Point3D* spinAxis, float spinPeriod);
// Frees every agent (tests, the end of space flight).
void DeleteAllObjectAIs();

// The AI's start and end (the ship module's start-up); they do nothing yet.
void InitAI();
void ShutdownAI();
