// Root finding for the AI: Newton-Raphson kept inside a bracket, with
// bisection whenever a Newton step would leave it or converge too slowly.
#pragma once

// Writes f(x) and f'(x) for the context's function.
using RootFunction = void (*)(void* context, double* value, double x, double* derivative);

// Looks for x in [x1, x2] with f(x) = y. Returns 1 and writes the root
// after at most 40 passes (the last estimate when they run out), stopping
// early once a step is below `tolerance` or makes no change. When f - y has
// the same strict sign at both ends, logs a warning, writes nothing and
// returns 0; an end where f - y is exactly 0 still brackets.
int FindRootViaNewtonRaphson(RootFunction function, void* context, double y, double x1, double x2,
                             double tolerance, double* root);
