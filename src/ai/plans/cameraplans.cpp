/*
 * Builds the trees that keep a camera ship on a followed ship. Each builder checks its node and
 * agent, then calls follow with a small maker function for its own goal process. follow stores the
 * target, creates the shared variables and races that goal process against RUpdateShipCoordsX,
 * which works on the same two points.
 */
#include "ai/plans/cameraplans.h"

#include "ai/flight/coords.h"
#include "ai/flight/shipagent.h"
#include "ai/manoeuvres/camerafollow.h"
#include "ai/plans/flightplans.h"

namespace {

// The camera's agent and ship, or null.
RShipIA* cameraAgent(RIA* agent) {
    // A null or foreign agent fails the cast, and an agent without a ship is turned into null too,
    // so callers need one test.
    auto* shipAgent = dynamic_cast<RShipIA*>(agent);
    return shipAgent && shipAgent->Ship() ? shipAgent : nullptr;
}

// The goal-setter beside the placing update, both on the followed ship.
RProcess* follow(RShipIA* camera, ShipRecord* followed,
                 RProcess* (*make)(RRSVar* camera, RRSVar* followed, RRSVar* s1, RRSVar* s2,
                                   const RPlan* node),
                 const RPlan* node) {
    // Happens during the build, so the agent's target changes as soon as a tree is requested.
    camera->StoreTarget(followed);
    PlanBuildBegin();
    RRSVar* cameraVar = ShipVar(camera->Ship());
    RRSVar* followedVar = ShipVar(followed);
    RRSVar* s1 = PointVar(kPlanZero);
    RRSVar* s2 = PointVar(kPlanUp);
    // make is called between PlanBuildBegin and PlanBuildEnd, so the variables it creates belong
    // to the same build as the ones above.
    RProcess* root = new RDisabling(make(cameraVar, followedVar, s1, s2, node),
                                    new RUpdateShipCoordsX(cameraVar, followedVar, s1, s2));
    return PlanBuildEnd(root);
}

}  // namespace

CameraFollowPlan::CameraFollowPlan(RIA* agent, ShipRecord* ship, double distance, double angle)
    : RPlan("CameraFollowPlan", agent, nullptr, 0, BuildCameraFollow),
      ship(ship),
      distance(distance),
      angle(angle) {}

CameraFollowPlan2::CameraFollowPlan2(RIA* agent, ShipRecord* ship, double x, double y, double z)
    : RPlan("CameraFollowPlan2", agent, nullptr, 0, BuildCameraFollow2),
      ship(ship),
      x(x),
      y(y),
      z(z) {}

RPlan* MakeCameraFollowPlan(RIA* agent, ShipRecord* ship, double distance, double angle) {
    return new CameraFollowPlan(agent, ship, distance, angle);
}

RPlan* MakeCameraFollowPlan2(RIA* agent, ShipRecord* ship, double x, double y, double z) {
    return new CameraFollowPlan2(agent, ship, x, y, z);
}

RProcess* BuildCameraFollow(RIA* agent, RPlan* node) {
    auto* plan = dynamic_cast<CameraFollowPlan*>(node);
    RShipIA* camera = cameraAgent(agent);
    if (!plan || !camera) return nullptr;
    // The lambda captures nothing, which lets it convert to the plain function pointer follow
    // takes; the node therefore travels as an argument.
    return follow(
        camera, plan->ship,
        [](RRSVar* c, RRSVar* f, RRSVar* s1, RRSVar* s2, const RPlan* n) -> RProcess* {
            // static_cast is enough, because the dynamic_cast above has already settled the node's
            // class.
            const auto* p = static_cast<const CameraFollowPlan*>(n);
            return new RCameraFollow(c, f, DoubleVar(p->distance), DoubleVar(p->angle), s1, s2);
        },
        plan);
}

RProcess* BuildCameraFollow2(RIA* agent, RPlan* node) {
    auto* plan = dynamic_cast<CameraFollowPlan2*>(node);
    RShipIA* camera = cameraAgent(agent);
    if (!plan || !camera) return nullptr;
    return follow(
        camera, plan->ship,
        [](RRSVar* c, RRSVar* f, RRSVar* s1, RRSVar* s2, const RPlan* n) -> RProcess* {
            const auto* p = static_cast<const CameraFollowPlan2*>(n);
            // The offsets are read from the node during the build, so later changes to the node
            // reach the camera only through a new tree.
            return new RCameraFollow2(c, f, DoubleVar(p->x), DoubleVar(p->y), DoubleVar(p->z), s1,
                                      s2);
        },
        plan);
}
