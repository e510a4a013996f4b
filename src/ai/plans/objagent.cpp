/*
 * Keeps the object agents in a linked list and moves their bodies by the game date. OrderOrbit and
 * MakeObjectOrbit write the orbit into an agent's fields and then set a plan, whose builder hands
 * body and centre to an RObjectOrbit process. The process's Routine calls placeBody at most once
 * per date. The placed mark and its date are shared between a body's own process and those of the
 * bodies circling it, so whichever runs first does the work.
 */
#include "ai/plans/objagent.h"

#include <strings.h>

#include <cmath>
#include <numbers>

#include "ai/kernel/plan.h"
#include "ai/plans/shipai.h"
#include "aimath/orbit.h"
#include "aimath/rotation.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "space/world/gameclock.h"
#include "space/world/objmgr.h"

namespace {

// The list is threaded through the agents themselves, with just its head kept here. A serial
// number is not given out again when its agent is deleted.
struct ObjectAgents {
    RObjectIA* newest = nullptr;
    int serial = 0;  // the next agent's
};

ObjectAgents g_objects;

const char* nameOrNone(const SpaceObject* object) { return object ? object->name : "none"; }

// Written as a test for above 0, so a NaN takes the fallback too.
double positiveOr(double value, double fallback) { return value > 0.0 ? value : fallback; }

// The unit vector of p, or `fallback` for a zero (or null) vector.
Vector3d unitOr(const Point3D* p, const Vector3d& fallback) {
    if (!p) return fallback;
    Vector3d v = Widen(*p);
    return v.Normalize() == 0.0 ? fallback : v;
}

void deleteAgent(RObjectIA* agent) { delete agent; }

}  // namespace

// ---- the agent ------------------------------------------------------------------

RObjectIA::RObjectIA(SpaceObject* object)
    : RIA(nameOrNone(object)), serial_(g_objects.serial++), object_(object) {
    older_ = g_objects.newest;
    if (older_) older_->newer_ = this;
    g_objects.newest = this;
}

RObjectIA::~RObjectIA() {
    // Cleared only if the field names this agent: one that was never stored there must not wipe
    // another's entry.
    if (object_ && object_->agent == this) object_->agent = nullptr;
    if (newer_)
        newer_->older_ = older_;
    else
        g_objects.newest = older_;
    if (older_) older_->newer_ = newer_;
}

RObjectIA* RObjectIA::Newest() { return g_objects.newest; }

int RObjectIA::HandleOrder(const char* word, const AIArgument& argument) {
    if (!word || strcasecmp(word, "OOrbit") != 0) return 0;
    SpaceObject* centre = argument.Object();
    if (!centre) return 0;
    return OrderOrbit(centre);
}

int RObjectIA::OrderOrbit(SpaceObject* target) {
    debug_printf("%s ordered to orbit %s\n", nameOrNone(object_), nameOrNone(target));
    if (target == object_) return 0;
    // Stored before the plan is set, since BuildObjectOrbitObject reads it for the process's
    // input. Axes and periods are left alone, so without an earlier MakeObjectOrbit the body moves
    // on the default ellipse.
    centre = target;
    SetPlan(MakeObjectOrbitObjectPlan(this));
    return 1;
}

// ---- the orbit process ------------------------------------------------------------

RObjectOrbit::RObjectOrbit(RRSVar* object, RRSVar* centre)
    : RLeafProcess(RRSVarList(object, centre), std::nullopt) {}

namespace {

// Places and spins the agent's body for the date. A centre that orbits
// too and has not been placed for this date yet is placed first, so a moon
// circles the place its planet has at the same date whatever order the
// bodies are ticked in. Each body is marked before its centre is looked
// at, which ends a chain that comes back to it.
void placeBody(RObjectIA* agent, SpaceObject* centre, i32 now) {
    agent->placed = true;
    agent->placedDate = now;
    SpaceObject* object = agent->Object();
    Object3D* body = object ? object->object : nullptr;
    if (!body) return;
    auto* centreAgent = centre ? static_cast<RObjectIA*>(centre->agent) : nullptr;
    // Say a moon is ticked first at date 500 while its planet stands at 499: the planet is placed
    // for 500 here, and its own Routine later finds that date and returns.
    if (centreAgent && centreAgent->orbiting &&
        !(centreAgent->placed && centreAgent->placedDate == now))
        placeBody(centreAgent, centreAgent->centre, now);
    const double t = static_cast<double>(now);

    if (agent->period > 0.0 && centre && centre->object) {
        // The focus lies sqrt(a*a - b*b) from the ellipse's middle: 6000 for 10000 and 8000, 0 for
        // a circle, and no real number once b is larger.
        if (agent->a >= agent->b) {
            const Vector3d p =
                OrbitPosition(Widen(centre->object->position), agent->apoapsis, agent->plane,
                              agent->a, agent->b, agent->angleOffset, agent->period, t);
            objectSetPosition(body, static_cast<float>(p.x), static_cast<float>(p.y),
                              static_cast<float>(p.z));
        } else {
            // No focus: such a body stays where it is, as the star map
            // draws it.
            debug_printf("RObjectOrbit: no orbit for %s (a %g < b %g)\n", object->name, agent->a,
                         agent->b);
        }
    }

    if (agent->spinPeriod != 0.0) {
        const double s = agent->spinPeriod;
        // The remainder keeps the angle within one turn however large the date grows: at date 250
        // with a spin period of 100, fmod gives 50 and the angle is pi, half a turn.
        const double angle = 2.0 * std::numbers::pi * std::fmod(t, s) / s;
        const double c = std::cos(angle);
        const double sn = std::sin(angle);
        // A turn about y leaves the second axis where it is, so the spin is already in the matrix
        // when that axis is tilted.
        Matrix3d r(c, 0.0, sn, 0.0, 1.0, 0.0, -sn, 0.0, c);
        RotateSecondAxisTo(r, agent->spinAxis);
        for (int i = 0; i < 9; ++i)
            body->orientation.m[i] = static_cast<float>(r.rows[i / 3][i % 3]);
    }
}

}  // namespace

i16 RObjectOrbit::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* self) {
    RObjectOrbit* fields = Fields(self);
    const i32 now = spaceGetChrondel();
    if (fields) {
        // The ran flag is needed because lastDate starts at 0: without it a first tick at date 0
        // would be taken for a repeat.
        if (fields->ran && fields->lastDate == now) return kRunning;
        fields->ran = true;
        fields->lastDate = now;
    }
    SpaceObject* object = LeafObject(input, 0);
    auto* agent = object ? static_cast<RObjectIA*>(object->agent) : nullptr;
    if (!agent || !object->object) return kRunning;
    // Already placed for this date, before a body orbiting it.
    if (agent->placed && agent->placedDate == now) return kRunning;
    placeBody(agent, LeafObject(input, 1), now);
    return kRunning;
}

// ---- the glue ----------------------------------------------------------------------

RObjectIA* GetObjectAI(SpaceObject* object) {
    if (!object) return nullptr;
    if (!object->agent) {
        RegisterAIDeleteHandlers();
        object->agent = new RObjectIA(object);
    }
    return static_cast<RObjectIA*>(object->agent);
}

RProcess* BuildObjectOrbitObject(RIA* agent, RPlan* /*node*/) {
    auto* own = dynamic_cast<RObjectIA*>(agent);
    if (!own) return nullptr;
    own->orbiting = true;
    return new RObjectOrbit(ObjectVar(own->Object()), ObjectVar(own->centre));
}

RPlan* MakeObjectOrbitObjectPlan(RIA* agent) {
    return new RPlan("ObjectOrbitObject", agent, nullptr, 0, BuildObjectOrbitObject);
}

void MakeObjectOrbit(SpaceObject* object, SpaceObject* centre, const Point3D* axis,
                     const Point3D* reference, float a, float b, float /*ignored*/, float period,
                     const Point3D* spinAxis, float spinPeriod) {
    RObjectIA* agent = GetObjectAI(object);
    if (!agent) return;
    const Vector3d u = unitOr(axis, Vector3d(1.0, 0.0, 0.0));
    const Vector3d ref = reference ? Widen(*reference) : Vector3d(0.0, 0.0, 0.0);
    agent->apoapsis = u;
    agent->plane = PerpendicularUnitInPlaneValue(u, ref);
    agent->spinAxis = unitOr(spinAxis, Vector3d(0.0, 1.0, 0.0));
    // Each value is replaced on its own, so a of 0 beside b of 12000 becomes 10000 and 12000, a
    // pair that placeBody does not move. A spin period of 0 becomes 10000, so spin cannot be
    // turned off from here.
    agent->a = positiveOr(a, 10000.0);
    agent->b = positiveOr(b, 8000.0);
    agent->period = positiveOr(period, 10000.0);
    agent->spinPeriod = positiveOr(spinPeriod, 10000.0);
    agent->centre = centre;
    agent->SetPlan(MakeObjectOrbitObjectPlan(agent));
}

int TickObjectAI(SpaceObject* object) {
    if (!object || !object->agent) return 0;
    static_cast<RObjectIA*>(object->agent)->Tick(0);
    return 1;
}

void OnObjectDeletedAI(SpaceObject* object) {
    if (!object) return;
    if (object->agent) deleteAgent(static_cast<RObjectIA*>(object->agent));
    // The bodies orbiting it stop where they are.
    RObjectIA* older = nullptr;
    for (RObjectIA* agent = g_objects.newest; agent; agent = older) {
        // Read before the delete below, which frees the agent that holds the link.
        older = agent->Older();
        if (agent->centre == object || agent->Object() == object) deleteAgent(agent);
    }
    ReleaseShipAgentsOfObject(object);
}

// The destructor moves the head on, so reading it afresh each time ends the loop.
void DeleteAllObjectAIs() {
    while (RObjectIA* agent = g_objects.newest) deleteAgent(agent);
}

void objectAgentsReset() {
    while (RObjectIA* agent = g_objects.newest) {
        agent->DetachObject();  // the bodies may be gone already
        delete agent;
    }
    // The list is empty by now; this sets the serial count back to 0, which DeleteAllObjectAIs
    // does not do.
    g_objects = ObjectAgents{};
}
