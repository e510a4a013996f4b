/*
 * Checks a root finder that mixes Newton steps with bisection to solve f(x) = y between two ends.
 * The callbacks count their own calls through the context pointer, so the tests pin the cost of a
 * search as well as its result. The captured debug output shows whether a warning was given.
 */
#include "aimath/rootfind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "krx/core/debug.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"

namespace {

using testsupport::debugLog;

// f(x) = scale x^2 + offset, counting its calls.
struct Quadratic {
    double scale, offset;
    int calls = 0;
};

// The slope needs no y, since subtracting a constant target does not change it.
void quadratic(void* context, double* value, double x, double* derivative) {
    auto* q = static_cast<Quadratic*>(context);
    ++q->calls;
    *value = q->scale * x * x + q->offset;
    *derivative = 2.0 * q->scale * x;
}

// A step at 0.3 with no slope anywhere: every pass must bisect.
void step(void* context, double* value, double x, double* derivative) {
    // The context here is a bare int, not a Quadratic; each callback must be passed the type it
    // casts to.
    ++*static_cast<int*>(context);
    *value = x < 0.3 ? -1.0 : 1.0;
    *derivative = 0.0;
}

class RootFindTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        testsupport::captureDebugOutput();
    }
};

TEST_F(RootFindTest, FindsRootsInsideTheBracket) {
    // maxCalls tells the methods apart. Halving a width of 2 down to 1e-12 takes about 41 passes,
    // so a limit of 20 requires Newton steps to be taken. The 43 is two ends, the middle and 40
    // passes.
    struct Case {
        double scale, offset, y, x1, x2, want;
        int maxCalls;
        const char* what;
    };
    const double root2 = std::sqrt(2.0);
    // A root at an end is approached from inside by halving: up to all 40
    // passes before the step falls below the tolerance.
    const Case cases[] = {
        {1, 0, 2, 0, 2, root2, 20, "x^2 = 2 on [0, 2]"},
        {1, 0, 2, 2, 0, root2, 20, "the ends given the other way round"},
        {-1, 2, 0, 0, 2, root2, 20, "a falling function"},
        {1, -1, 0, 1, 3, 1.0, 43, "f(x1) - y exactly 0 still brackets"},
        {1, -1, 0, -1, 0, -1.0, 43, "f(x1) - y exactly 0 on a falling stretch"},
    };
    for (const Case& c : cases) {
        Quadratic q{c.scale, c.offset};
        double root = -99.0;
        EXPECT_EQ(FindRootViaNewtonRaphson(quadratic, &q, c.y, c.x1, c.x2, 1e-12, &root), 1)
            << c.what;
        EXPECT_NEAR(root, c.want, 1e-10) << c.what;
        EXPECT_LE(q.calls, c.maxCalls) << c.what;
    }
    EXPECT_EQ(debugLog(), "");
}

TEST_F(RootFindTest, AnUnbracketedIntervalWritesNothing) {
    // x^2 + 1 is 1 at one end and 5 at the other, so there is no change of sign.
    Quadratic q{1, 1};
    double root = -99.0;
    EXPECT_EQ(FindRootViaNewtonRaphson(quadratic, &q, 0, 0, 2, 1e-12, &root), 0);
    EXPECT_EQ(root, -99.0);
    EXPECT_EQ(q.calls, 2) << "only the two ends";
    EXPECT_EQ(debugLog(),
              "WARNING: Function values don't bracket 0 in FindRootViaNewtonRaphson!\n");
}

TEST_F(RootFindTest, FortyPassesAndTheLastEstimate) {
    int calls = 0;
    double root = -99.0;
    // A tolerance of 0 keeps the search from ending early, and running out of passes still counts
    // as success. The final width is about 2^-40 = 9.1e-13, inside the 1e-12 checked below.
    EXPECT_EQ(FindRootViaNewtonRaphson(step, &calls, 0, 0, 1, 0.0, &root), 1);
    EXPECT_EQ(calls, 2 + 1 + 40) << "the ends, the middle, then one call per pass";
    EXPECT_NEAR(root, 0.3, 1e-12) << "forty halvings of [0, 1]";
    EXPECT_EQ(debugLog(), "");
}

}  // namespace
