// The agents of space objects (the orbits of star-system bodies).
// Stand-in until the module is built: TickObjectAI moves an orbiting body
// through the orbit that the MakeObjectOrbit stand-in stored. Listed under
// "Stand-ins" in docs/STANDINS.md.
#pragma once

struct SpaceObject;

void TickObjectAI(SpaceObject* object);
