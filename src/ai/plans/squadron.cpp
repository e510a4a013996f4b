/*
 * Groups ships into squadrons on one linked list, and works out, step by step, an approach to a
 * point that bends around enemies in the way. The two halves share no state. An approach step
 * turns a frame to face the destination, collects up to two enemies in the corridor, and asks
 * through their cones whether the straight way is blocked. It then moves along either the detour
 * through a passing point or the straight line, on the same stop profile. No detour is remembered:
 * each step works it out afresh from the ship's present position.
 */
#include "ai/plans/squadron.h"

#include <algorithm>
#include <cmath>

#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "aimath/geometry.h"
#include "aimath/profile.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"

namespace {

struct Squadrons {
    RSquadron* first = nullptr;
};
Squadrons g_squadrons;

}  // namespace

void RSquadron::AddMember(ShipRecord* ship) {
    if (!ship || HasMember(ship)) return;
    members_.push_back(ship);
    if (!leader_) leader_ = ship;
}

bool RSquadron::HasMember(const ShipRecord* ship) const {
    return std::find(members_.begin(), members_.end(), ship) != members_.end();
}

bool RSquadron::RemoveMember(const ShipRecord* ship) {
    auto it = std::find(members_.begin(), members_.end(), ship);
    if (it == members_.end()) return false;
    members_.erase(it);
    if (leader_ == ship) leader_ = members_.empty() ? nullptr : members_.front();
    return true;
}

// The squadron must not be in the list already: clearing its next_ would cut off those behind it,
// and the append would then link it to itself. Give it a member before the next TickSquadrons,
// which deletes empty squadrons.
void AddSquadron(RSquadron* squadron) {
    if (!squadron) return;
    squadron->next_ = nullptr;
    RSquadron** link = &g_squadrons.first;
    while (*link) link = &(*link)->next_;
    *link = squadron;
}

RSquadron* FirstSquadron() { return g_squadrons.first; }

RSquadron* FindShipSquadron(const ShipRecord* ship) {
    for (RSquadron* s = g_squadrons.first; s; s = s->Next())
        if (s->HasMember(ship)) return s;
    return nullptr;
}

void TickSquadrons() {
    // Walking by the address of the link lets the head be taken out like any other squadron.
    // Deletion is finished before the first Tick, so the second loop meets only squadrons that had
    // members when it began.
    RSquadron** link = &g_squadrons.first;
    while (RSquadron* s = *link) {
        if (s->members_.empty()) {
            *link = s->next_;
            delete s;
        } else {
            link = &s->next_;
        }
    }
    for (RSquadron* s = g_squadrons.first; s; s = s->next_) s->Tick(0);
}

void RemoveShipFromSquadrons(ShipRecord* ship) {
    // A null ship finds no squadron, since AddMember never stores null. A squadron emptied here
    // stays in the list until TickSquadrons.
    if (RSquadron* s = FindShipSquadron(ship)) s->RemoveMember(ship);
}

void squadronsReset() {
    while (RSquadron* s = g_squadrons.first) {
        // The head moves on before the delete, because next_ can't be read from a deleted
        // squadron.
        g_squadrons.first = s->next_;
        delete s;
    }
}

// ---- the approach -------------------------------------------------------------

ObstacleConeValue ObstacleCone(const Vector3d& p, const Vector3d& o, double c) {
    ObstacleConeValue cone;
    cone.u = o - p;
    const double l = cone.u.Normalize();
    // Outside the clearance the edge is the tangent: c = 100 and l = 200 give asin(0.5), 30
    // degrees. At or inside it no tangent exists, so atan2 takes over, running from 45 degrees at
    // l = c to 90 at l = 0; l = 50 gives about 63.
    cone.alpha = l > c ? SafeAsin(c / l) : std::atan2(c, l);
    return cone;
}

Vector3d PassingPoint(const Vector3d& a, const Vector3d& b, const Vector3d& o, double c) {
    // Removing b's part along the unit vector a leaves the side on which the obstacle lies. With a
    // = (0,0,1), b = (0.6,0,0.8), o = (60,0,80) and c = 100, across becomes (1,0,0) and the point
    // (-40,0,80). An obstacle dead ahead has no side, so any perpendicular serves.
    Vector3d across = b - a * a.Dot(b);
    if (across.Length() < 1e-12)
        across = Vector3d::AnyPerpendicular(a);
    else
        across.Normalize();
    return o - across * c;
}

namespace {

// Where the stop profile puts the ship one step on, as a signed position
// relative to the goal, from `remaining` before it.
double stopProfileStep(double remaining, double dt, double vmax, double amax) {
    double s = 0.0;
    PositionDtFromNowForStepDown(s, -remaining, dt, 0.0, vmax, amax);
    return s;
}

}  // namespace

void DetourLegStep(const Vector3d& p, const Vector3d& w, const Vector3d& t, double dt, double vmax,
                   double amax, Vector3d& position, Vector3d& heading) {
    Vector3d e1 = w - p;
    const double l1 = e1.Normalize();
    Vector3d e2 = t - w;
    const double l2 = e2.Normalize();
    // The profile covers both legs as one length, so the ship doesn't brake for w. The goal is at
    // 0 and w at -l2: with l1 = 300 and l2 = 400, s = -650 lies 50 along the first leg, and s =
    // -380 lies 20 past w on the second.
    const double s = stopProfileStep(l1 + l2, dt, vmax, amax);
    if (s < -l2) {
        position = p + e1 * (s + l1 + l2);
        heading = e1;
    } else {
        position = t + e2 * s;
        heading = e2;
    }
}

Vector3d TwoObstaclePassingPoint(const Vector3d& p, const Vector3d& d, const Vector3d& o1,
                                 const ObstacleConeValue& k1, const Vector3d& o2,
                                 const ObstacleConeValue& k2, double c) {
    // One cone inside the other: skirting the outer one passes both (the
    // inner cone's edges would lead through the outer obstacle).
    const double apart = SafeAcos(k1.u.Dot(k2.u));
    // Angles decide the nesting: half-angles of 50 and 10 degrees with axes 30 apart give 40 <=
    // 50, so the second cone lies inside the first.
    if (apart + k2.alpha <= k1.alpha) return PassingPoint(d, k1.u, o1, c);
    if (apart + k1.alpha <= k2.alpha) return PassingPoint(d, k2.u, o2, c);
    Vector3d t1, t2;
    ConeBoundaryDirections(k1.u, k1.alpha, k2.u, k2.alpha, t1, t2);
    // The larger dot product with d is the smaller turn away from the destination; a tie takes t1.
    // The point is then set beside whichever obstacle comes first along d.
    const Vector3d a = d.Dot(t2) > d.Dot(t1) ? t2 : t1;
    if ((o2 - p).Dot(d) < (o1 - p).Dot(d)) return PassingPoint(a, k1.u, o1, c);
    return PassingPoint(a, k2.u, o2, c);
}

namespace {

// An enemy across the way: its offset from the ship in the frame facing
// the destination (for the corridor test and the order) and its world
// position (for the geometry).
struct Obstacle {
    Vector3d q;
    Vector3d o;
};

// The nearest two enemies (along the way) inside the corridor, nearer
// first. Two enemies at the same distance stay two obstacles.
int findObstacles(RShipIA* agent, const ShipRecord* ship, const Vector3d& p, const Matrix3d& f,
                  double dist, double c, Obstacle out[2]) {
    int count = 0;
    for (ShipRecord* other = shipGetNext(nullptr); other; other = shipGetNext(other)) {
        if (other == ship || !other->object || !agent->FindEnemy(other)) continue;
        const Vector3d o = Widen(other->object->position);
        // In f's frame z runs along the way and x and y across it. The squares avoid a root: with
        // c = 100, x = 120 and y = 150 give 36900, under 40000, so that enemy counts.
        const Vector3d q = f.TransposeTimes(o - p);
        if (q.z < 0.0 || q.z > dist || q.x * q.x + q.y * q.y > 4.0 * c * c) continue;
        if (count < 2) {
            out[count++] = {q, o};
            continue;
        }
        // The two slots are unordered during the scan, so the farther one is looked up each time:
        // with 300 and 500 held, an enemy at 400 replaces the 500. The swap after the loop sets
        // the order callers rely on.
        const int far = out[1].q.z >= out[0].q.z ? 1 : 0;
        if (q.z < out[far].q.z) out[far] = {q, o};
    }
    if (count == 2 && out[1].q.z < out[0].q.z) std::swap(out[0], out[1]);
    return count;
}

}  // namespace

bool ApproachPassingPoint(const Vector3d& p, const Vector3d& d, const Vector3d o[2], int count,
                          double c, Vector3d& w) {
    if (count <= 0) return false;
    if (count == 1) {
        const ObstacleConeValue k = ObstacleCone(p, o[0], c);
        if (d.Dot(k.u) < std::cos(k.alpha)) return false;
        w = PassingPoint(d, k.u, o[0], c);
        return true;
    }
    const ObstacleConeValue k[2] = {ObstacleCone(p, o[0], c), ObstacleCone(p, o[1], c)};
    // The nearer obstacle is tried first, and the first one that blocks settles the point. The
    // turn from d to w is held against the half-angle: an obstacle 200 dead ahead with c = 100 has
    // 30 degrees, but its point needs only a turn of 26.6, so both cones decide.
    for (int i = 0; i < 2; ++i) {
        if (d.Dot(k[i].u) <= std::cos(k[i].alpha)) continue;
        // Past this obstacle's clearance point, or between both when the
        // way there still runs inside its cone.
        w = PassingPoint(d, k[i].u, o[i], c);
        Vector3d e = w - p;
        e.Normalize();
        if (e.Dot(d) > std::cos(k[i].alpha))
            w = TwoObstaclePassingPoint(p, d, o[0], k[0], o[1], k[1], c);
        return true;
    }
    return false;
}

int FindWayObstacles(RShipIA* agent, const Vector3d& destination, double c, Vector3d out[2]) {
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    if (!ship || !ship->object) return 0;
    const Vector3d p = Widen(ship->object->position);
    Matrix3d f(ship->object->orientation.m);
    Vector3d d = destination - p;
    const double dist = d.Normalize();
    // f has to face d before findObstacles runs, which reads q.z as the distance along the way.
    // Entries of out past the returned count are left unwritten.
    RotateToFace(f, d);
    Obstacle found[2];
    const int count = findObstacles(agent, ship, p, f, dist, c, found);
    for (int i = 0; i < count; ++i) out[i] = found[i].o;
    return count;
}

i16 RStopSquadron::Routine(RRSVarList* input, RRSVarList* output, RProcess* /*self*/) {
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    if (!ship || !ship->object) return kRunning;
    const Vector3d t = input->GetVector3(1);
    const double c = input->GetDouble(2);
    const double dt = GetAITimeStep();

    const Vector3d p = Widen(ship->object->position);
    Matrix3d f(ship->object->orientation.m);
    Vector3d d = t - p;
    const double dist = d.Normalize();
    RotateToFace(f, d);

    Obstacle obstacles[2];
    const int count = findObstacles(agent, ship, p, f, dist, c, obstacles);

    const double vmax = AIShipTopSpeed(ship);
    // Halving the acceleration doubles the stopping distance, so braking starts earlier: from
    // speed 10, an entry of 1 plans for 100 units instead of 50.
    const double amax = 0.5 * ship->maxAcceleration[2];

    Vector3d w;
    // Both entries are copied whatever the count; ApproachPassingPoint reads only the first count
    // of them.
    const Vector3d o[2] = {obstacles[0].o, obstacles[1].o};
    Vector3d position;
    Vector3d heading;
    if (ApproachPassingPoint(p, d, o, count, c, w)) {
        DetourLegStep(p, w, t, dt, vmax, amax, position, heading);
    } else {
        const double s = stopProfileStep(dist, dt, vmax, amax);
        // s is negative before the goal, so s + dist is the way covered in this step: dist = 500
        // and s = -480 move the ship 20 along d.
        position = p + d * (s + dist);
        heading = d;
    }

    if (output && output->Var(0)) output->SetPoint(0, position);
    if (output && output->Var(1)) output->SetPoint(1, heading);
    return kRunning;
}
