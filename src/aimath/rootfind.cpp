#include "aimath/rootfind.h"

#include <cmath>

#include "krx/core/debug.h"

namespace {
constexpr int kMaxPasses = 40;
}

int FindRootViaNewtonRaphson(RootFunction function, void* context, double y, double x1, double x2,
                             double tolerance, double* root) {
    double fl = 0.0, fh = 0.0, df = 0.0;
    function(context, &fl, x1, &df);
    function(context, &fh, x2, &df);
    fl -= y;
    fh -= y;
    if ((fl < 0.0 && fh < 0.0) || (fl > 0.0 && fh > 0.0)) {
        debug_printf("WARNING: Function values don't bracket 0 in FindRootViaNewtonRaphson!\n");
        return 0;
    }
    // xl is the end where f - y is not positive.
    const bool rising = fl <= fh;
    double xl = rising ? x1 : x2;
    double xh = rising ? x2 : x1;
    double rts = (xl + xh) * 0.5;
    double dxold = std::fabs(x2 - x1);
    double dx = dxold;
    double f = 0.0;
    function(context, &f, rts, &df);
    f -= y;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        // A Newton step that would leave the bracket, or would not halve the
        // error, bisects instead. A zero derivative always bisects, so the
        // division below never meets it.
        if (!(((rts - xh) * df - f) * ((rts - xl) * df - f) < 0.0) ||
            std::fabs(2.0 * f) > std::fabs(dxold * df)) {
            dxold = dx;
            dx = (xh - xl) * 0.5;
            rts = xl + dx;
            if (rts == xl) break;
        } else {
            dxold = dx;
            dx = f / df;
            const double before = rts;
            rts -= dx;
            if (rts == before) break;
        }
        if (std::fabs(dx) < tolerance) break;
        function(context, &f, rts, &df);
        f -= y;
        if (f <= 0.0)
            xl = rts;
        else
            xh = rts;
    }
    *root = rts;
    return 1;
}
