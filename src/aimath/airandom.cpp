#include "aimath/airandom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/types.h"

namespace {

// Two multiplicative generators combined through a shuffle table; each
// step is taken by Schrage's method so no product leaves 32 bits.
constexpr i32 kIM1 = 2147483563, kIA1 = 40014, kIQ1 = 53668, kIR1 = 12211;
constexpr i32 kIM2 = 2147483399, kIA2 = 40692, kIQ2 = 52774, kIR2 = 3791;
constexpr int kTable = 32;
constexpr i32 kNDiv = 1 + (kIM1 - 1) / kTable;
constexpr double kScale = 1.0 / kIM1;
constexpr double kLargest = 0.9999999999999999;

struct State {
    i32 first = -1;  // negative: the next draw starts the generator
    i32 second = 123456789;
    i32 last = 0;
    i32 table[kTable] = {};
};

State g_random;

i32 advance(i32 state, i32 a, i32 q, i32 r, i32 m) {
    const i32 k = state / q;
    state = a * (state - k * q) - k * r;
    return state < 0 ? state + m : state;
}

}  // namespace

double AIRandom(int seed) {
    State& g = g_random;
    if (seed != 0) g.first = seed;
    if (g.first <= 0) {
        // The magnitude of the seed; the one negative value without a
        // positive twin takes the largest.
        i32 s = g.first == 0 ? 1 : g.first == INT32_MIN ? INT32_MAX : -g.first;
        g.second = s;
        for (int j = kTable + 7; j >= 0; --j) {
            s = advance(s, kIA1, kIQ1, kIR1, kIM1);
            if (j < kTable) g.table[j] = s;
        }
        g.first = s;
        g.last = g.table[0];
    }
    g.first = advance(g.first, kIA1, kIQ1, kIR1, kIM1);
    g.second = advance(g.second, kIA2, kIQ2, kIR2, kIM2);
    const int j = g.last / kNDiv;
    i32 output = g.table[j] - g.second;
    g.table[j] = g.first;
    if (output < 1) output += kIM1 - 1;
    g.last = output;
    return std::min(output * kScale, kLargest);
}

double NormalizeVectorN(double* values, int n) {
    if (n <= 0) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += values[i] * values[i];
    if (sum == 0.0) return 0.0;
    const double length = std::sqrt(sum);
    for (int i = 0; i < n; ++i) values[i] /= length;
    return length;
}

void aiRandomReset() { g_random = State{}; }
