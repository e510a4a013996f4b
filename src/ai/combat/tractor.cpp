/*
 * Answers every hold test from one shared code that persists between calls, ignoring both ships.
 */
#include "ai/combat/tractor.h"

namespace {
int g_refusal = 0;
}

int CanTractor(ShipRecord* /*target*/, ShipRecord* /*ship*/, int* code) {
    if (g_refusal == 0) return 1;
    // Written only on refusal, so an allowed hold leaves the caller's value untouched.
    if (code) *code = g_refusal;
    return 0;
}

void canTractorStandInRefuse(int code) { g_refusal = code; }
void canTractorStandInReset() { g_refusal = 0; }
