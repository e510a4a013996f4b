// Squadrons of computer ships, and the approach that keeps clear of enemies.
//
// A squadron is an agent standing for a group of ships with a leader. The
// squadrons form one list, ticked once per frame beside the ships; a
// squadron whose members are all gone is deleted at the next tick. Nothing
// in the game makes a squadron yet: AddSquadron is there for the code that
// will, and for the tests.
//
// RStopSquadron flies a ship to a point and stops it there while keeping
// the clearance from at most two enemies that lie across its way: each
// step it writes where the ship should be one AI time step later and which
// way it should head, for a coordinate update beside it to steer by.
#pragma once

#include <vector>

#include "ai/flight/leaf.h"
#include "ai/kernel/agent.h"

struct ShipRecord;

class RSquadron : public RIA {
public:
    explicit RSquadron(const char* name) : RIA(name) {}

    // Appends the ship (once); the first member becomes the leader.
    void AddMember(ShipRecord* ship);
    bool HasMember(const ShipRecord* ship) const;
    // Takes the ship out; when it led, the first member left leads (none
    // when none is left). False when it was not a member.
    bool RemoveMember(const ShipRecord* ship);

    const std::vector<ShipRecord*>& Members() const { return members_; }
    ShipRecord* Leader() const { return leader_; }
    RSquadron* Next() const { return next_; }

private:
    friend void AddSquadron(RSquadron* squadron);
    friend void TickSquadrons();
    friend void squadronsReset();

    RSquadron* next_ = nullptr;
    std::vector<ShipRecord*> members_;
    ShipRecord* leader_ = nullptr;
};

// Appends the squadron to the list, which owns it from then on.
void AddSquadron(RSquadron* squadron);
// The first squadron of the list, or null.
RSquadron* FirstSquadron();
// The first squadron whose members include the ship, or null.
RSquadron* FindShipSquadron(const ShipRecord* ship);
// Deletes the squadrons without members, then ticks the others in order.
void TickSquadrons();
// The deleted ship leaves the first squadron it belongs to.
void RemoveShipFromSquadrons(ShipRecord* ship);
// Deletes every squadron (the AI's shutdown and the tests).
void squadronsReset();

// Inputs: 0 the ship's agent (a pointer variable), 1 the destination
// (point), 2 the clearance (double). Outputs: 0 the position to reach one
// AI time step later, 1 the heading (points). Never ends.
class RStopSquadron : public RLeafProcess<RStopSquadron> {
public:
    static constexpr const char* kName = "RStopSquadron";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RStopSquadron(RRSVar* agent, RRSVar* destination, RRSVar* clearance, RRSVar* position,
                  RRSVar* heading)
        : RLeafProcess(RRSVarList(agent, destination, clearance), RRSVarList(position, heading)) {}
};

// The geometry of the approach, public for the tests. P is the ship's
// position, c the clearance; every point is a world position.
struct ObstacleConeValue {
    Vector3d u;    // unit direction from P to the obstacle point
    double alpha;  // half-angle under which the clearance circle is seen
};
ObstacleConeValue ObstacleCone(const Vector3d& p, const Vector3d& o, double c);
// The point at the clearance beside o on the side of a's line: o - c p,
// p the unit direction across a towards b.
Vector3d PassingPoint(const Vector3d& a, const Vector3d& b, const Vector3d& o, double c);
// One step along P -> W -> T on the stop profile (top speed vmax,
// deceleration amax, time step dt): the position and the heading.
void DetourLegStep(const Vector3d& p, const Vector3d& w, const Vector3d& t, double dt, double vmax,
                   double amax, Vector3d& position, Vector3d& heading);
// The enemies of the agent inside the corridor from its ship to the
// destination (along the way, within twice the clearance of the line):
// the nearest two along the way, nearer first, as world positions.
int FindWayObstacles(RShipIA* agent, const Vector3d& destination, double c, Vector3d out[2]);
// Whether the way from P along the unit direction d is blocked by the
// obstacles (count 0 to 2, nearer first), and then the point to pass by.
bool ApproachPassingPoint(const Vector3d& p, const Vector3d& d, const Vector3d o[2], int count,
                          double c, Vector3d& w);
// The passing point when two obstacles (o1 nearer along the way) block D.
Vector3d TwoObstaclePassingPoint(const Vector3d& p, const Vector3d& d, const Vector3d& o1,
                                 const ObstacleConeValue& k1, const Vector3d& o2,
                                 const ObstacleConeValue& k2, double c);
