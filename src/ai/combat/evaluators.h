// How a ship agent's ship stands relative to its target: six aspect
// features (on which side of the target the ship lies) and the logarithm
// of the distance. The plan value functions weigh them on every
// evaluation, so each is cheap and defined for every situation: 0.0
// without a target, never NaN.
//
// The aspect features read the target's pose from the agent's tracker as
// it stands, without bringing the tracker up to the frame, so a cloaked or
// unseen target is measured where the tracker last put it. The distance
// uses both ships' true positions.
#pragma once

class RShipIA;

// max(0, +-axis . u), where axis is the target's forward (Z), up (Y) or
// right (X) axis as tracked and u the unit vector from the tracked target
// to the ship; in [0, 1]. 0 when the ship stands at the tracked position.
double TargetAxisZPlus(RShipIA* agent);   // ahead of the target
double TargetAxisZMinus(RShipIA* agent);  // behind it
double TargetAxisYPlus(RShipIA* agent);   // above it
double TargetAxisYMinus(RShipIA* agent);  // below it
double TargetAxisXPlus(RShipIA* agent);   // to its right
double TargetAxisXMinus(RShipIA* agent);  // to its left
// ln of the true distance between the two ships' objects; -1e30 at a
// distance of exactly 0.
double TargetLogDistance(RShipIA* agent);

constexpr int kTargetEvaluatorCount = 7;
using TargetEvaluator = double (*)(RShipIA* agent);
// The seven in the order the plan value functions use them.
extern const TargetEvaluator kTargetEvaluators[kTargetEvaluatorCount];
