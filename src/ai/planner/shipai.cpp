/*
 * Keeps orbits as agents in a singly linked list, each also reachable through its object's agent
 * pointer. MakeObjectOrbit creates or refills an agent and registers the deletion callback on
 * first use. The callback and DeleteAllObjectAIs both free agents through unlinkAndFree, which
 * keeps the list and the objects' pointers in step.
 */
#include "ai/planner/shipai.h"

#include "ai/flight/vector3d.h"
#include "space/world/objmgr.h"

namespace {

struct AgentList {
    ObjectOrbitAgent* head = nullptr;
    bool registered = false;
};

AgentList g_agents;

void unlinkAndFree(ObjectOrbitAgent* agent) {
    // Walking the links instead of the nodes lets the head be removed like any other entry.
    for (ObjectOrbitAgent** p = &g_agents.head; *p; p = &(*p)->next) {
        if (*p == agent) {
            *p = agent->next;
            break;
        }
    }
    // Cleared only while it still points to this agent, so another agent set there survives.
    if (agent->object && agent->object->agent == agent) agent->object->agent = nullptr;
    delete agent;
}

// A deleted object loses its agent; bodies orbiting it stop where they are.
void onObjectDeleted(SpaceObject* object) {
    ObjectOrbitAgent* next = nullptr;
    for (ObjectOrbitAgent* agent = g_agents.head; agent; agent = next) {
        // Read first, because the agent may be freed below and its link with it.
        next = agent->next;
        if (agent->object == object || agent->centre == object) unlinkAndFree(agent);
    }
}

// NaN fails the comparison as well and takes the fallback.
double positiveOr(double value, double fallback) { return value > 0.0 ? value : fallback; }

}  // namespace

void MakeObjectOrbit(SpaceObject* object, SpaceObject* centre, const Point3D* axis,
                     const Point3D* reference, float a, float b, float /*ignored*/, float period,
                     const Point3D* /*spinAxis*/, float /*spinPeriod*/) {
    if (!g_agents.registered) {
        objmgrDeleteCallback(onObjectDeleted);
        g_agents.registered = true;
    }
    auto* agent = static_cast<ObjectOrbitAgent*>(object->agent);
    if (!agent) {
        agent = new ObjectOrbitAgent{};
        agent->object = object;
        agent->next = g_agents.head;
        g_agents.head = agent;
        object->agent = agent;
    }
    Vector3d u(axis->x, axis->y, axis->z);
    if (u.Normalize() == 0.0) u = Vector3d(1, 0, 0);
    // Axis (0, 0, 2) and reference (1, 0, 5) give u = (0, 0, 1) and p = (1, 0, 0).
    const Vector3d p = PerpendicularUnitInPlaneValue(u, Vector3d(reference->x, reference->y, reference->z));
    for (int i = 0; i < 3; ++i) {
        agent->apoapsis[i] = u[i];
        agent->plane[i] = p[i];
    }
    agent->centre = centre;
    agent->a = positiveOr(a, 10000.0);
    agent->b = positiveOr(b, 8000.0);
    agent->period = positiveOr(period, 10000.0);
    agent->ran = false;
}

void DeleteAllObjectAIs() {
    while (g_agents.head) unlinkAndFree(g_agents.head);
    // The next line clears the registered flag, so without this removal a later orbit would
    // register the callback a second time.
    if (g_agents.registered) objmgrRemoveDeleteCallback(onObjectDeleted);
    g_agents = AgentList{};
}

void InitAI() {}
void ShutdownAI() {}
