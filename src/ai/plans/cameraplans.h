// The plans that fly the external camera (the ship named "external camera")
// after a ship: at a distance and an angle off its tail, or at an offset in
// its axes. The camera is placed on its goal each step.
#pragma once

#include "ai/kernel/plan.h"

class RIA;
struct ShipRecord;

class CameraFollowPlan : public RPlan {
public:
    CameraFollowPlan(RIA* agent, ShipRecord* ship, double distance, double angle);
    ShipRecord* ship;
    double distance, angle;
};

class CameraFollowPlan2 : public RPlan {
public:
    CameraFollowPlan2(RIA* agent, ShipRecord* ship, double x, double y, double z);
    ShipRecord* ship;
    double x, y, z;
};

// New nodes, owned by whoever installs them.
RPlan* MakeCameraFollowPlan(RIA* agent, ShipRecord* ship, double distance, double angle);
RPlan* MakeCameraFollowPlan2(RIA* agent, ShipRecord* ship, double x, double y, double z);

// Each stores the followed ship as the agent's target first; null for an
// agent without a ship.
RProcess* BuildCameraFollow(RIA* agent, RPlan* node);
RProcess* BuildCameraFollow2(RIA* agent, RPlan* node);
