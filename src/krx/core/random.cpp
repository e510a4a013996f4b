/*
 * Keeps two independent linear congruential generators in one shared state, so draws from one
 * never shift the other.
 */
#include "krx/core/random.h"

namespace {

struct RandomState {
    u32 game = 1;
    u32 crt = 1;
};

RandomState g_random;

}  // namespace

void randomSeed(u32 seed) { g_random.game = seed; }

int randomNext() {
    // Wraps modulo 2^32; seed 1 first yields 16838.
    g_random.game = g_random.game * 1103515245u + 12345u;
    return static_cast<int>((g_random.game >> 16) & 0x7FFF);
}

void crtSeed(u32 seed) { g_random.crt = seed; }

int crtRand() {
    g_random.crt = g_random.crt * 214013u + 2531011u;
    return static_cast<int>((g_random.crt >> 16) & 0x7FFF);
}

void randomReset() { g_random = RandomState{}; }
