/*
 * Checks functions that answer where something moving along a speed profile will be dt seconds
 * after it is at x0. Builders bind a profile's parameters into a Follow closure, so that one table
 * can mix profiles of different shapes. The first tests compare hand-worked positions, including
 * zero speeds and rates; a sweep then looks for jumps and backward motion across the stage
 * boundaries. The last test covers travel times and small range helpers. The fixture captures
 * debug output, because several tests also pin what is logged, or that nothing is.
 */
#include "aimath/profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "aimath/travel.h"
#include "krx/core/debug.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"

namespace {

using testsupport::debugLog;

class ProfileTest : public testsupport::ModuleTest {
protected:
    // Capture starts before each test body, so debugLog() can be compared as a whole string.
    void SetUp() override {
        ModuleTest::SetUp();
        testsupport::captureDebugOutput();
    }
};

using Follow = std::function<double(double x0, double dt)>;

// Cruise at vhigh, then slow down so that vlow is reached exactly at 0 and held after it. Braking
// takes (vhigh^2 - vlow^2) / (2 rate): for 30 to 10 at rate 10 that is 800 / 20 = 40, hence the
// boundary at -40.
Follow stepDown(double vlow, double vhigh, double rate) {
    // Captures by copy, since the closure outlives this call's parameters. The other builders rely
    // on the same.
    return [=](double x0, double dt) {
        double out = 0.0;
        PositionDtFromNowForStepDown(out, x0, dt, vlow, vhigh, rate);
        return out;
    };
}

// The counterpart of the step down: vlow up to 0, then acceleration from there. From 5 to 15 at
// rate 5 takes (225 - 25) / 10 = 20 units, so vhigh holds from 20 on.
Follow stepUp(double vlow, double vhigh, double rate) {
    return [=](double x0, double dt) {
        double out = 0.0;
        PositionDtFromNowForStepUp(out, x0, dt, vlow, vhigh, rate);
        return out;
    };
}

// The speed falls first and rises afterwards: braking ends at 0, vlow is held from 0 to hold, then
// the acceleration starts. With hold 30, speeds 10 and 30 and rates 10 and 5, braking starts at
// -40 and vhigh is back at 30 + 80 = 110.
Follow stepUpDown(double hold, double vlow, double vhigh, double down, double up) {
    return [=](double x0, double dt) {
        double out = 0.0;
        PositionDtFromNowForStepUpDown(out, x0, dt, hold, vlow, vhigh, down, up);
        return out;
    };
}

// Leaves 0 at vs, climbs to vm, cruises, and slows to reach vf at D. For D = 200, speeds 5, 20,
// 10, down 10 and up 5, the climb ends at 375 / 10 = 37.5 and braking starts at 200 - 300 / 20 =
// 185.
Follow ramp(double D, double vs, double vm, double vf, double down, double up) {
    return [=](double x0, double dt) {
        double out = 0.0;
        PositionDtFromNowForRampProfile(out, x0, dt, D, vs, vm, vf, down, up);
        return out;
    };
}

// Two decelerations, with D negative: vc falls to vmid at D, vmid is held, and ve is reached at 0.
// For -50, 5, 10, 20 and rate 10 they start at -50 - 15 = -65 and at -75 / 20 = -3.75.
Follow ramp2(double D, double ve, double vmid, double vc, double rate) {
    return [=](double x0, double dt) {
        double out = 0.0;
        PositionDtFromNowForRampProfile2(out, x0, dt, D, ve, vmid, vc, rate);
        return out;
    };
}

// Two accelerations: vs to vm starting at 0, vm to vt starting at D. For 50, 5, 10, 20 and rate 5
// the first ends at 75 / 10 = 7.5 and the second at 50 + 30 = 80.
Follow stepUp2x(double D, double vs, double vm, double vt, double rate) {
    return [=](double x0, double dt) {
        double out = 0.0;
        PositionTimeDtFromNowForStepUp2x(out, x0, dt, D, vs, vm, vt, rate);
        return out;
    };
}

TEST_F(ProfileTest, WorkedPositions) {
    struct Case {
        Follow follow;
        double x0, dt, want;
        const char* what;
    };
    // Rows with a zero speed or rate also pin which check wins. With both vhigh and rate 0, the
    // step down still moves at vlow while the step up stays, so the order of those checks cannot
    // be swapped. Rows that start exactly on a boundary belong to the stage that begins there:
    // from -40 the step down covers 30 - 5 = 25 in its first second, not 30.
    const Case cases[] = {
        {stepDown(10, 30, 10), -100, 1, -70,
         "the deceleration begins at -40: one second of cruise"},
        {stepDown(10, 30, 10), -40, 1, -40 + 30 - 5, "on the boundary: already decelerating"},
        {stepDown(10, 30, 10), -40, 2, 0, "reaches 0 at vlow after two seconds"},
        {stepDown(10, 30, 10), 0, 1.5, 15, "after 0 at vlow"},
        {stepDown(0, 30, 10), -5, 100, 0, "stops at exactly 0"},
        {stepDown(0, 30, 10), -45, 1e6, 0, "stops at exactly 0 from the cruise"},
        {stepDown(0, 30, 10), 12, 1, 0, "past 0 with vlow 0: the goal point"},
        {stepDown(10, 0, 10), -100, 1, -100, "vhigh 0: stays"},
        {stepDown(10, 0, 0), -100, 1, -90, "rate 0 comes first: vlow dt"},
        {stepUp(5, 15, 5), -10, 2, 0, "two seconds at 5 reach 0"},
        {stepUp(5, 15, 5), 0, 2, 20, "accelerating from 0: 10 + 10"},
        {stepUp(5, 15, 5), 0, 3, 35, "then 15 from 20"},
        {stepUp(0, 15, 5), -10, 2, -10, "before 0 at rest: stays"},
        {stepUp(0, 15, 5), 0, 2, 10, "on the boundary: already accelerating"},
        {stepUp(5, 0, 0), 3, 2, 3, "vhigh 0 comes first: stays"},
        {stepUp(5, 15, 0), 3, 2, 13, "rate 0: vlow dt"},
        {stepUpDown(30, 0, 30, 10, 5), 10, 4, 10, "resting inside the hold: stays"},
        {stepUpDown(30, 0, 30, 10, 5), 30, 2, 40, "on the hold's end: accelerating"},
        {stepUpDown(30, 10, 30, 10, 5), -40, 2, 0, "decelerating into the hold"},
        {stepUpDown(30, 10, 30, 10, 5), 0, 4, 30 + 10 + 2.5, "the hold, then one second up"},
        {stepUpDown(30, 10, 30, 0, 5), -40, 2, 20, "rate down 0: vhigh dt"},
        {stepUpDown(30, 10, 30, 10, 0), -100, 1, -70, "rate up 0: the step down"},
        {ramp(200, 5, 20, 10, 10, 5), 0, 1, 7.5, "trapezoid: accelerating from 0"},
        {ramp(200, 5, 20, 10, 10, 5), 37.5, 1, 57.5, "trapezoid: cruising at vm"},
        {ramp(200, 5, 20, 10, 10, 5), 185, 1, 200, "trapezoid: decelerating to vf at D"},
        {ramp(200, 5, 20, 10, 10, 5), -10, 1, -5, "trapezoid: before 0 at vs"},
        {ramp(200, 5, 20, 10, 0, 5), 0, 1, 7.5, "rate down 0: the step up to vm"},
        {ramp(200, 5, 20, 10, 10, 0), 40, 2, 50, "rate up 0: vs dt"},
        {ramp(200, 5, 0, 10, 10, 5), 40, 2, 40, "vm 0: stays"},
        {ramp(0, 5, 20, 10, 10, 5), 0, 1, 7.5, "D = 0, vf above vs: the step up to vf"},
        {ramp(0, 20, 30, 10, 10, 5), -15, 1, 0, "D = 0, vf below vs: the step down to vf at D"},
        {ramp(200, 0, 20, 10, 10, 5), -10, 5, -10, "before 0 with vs 0: stays"},
        {ramp(200, 5, 20, 0, 10, 5), 250, 5, 250, "past D with vf 0: stays"},
        {ramp2(-50, 5, 10, 20, 10), -85, 1, -65, "vc until the first deceleration"},
        {ramp2(-50, 5, 10, 20, 10), -50, 1, -40, "holding vmid from D"},
        {ramp2(-50, 5, 10, 20, 10), -3.75, 0.5, -3.75 + 5 - 1.25, "the second deceleration"},
        {ramp2(-50, 0, 10, 20, 10), 3, 1, 3, "past 0 with ve 0: stays"},
        {ramp2(-50, 5, 0, 20, 10), -100, 1, -100 + 20, "vmid 0: the step down to 0 at D"},
        {ramp2(-1, 5, 10, 20, 10), -100, 1, -80, "second deceleration before D: one step down"},
        {ramp2(-50, 5, 10, 20, 0), 7, 1, 27, "rate 0: vc dt"},
        {ramp2(-50, 5, 10, 0, 10), 7, 1, 7, "vc 0: stays"},
        {stepUp2x(50, 5, 10, 20, 5), 7.5, 1, 17.5, "cruising at vm"},
        {stepUp2x(50, 5, 10, 20, 5), 50, 1, 62.5, "the second ramp from D"},
        {stepUp2x(5, 5, 10, 20, 5), 0, 1, 7.5, "first ramp past D: one step up to vt"},
        {stepUp2x(50, 0, 10, 20, 5), 7, 1, 7, "vs 0: stays"},
        {stepUp2x(50, 5, 10, 20, 0), 7, 1, 12, "rate 0: vs dt"},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.follow(c.x0, c.dt), c.want, 1e-9) << c.what;
    // The loop above would accept a rest position of 1e-10; these two demand an exact 0, however
    // long dt is.
    EXPECT_EQ(stepDown(0, 30, 10)(-5, 100), 0.0) << "exactly 0, not nearly";
    EXPECT_EQ(stepDown(0, 30, 10)(-45, 1e6), 0.0) << "exactly 0, not nearly";
    // The zero speeds and rates in the table are handled without a message; the vm of 0 that is
    // logged has its own test below.
    EXPECT_EQ(debugLog(), "");
}

// The full climb and braking would need 37.5 + 15 = 52.5 units. Setting (v^2 - 25) / 10 + (v^2 -
// 100) / 20 = 30 gives v^2 = 250, a peak of about 15.8.
TEST_F(ProfileTest, TheTriangleReachesDAfterItsTime) {
    // D = 30 is too short for a cruise at 20: the peak is sqrt(250).
    const Follow f = ramp(30, 5, 20, 10, 10, 5);
    // Closed form of the total time, climb (15.81 - 5) / 5 plus braking (15.81 - 10) / 10, about
    // 2.74 s. The factor 15 is the sum of the two rates and the divisor 50 their product.
    const double T = (std::sqrt((2 * 30 * 5 * 10 + 10 * 25 + 5 * 100) * 15.0) - (50 + 50)) / 50;
    EXPECT_NEAR(f(0, T), 30.0, 1e-9);
    EXPECT_NEAR(f(0, T + 2), 50.0, 1e-9) << "then vf";
    const double peak = std::sqrt(250.0);
    const double t1 = (peak - 5) / 5;
    EXPECT_NEAR(f(0, t1), (250.0 - 25) / 10, 1e-9) << "the peak where the ramps meet";
}

TEST_F(ProfileTest, VmOfZeroInTheDoubleStepUpIsLoggedAndStays) {
    // Starts at -1 so that the 12 can only come from the call: it writes x0 back as well as
    // logging.
    double out = -1.0;
    PositionTimeDtFromNowForStepUp2x(out, 12, 1, 50, 5, 0, 20, 5);
    EXPECT_EQ(out, 12.0);
    EXPECT_EQ(debugLog(), "Unexpected Vm == 0.0 in PositionTimeDtFromNowForStepUp2x\n");
}

// Every profile, from positions across all its stages: the position after
// no time is x0, never goes back as dt grows, moves at most at the fastest
// speed, and does not jump between neighbouring starting points.
TEST_F(ProfileTest, MonotoneAndContinuousAcrossEveryStage) {
    // boundaries holds the positions where one stage gives way to the next, worked out as for the
    // builders above. fastest bounds the speed, not vm: the first triangle peaks at 15.8 and gets
    // 16, the second at sqrt(468) = 21.6 and gets 22.
    struct Case {
        Follow follow;
        std::vector<double> boundaries;
        double fastest;
        const char* what;
        // Needed for the step down to rest: from 12 it answers 0, the goal point, so "no time
        // gives x0" and "never goes back" do not hold past 0.
        double lastStart = 1e9;  // x0 beyond it are not taken
    };
    const Case cases[] = {
        {stepDown(10, 30, 10), {-40, 0}, 30, "step down"},
        {stepDown(0, 30, 10), {-45, 0}, 30, "step down to rest (past 0: the goal point)", 0.0},
        {stepUp(5, 15, 5), {0, 20}, 15, "step up"},
        {stepUpDown(30, 10, 30, 10, 5), {-40, 0, 30, 110}, 30, "step up and down"},
        {stepUpDown(0, 10, 30, 10, 5), {-40, 0, 80}, 30, "step up and down, no hold"},
        {ramp(200, 5, 20, 10, 10, 5), {0, 37.5, 185, 200}, 20, "trapezoid"},
        {ramp(30, 5, 20, 10, 10, 5), {0, 22.5, 30}, 16, "triangle"},
        {ramp(30, 20, 25, 2, 10, 5), {0, 6.8, 30}, 22, "triangle falling to vf"},
        {ramp2(-50, 5, 10, 20, 10), {-65, -50, -3.75, 0}, 20, "two decelerations"},
        {stepUp2x(50, 5, 10, 20, 5), {0, 7.5, 50, 80}, 20, "two accelerations"},
    };
    // With 4000 samples this follows each start for 8 seconds.
    const double h = 2e-3;  // seconds between samples
    for (const Case& c : cases) {
        // Starts lie just before, on and just after each boundary, where a wrong comparison would
        // pick the wrong stage, and also further away, inside the stages.
        std::vector<double> starts;
        for (double b : c.boundaries)
            for (double offset : {-7.0, -1e-9, 0.0, 1e-9, 0.5, 3.0})
                if (b + offset <= c.lastStart) starts.push_back(b + offset);
        for (double x0 : starts) {
            const std::string where = std::string(c.what) + " from " + std::to_string(x0);
            EXPECT_NEAR(c.follow(x0, 0.0), x0, 1e-9) << where;
            double previous = x0;
            for (int i = 1; i <= 4000; ++i) {
                const double x = c.follow(x0, i * h);
                ASSERT_TRUE(std::isfinite(x)) << where << " at " << i * h;
                // The 1e-9 allows for rounding while something rests or creeps.
                ASSERT_GE(x, previous - 1e-9) << where << " at " << i * h;
                // A jump at a stage change shows up as too long a step: at 30 units per second a
                // sample may advance by 0.06.
                ASSERT_LE(x - previous, c.fastest * h + 1e-9) << where << " at " << i * h;
                previous = x;
            }
        }
        // Starting points on either side of each boundary end up together.
        for (double b : c.boundaries)
            for (double dt : {0.01, 0.5, 2.0})
                EXPECT_NEAR(c.follow(b - 1e-9, dt), c.follow(b, dt), 1e-6)
                    << c.what << " at " << b << " after " << dt;
    }
}

TEST_F(ProfileTest, TravelTimesRampsAndStepCounts) {
    // Speeding up from 0 to 10 at rate 2 takes 5 s and 25 units; the other 75 at speed 10 take 7.5
    // s.
    EXPECT_DOUBLE_EQ(TimeToTravelDistance(100, 0, 10, 2), 12.5);
    EXPECT_DOUBLE_EQ(TimeToTravelRestToRest(100, 10, 1, 1), 20.0) << "two 50-unit ramps";
    EXPECT_DOUBLE_EQ(TimeToTravelRestToRest(200, 10, 1, 1), 30.0) << "with 100 of cruise";
    EXPECT_DOUBLE_EQ(TimeToTravelRestToRest(25, 10, 1, 1), 10.0) << "a triangle peaking at 5";
    // A top speed or rate of 0 or below can never finish the trip, and the answer is the finite
    // value 1e30, not an infinity or an error.
    for (double bad : {0.0, -1.0}) {
        EXPECT_EQ(TimeToTravelRestToRest(100, bad, 1, 1), 1e30);
        EXPECT_EQ(TimeToTravelRestToRest(100, 10, bad, 1), 1e30);
        EXPECT_EQ(TimeToTravelRestToRest(100, 10, 1, bad), 1e30);
    }

    // The ramp runs from (0, 0) to (10, 100), and x outside it takes the nearer end's y without a
    // message. Only ends that are not in rising order are logged.
    EXPECT_EQ(GetYOnRamp(0, 0, 10, 100, 5), 50.0);
    EXPECT_EQ(GetYOnRamp(0, 0, 10, 100, -5), 0.0);
    EXPECT_EQ(GetYOnRamp(0, 0, 10, 100, 15), 100.0);
    EXPECT_EQ(debugLog(), "");
    EXPECT_EQ(GetYOnRamp(10, 0, 10, 100, 5), 0.0);
    EXPECT_EQ(debugLog(), "Error : Bad args for GetYOnRamp (x1 >= x2)!\n");

    struct Range {
        double x, from, to, want;
        const char* what;
    };
    // The same formula serves both directions: (5 - 10) / (0 - 10) = 0.5. An empty range would
    // divide 0 by 0, so its result of 1 is a case of its own.
    const Range ranges[] = {
        {5, 10, 0, 0.5, "falling range, inside"},
        {15, 10, 0, 0.0, "falling range, before its start"},
        {-5, 10, 0, 1.0, "falling range, past its end"},
        {2.5, 0, 10, 0.25, "rising range, inside"},
        {-1, 0, 10, 0.0, "rising range, before"},
        {11, 0, 10, 1.0, "rising range, past"},
        {3, 3, 3, 1.0, "an empty range: at its end"},
    };
    for (const Range& r : ranges)
        EXPECT_EQ(FractionAlongRange(r.x, r.from, r.to), r.want) << r.what;

    struct Steps {
        int n;
        double x;
        int want;
        const char* what;
    };
    // The count is the smaller of n and 1/x rounded up, but at least 16: x = 0.03 gives 33.3, so
    // 34. A step of 0 sets no limit through 1/x, yet the floor of 16 still applies.
    const Steps steps[] = {
        {32, 0.05, 20, "1/x below n"},       {32, 0.1, 16, "never below 16"},
        {10, 0.01, 16, "n below 16"},        {40, 0.0, 40, "a step of 0 leaves n"},
        {40, 0.03, 34, "rounded up"},        {40, -0.5, 16, "a negative step: 16"},
        {8, 0.0, 16, "n below 16, no step"},
    };
    for (const Steps& s : steps) EXPECT_EQ(ClampStepCount(s.n, s.x), s.want) << s.what;
}

}  // namespace
