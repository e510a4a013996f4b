/*
 * Works out an orbiting body's place afresh from the game clock, so nothing is summed up between
 * ticks.
 */
#include "ai/combat/objagent.h"

#include "ai/math/orbit.h"
#include "ai/planner/shipai.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "space/world/gameclock.h"
#include "space/world/objmgr.h"

void TickObjectAI(SpaceObject* object) {
    auto* agent = static_cast<ObjectOrbitAgent*>(object->agent);
    if (!agent) return;
    const int now = spaceGetChrondel();
    // Repeated calls at one clock reading do the work once; ran lets the first call through,
    // before lastDate holds a reading.
    if (agent->ran && now == agent->lastDate) return;
    agent->ran = true;
    agent->lastDate = now;
    // The negated comparison stops a NaN period too.
    if (!(agent->period > 0.0) || !agent->centre || !agent->centre->object || !object->object)
        return;
    // Semi-axes a < b have no focus: the body keeps its place, as without
    // a period.
    if (!(agent->a >= agent->b)) return;
    // Read anew each time, so the orbit follows a centre that moves.
    const Point3D& c = agent->centre->object->position;
    const Vector3d p =
        OrbitPosition({c.x, c.y, c.z}, {agent->apoapsis[0], agent->apoapsis[1], agent->apoapsis[2]},
                      {agent->plane[0], agent->plane[1], agent->plane[2]}, agent->a, agent->b, 0.0,
                      agent->period, static_cast<double>(now));
    objectSetPosition(object->object, static_cast<float>(p.x), static_cast<float>(p.y),
                      static_cast<float>(p.z));
}
