#include "aimath/profile.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "krx/core/debug.h"

namespace {

constexpr int kMaxStages = 5;
constexpr int kLeastSteps = 16;

// One stage: from `start` at `speed`, changing speed at `accel` (0 in a
// cruise) for `duration` seconds; a cruise lasts until the next stage's
// start. The first stage's start is not used: it reaches back without
// limit.
struct Stage {
    double start;
    double speed;
    double accel;
    double duration;
};

// The distance a change from speed p to q at rate r covers.
double changeLength(double p, double q, double rate) {
    return std::fabs(q * q - p * p) / (2.0 * rate);
}

class Profile {
public:
    void cruise(double start, double speed) { stages_[count_++] = {start, speed, 0.0, 0.0}; }
    // A change from speed p to q at rate r, beginning at `start`.
    void change(double start, double p, double q, double rate) {
        stages_[count_++] = {start, p, q > p ? rate : -rate, std::fabs(q - p) / rate};
    }
    // The same change pinned to end at `end`.
    void changeEndingAt(double end, double p, double q, double rate) {
        change(end - changeLength(p, q, rate), p, q, rate);
    }
    double follow(double x0, double dt);

private:
    double durationOf(int i) const;
    Stage stages_[kMaxStages] = {};
    int count_ = 0;
};

// The time to cover d >= 0 from speed p at acceleration a: the root of
// a/2 t^2 + p t = d in the form that stays exact when a is small and at the
// end of a deceleration (where the discriminant may round below 0).
double timeToCover(double d, double p, double a) {
    if (d <= 0.0) return 0.0;
    const double root = std::sqrt(std::max(0.0, p * p + 2.0 * a * d));
    const double denominator = p + root;
    return denominator > 0.0 ? 2.0 * d / denominator : 0.0;
}

double Profile::durationOf(int i) const {
    const Stage& s = stages_[i];
    if (s.accel != 0.0) return s.duration;
    const double length = stages_[i + 1].start - s.start;
    if (length <= 0.0) return 0.0;
    return s.speed > 0.0 ? length / s.speed : std::numeric_limits<double>::infinity();
}

double Profile::follow(double x0, double dt) {
    // The stage of x0: a position on a boundary belongs to the later stage.
    int k = 0;
    for (int i = count_ - 1; i >= 1; --i) {
        if (x0 >= stages_[i].start) {
            k = i;
            break;
        }
    }
    const Stage& here = stages_[k];
    if (here.accel == 0.0 && here.speed == 0.0) return x0;  // at rest on the profile
    // Stage start times, counted from the start of x0's stage (from the end
    // of the first stage when x0 lies in it), so that a stage without end
    // only puts the ones beyond it out of reach.
    double begin[kMaxStages] = {};
    const int anchor = std::max(k, 1);
    for (int i = anchor + 1; i < count_; ++i) begin[i] = begin[i - 1] + durationOf(i - 1);
    for (int i = anchor - 1; i >= 1; --i) begin[i] = begin[i + 1] - durationOf(i);
    double t = 0.0;
    if (k == 0)
        t = (x0 - stages_[1].start) / here.speed;
    else if (here.accel == 0.0)
        t = (x0 - here.start) / here.speed;
    else
        t = timeToCover(x0 - here.start, here.speed, here.accel);
    t += dt;
    // The stage of the new time: a time on a boundary belongs to the later stage.
    int j = 0;
    for (int i = count_ - 1; i >= 1; --i) {
        if (t >= begin[i]) {
            j = i;
            break;
        }
    }
    const Stage& there = stages_[j];
    if (j == 0) return stages_[1].start + there.speed * (t - begin[1]);
    if (there.speed == 0.0 && there.accel == 0.0) return there.start;
    const double tau = t - begin[j];
    return there.start + tau * (there.speed + there.accel * tau * 0.5);
}

}  // namespace

int PositionDtFromNowForStepDown(double& out, double x0, double dt, double vlow, double vhigh,
                                 double rate) {
    if (rate == 0.0) {
        out = x0 + vlow * dt;
    } else if (vhigh <= 0.0) {
        out = x0;
    } else if (x0 >= 0.0 && vlow == 0.0) {
        out = 0.0;  // the goal point itself
    } else {
        Profile p;
        p.cruise(0.0, vhigh);
        p.changeEndingAt(0.0, vhigh, vlow, rate);
        p.cruise(0.0, vlow);
        out = p.follow(x0, dt);
    }
    return 1;
}

int PositionDtFromNowForStepUp(double& out, double x0, double dt, double vlow, double vhigh,
                               double rate) {
    if (vhigh <= 0.0) {
        out = x0;
    } else if (rate == 0.0) {
        out = x0 + vlow * dt;
    } else if (x0 < 0.0 && vlow == 0.0) {
        out = x0;
    } else {
        Profile p;
        p.cruise(0.0, vlow);
        p.change(0.0, vlow, vhigh, rate);
        p.cruise(changeLength(vlow, vhigh, rate), vhigh);
        out = p.follow(x0, dt);
    }
    return 1;
}

int PositionDtFromNowForStepUpDown(double& out, double x0, double dt, double hold, double vlow,
                                   double vhigh, double rateDown, double rateUp) {
    if (vhigh <= 0.0) {
        out = x0;
    } else if (rateDown == 0.0) {
        out = x0 + vhigh * dt;
    } else if (rateUp <= 0.0) {
        PositionDtFromNowForStepDown(out, x0, dt, vlow, vhigh, rateDown);
    } else {
        Profile p;
        p.cruise(0.0, vhigh);
        p.changeEndingAt(0.0, vhigh, vlow, rateDown);
        p.cruise(0.0, vlow);
        p.change(hold, vlow, vhigh, rateUp);
        p.cruise(hold + changeLength(vlow, vhigh, rateUp), vhigh);
        out = p.follow(x0, dt);
    }
    return 1;
}

int PositionDtFromNowForRampProfile(double& out, double x0, double dt, double D, double vs,
                                    double vm, double vf, double rateDown, double rateUp) {
    if (vm <= 0.0) {
        out = x0;
        return 1;
    }
    if (rateUp <= 0.0) {
        out = x0 + vs * dt;
        return 1;
    }
    if (rateDown <= 0.0) return PositionDtFromNowForStepUp(out, x0, dt, vs, vm, rateUp);
    const double ru = rateUp, rd = rateDown;
    const double up = (vm * vm - vs * vs) / (2.0 * ru);
    const double down = (vm * vm - vf * vf) / (2.0 * rd);
    const bool noCruise = down + up >= D;
    if (noCruise) {
        if (vf > vs && D <= (vf * vf - vs * vs) / (2.0 * ru))
            return PositionDtFromNowForStepUp(out, x0, dt, vs, vf, ru);
        if (vf <= vs && (vs * vs - vf * vf) / (2.0 * rd) >= D) {
            PositionDtFromNowForStepDown(out, x0 - D, dt, vf, vs, rd);
            out += D;
            return 1;
        }
    }
    if ((x0 < 0.0 && vs <= 0.0) || (x0 >= D && vf <= 0.0)) {
        out = x0;
        return 1;
    }
    Profile p;
    p.cruise(0.0, vs);
    if (noCruise) {
        // A triangle: accelerate for t1 of the total time T, then decelerate.
        const double T = (std::sqrt((2.0 * D * ru * rd + rd * vs * vs + ru * vf * vf) * (ru + rd)) -
                          (ru * vf + rd * vs)) /
                         (ru * rd);
        const double t1 = (T * rd - vs + vf) / (ru + rd);
        const double peak = vs + ru * t1;
        p.change(0.0, vs, peak, ru);
        p.changeEndingAt(D, peak, vf, rd);
    } else {
        p.change(0.0, vs, vm, ru);
        p.cruise(changeLength(vs, vm, ru), vm);
        p.changeEndingAt(D, vm, vf, rd);
    }
    p.cruise(D, vf);
    out = p.follow(x0, dt);
    return 1;
}

int PositionDtFromNowForRampProfile2(double& out, double x0, double dt, double D, double ve,
                                     double vmid, double vc, double rate) {
    if (vc <= 0.0) {
        out = x0;
        return 1;
    }
    if (rate == 0.0) {
        out = x0 + vc * dt;
        return 1;
    }
    if (vmid == 0.0) {
        PositionDtFromNowForStepDown(out, x0 - D, dt, 0.0, vc, rate);
        out += D;
        return 1;
    }
    // Where the second deceleration begins.
    if ((ve * ve - vmid * vmid) / (2.0 * rate) < D)
        return PositionDtFromNowForStepDown(out, x0, dt, ve, vc, rate);
    if (x0 > 0.0 && ve == 0.0) {
        out = x0;
        return 1;
    }
    Profile p;
    p.cruise(0.0, vc);
    p.changeEndingAt(D, vc, vmid, rate);
    p.cruise(D, vmid);
    p.changeEndingAt(0.0, vmid, ve, rate);
    p.cruise(0.0, ve);
    out = p.follow(x0, dt);
    return 1;
}

int PositionTimeDtFromNowForStepUp2x(double& out, double x0, double dt, double D, double vs,
                                     double vm, double vt, double rate) {
    if (vs <= 0.0) {
        out = x0;
        return 1;
    }
    if (vm == 0.0) {
        // A cruise at 0 between the ramps could never be crossed.
        debug_printf("Unexpected Vm == 0.0 in PositionTimeDtFromNowForStepUp2x\n");
        out = x0;
        return 1;
    }
    if (rate <= 0.0) {
        out = x0 + vs * dt;
        return 1;
    }
    // The first ramp does not end before D.
    if ((vm * vm - vs * vs) / (2.0 * rate) > D)
        return PositionDtFromNowForStepUp(out, x0, dt, vs, vt, rate);
    Profile p;
    p.cruise(0.0, vs);
    p.change(0.0, vs, vm, rate);
    p.cruise(changeLength(vs, vm, rate), vm);
    p.change(D, vm, vt, rate);
    p.cruise(D + changeLength(vm, vt, rate), vt);
    out = p.follow(x0, dt);
    return 1;
}

double GetYOnRamp(double x1, double y1, double x2, double y2, double x) {
    if (!(x2 > x1)) {
        debug_printf("Error : Bad args for GetYOnRamp (x1 >= x2)!\n");
        return 0.0;
    }
    if (x <= x1) return y1;
    if (x >= x2) return y2;
    return y1 + (x - x1) / (x2 - x1) * (y2 - y1);
}

double FractionAlongRange(double x, double from, double to) {
    if (to <= from) {
        if (x <= to) return 1.0;
        if (x >= from) return 0.0;
    } else {
        if (x <= from) return 0.0;
        if (x >= to) return 1.0;
    }
    return (x - from) / (to - from);
}

int ClampStepCount(int n, double x) {
    // 1 / 0 is infinite and leaves n; a NaN step also leaves n.
    const double inverse = 1.0 / x;
    double v = inverse < n ? inverse : static_cast<double>(n);
    if (!(v >= kLeastSteps)) v = kLeastSteps;
    return static_cast<int>(std::ceil(v));
}
