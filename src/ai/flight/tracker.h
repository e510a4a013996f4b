// A computer ship's perception of another ship: the target tracker. While
// the tracked ship can be seen the tracker copies its pose and derives its
// motion from the pose history; while it cannot, the tracker dead-reckons
// it. A fully cloaked ship is seen only in short random glimpses: it stays
// seen for a random "lost" delay after the tracker finds it cloaked, then
// unseen for a longer random "regain" delay, and so on; both delays depend
// on the distance. A ship that is not fully cloaked, whose shield shows a
// hit ripple, or that the external camera watches is always seen.
//
// A tracker advances at most once per frame (gameGetFrameCount): every
// getter brings it up to the present frame first, so all readers in one
// frame see the same state and draw no more random numbers. The agent that
// owns it keeps it in its tracker list (ai/flight/shipagent.h) and removes
// it when the tracked ship is deleted; the tracker does not own either ship.
#pragma once

#include "aimath/vector3d.h"
#include "host/types.h"

struct ShipRecord;

class RTargetTracker {
public:
    // The delays are in updates, the distances in world units: at and below
    // `nearDistance` the near values hold, at and above `farDistance` the
    // far ones, linearly between. The tracker starts from the tracked
    // ship's present state (dead-reckoned once when the observer moves
    // earlier in the frame), seen unless the ship is fully cloaked.
    RTargetTracker(ShipRecord* observer, ShipRecord* tracked, int nearLostMin, int nearLostMax,
                   int nearRegainMin, int nearRegainMax, double nearDistance, int farLostMin,
                   int farLostMax, int farRegainMin, int farRegainMax, double farDistance);
    RTargetTracker(const RTargetTracker&) = delete;
    RTargetTracker& operator=(const RTargetTracker&) = delete;

    // Brings the tracker up to the present frame; nothing when already done
    // in this frame.
    void Update();
    // Advances the stored state by one AI time step: turn, then velocity,
    // then position along the new orientation.
    void Extrapolate();
    // After Update: 0 while seen, else the updates counted since the regain
    // delay began (the update that loses the ship reports the lost delay
    // plus one).
    int TicksUnseen();

    // Copies of the state after Update. Position and orientation are world
    // values; velocity, acceleration and angular velocity are in the
    // tracked ship's own frame (per second).
    Vector3d GetPosition();
    Vector3d GetVelocity();
    Matrix3d GetOrientation();
    Vector3d GetAngularVelocity();
    Vector3d GetAcceleration();

    ShipRecord* Observer() const { return observer_; }
    ShipRecord* Tracked() const { return tracked_; }
    // The state as it stands, without an update (tests, diagnostics, and
    // the plan value functions, which must not advance the tracker).
    bool Visible() const { return visible_ != 0; }
    const Vector3d& PositionAsItStands() const { return position_; }
    const Matrix3d& OrientationAsItStands() const { return orientation_; }
    int LostDelay() const { return lostDelay_; }
    int RegainDelay() const { return regainDelay_; }
    int TickCounter() const { return tickCounter_; }

    // The next tracker of the same agent (the agent's list).
    RTargetTracker* next = nullptr;

private:
    // Whether nothing hides the tracked ship this frame.
    bool plainlyVisible() const;
    // A delay drawn between the ramps of the minima and the maxima at the
    // observer's distance: one AIRandom draw, truncated towards zero.
    int drawDelay(int nearMin, int farMin, int nearMax, int farMax) const;
    // Position and orientation copied from the tracked ship's 3D object,
    // the rates from its pose history, and one step ahead when the observer
    // moves before it in the frame.
    void observe();

    int visible_ = 0;
    int nearLostMin_, nearLostMax_, farLostMin_, farLostMax_;
    int nearRegainMin_, nearRegainMax_, farRegainMin_, farRegainMax_;
    double nearDistance_, farDistance_;
    int lostDelay_ = 0;    // 0 when none runs
    int regainDelay_ = 0;  // 0 when none runs
    int tickCounter_ = 0;
    ShipRecord* observer_;
    ShipRecord* tracked_;
    Vector3d position_;
    Vector3d velocity_;
    Vector3d angularVelocity_;
    Vector3d acceleration_;
    Matrix3d orientation_;
    u32 frameStamp_ = 0;
};
