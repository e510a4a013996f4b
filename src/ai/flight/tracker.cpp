/*
 * Keeps one ship's estimate of where another is and how it moves, even while that ship is cloaked.
 * Each getter first calls Update, which settles once a frame whether the tracked ship counts as
 * seen, then reads its real state or carries the last estimate one step forward. A ship that stays
 * cloaked alternates between seen and unseen spells, their lengths drawn at random between bounds
 * that depend on distance.
 */
#include "ai/flight/tracker.h"

#include "ai/flight/objdistance.h"
#include "ai/flight/timestep.h"
#include "ai/flight/velocities.h"
#include "aimath/airandom.h"
#include "aimath/profile.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "shell/frameclock.h"
#include "ship/core/ship.h"
#include "ship/effects/shield.h"

namespace {

// The AI's distance between the two ships; 0 while either has no 3D object.
double distanceBetween(const ShipRecord* a, const ShipRecord* b) {
    return a->object && b->object ? AIObjectDistance(a, b) : 0.0;
}

}  // namespace

RTargetTracker::RTargetTracker(ShipRecord* observer, ShipRecord* tracked, int nearLostMin,
                               int nearLostMax, int nearRegainMin, int nearRegainMax,
                               double nearDistance, int farLostMin, int farLostMax,
                               int farRegainMin, int farRegainMax, double farDistance)
    : nearLostMin_(nearLostMin),
      nearLostMax_(nearLostMax),
      farLostMin_(farLostMin),
      farLostMax_(farLostMax),
      nearRegainMin_(nearRegainMin),
      nearRegainMax_(nearRegainMax),
      farRegainMin_(farRegainMin),
      farRegainMax_(farRegainMax),
      nearDistance_(nearDistance),
      farDistance_(farDistance),
      observer_(observer),
      tracked_(tracked) {
    // The real state is read even for a cloaked ship, so extrapolation has a true start; the stamp
    // keeps an Update in this same frame from counting again.
    observe();
    frameStamp_ = gameGetFrameCount();
    visible_ = (tracked_->flags & kShipCloaked) ? 0 : 1;
}

void RTargetTracker::observe() {
    if (const Object3D* object = tracked_->object) {
        const Point3D& p = object->position;
        position_ = Vector3d(p.x, p.y, p.z);
        orientation_ = Matrix3d(object->orientation.m);
    }
    ComputeObjectVelocities(tracked_, velocity_, acceleration_, angularVelocity_);
    if (ShipUpdatedBefore(observer_, tracked_)) Extrapolate();
}

bool RTargetTracker::plainlyVisible() const {
    if (!(tracked_->flags & kShipCloaked)) return true;
    if (tracked_->shield && tracked_->shield->ripples) return true;
    return host::equalNoCase(observer_->name, kExternalCameraName);  // it sees every ship
}

int RTargetTracker::drawDelay(int nearMin, int farMin, int nearMax, int farMax) const {
    const double d = distanceBetween(observer_, tracked_);
    const double lo = GetYOnRamp(nearDistance_, nearMin, farDistance_, farMin, d);
    const double hi = GetYOnRamp(nearDistance_, nearMax, farDistance_, farMax, d);
    // Bounds of 10 and 15 with a random value of 0.5 give 12.5, which the cast cuts to 12 updates.
    return static_cast<int>(lo + AIRandom(0) * (hi - lo));
}

void RTargetTracker::Update() {
    const u32 frame = gameGetFrameCount();
    // Without this check, each getter called in a frame would advance the counter and the estimate
    // by another step.
    if (frameStamp_ == frame) return;
    frameStamp_ = frame;
    if (plainlyVisible()) {
        visible_ = 1;
        lostDelay_ = regainDelay_ = tickCounter_ = 0;
    } else if (visible_ && lostDelay_ == 0) {
        // Just found cloaked: it stays seen for the lost delay.
        tickCounter_ = 0;
        lostDelay_ = drawDelay(nearLostMin_, farLostMin_, nearLostMax_, farLostMax_);
        tickCounter_ = 1;
    } else if (visible_) {
        // With a delay of 10, the first cloaked update and nine more count up to 10; the eleventh
        // marks the ship unseen.
        if (tickCounter_ < lostDelay_) {
            ++tickCounter_;
        } else {
            visible_ = 0;
            lostDelay_ = regainDelay_ = 0;
            ++tickCounter_;
        }
    } else if (regainDelay_ == 0) {
        // The first unseen update: it stays unseen for the regain delay.
        tickCounter_ = 0;
        regainDelay_ = drawDelay(nearRegainMin_, farRegainMin_, nearRegainMax_, farRegainMax_);
        tickCounter_ = 1;
    } else if (tickCounter_ < regainDelay_) {
        ++tickCounter_;
    } else {
        // Zero delays make a ship still cloaked at the next update start a new lost delay.
        lostDelay_ = regainDelay_ = 0;
        visible_ = 1;
        ++tickCounter_;
    }
    if (visible_)
        observe();
    else
        Extrapolate();
}

// Velocity is held in the tracked ship's own frame, so the orientation is turned first and then
// rotates the step into the world. Acceleration and angular velocity stay as last read.
void RTargetTracker::Extrapolate() {
    const double dt = GetAITimeStep();
    orientation_ = orientation_ * RotationFromAxisAngle(angularVelocity_ * dt);
    velocity_ = velocity_ + acceleration_ * dt;
    position_ = position_ + orientation_ * (velocity_ * dt);
}

int RTargetTracker::TicksUnseen() {
    Update();
    return visible_ ? 0 : tickCounter_;
}

Vector3d RTargetTracker::GetPosition() {
    Update();
    return position_;
}

Vector3d RTargetTracker::GetVelocity() {
    Update();
    return velocity_;
}

Matrix3d RTargetTracker::GetOrientation() {
    Update();
    return orientation_;
}

Vector3d RTargetTracker::GetAngularVelocity() {
    Update();
    return angularVelocity_;
}

Vector3d RTargetTracker::GetAcceleration() {
    Update();
    return acceleration_;
}
