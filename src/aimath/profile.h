// Speed profiles along a line: stages of constant speed joined by stages of
// constant acceleration or deceleration, the speed changes pinned to fixed
// points. Each position function writes where an object on the profile at
// x0 now will be dt seconds later; its return value is always 1.
//
// Positions are signed distances along the line (world units, increasing
// in the direction of motion); speeds and rates (speed units per second)
// are magnitudes; times are seconds. A position or a time exactly on a
// boundary between stages belongs to the later stage; the first stage
// extends backwards and the last forwards without limit. An object inside
// a stage of speed 0 stays where it is. Pure functions.
#pragma once

// vhigh, decelerating at rate to reach vlow exactly at 0, then vlow.
int PositionDtFromNowForStepDown(double& out, double x0, double dt, double vlow, double vhigh,
                                 double rate);
// vlow before 0, accelerating at rate from 0 up to vhigh, then vhigh.
int PositionDtFromNowForStepUp(double& out, double x0, double dt, double vlow, double vhigh,
                               double rate);
// vhigh, decelerating at rateDown to vlow at 0, vlow held until `hold`,
// accelerating at rateUp back to vhigh, then vhigh.
int PositionDtFromNowForStepUpDown(double& out, double x0, double dt, double hold, double vlow,
                                   double vhigh, double rateDown, double rateUp);
// vs before 0, accelerating at rateUp towards vm, cruising at vm,
// decelerating at rateDown to reach vf exactly at D, then vf. When D is too
// short for a cruise the peak stays below vm.
int PositionDtFromNowForRampProfile(double& out, double x0, double dt, double D, double vs,
                                    double vm, double vf, double rateDown, double rateUp);
// vc, decelerating at rate to reach vmid at D (D at or before 0), vmid
// held, decelerating at rate to reach ve at 0, then ve.
int PositionDtFromNowForRampProfile2(double& out, double x0, double dt, double D, double ve,
                                     double vmid, double vc, double rate);
// vs before 0, accelerating at rate from 0 to vm, cruising at vm until D,
// accelerating at rate to vt, then vt. A vm of exactly 0 is logged and
// leaves x0 where it is.
int PositionTimeDtFromNowForStepUp2x(double& out, double x0, double dt, double D, double vs,
                                     double vm, double vt, double rate);

// y on the ramp from (x1, y1) to (x2, y2), held at the end values outside
// it; x2 not above x1 is logged and gives 0.
double GetYOnRamp(double x1, double y1, double x2, double y2, double x);
// 0 at `from`, 1 at `to`, linear between, clamped (either direction).
double FractionAlongRange(double x, double from, double to);
// The smallest integer not below max(16, min(n, 1 / x)): the look-ahead
// steps of a predicted path; a step x of 0 leaves n.
int ClampStepCount(int n, double x);
