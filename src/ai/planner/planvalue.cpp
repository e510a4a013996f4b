/*
 * Answers both plan tests from one shared pair of numbers, whatever the agent or node, until a set
 * or reset changes them.
 */
#include "ai/planner/planvalue.h"

namespace {

struct PlanValueStandIn {
    int tractorFight = 1;
    int faceAndShoot = 1;
};
PlanValueStandIn g_standIn;

}  // namespace

int TractorFightMandated(RIA* /*agent*/, RPlan* /*node*/) { return g_standIn.tractorFight; }
int FaceAndShootMandated(RIA* /*agent*/, RPlan* /*node*/) { return g_standIn.faceAndShoot; }

void planValueStandInSet(int tractorFight, int faceAndShoot) {
    g_standIn.tractorFight = tractorFight;
    g_standIn.faceAndShoot = faceAndShoot;
}

// Empty braces bring back the member defaults, 1 and 1, not zeros.
void planValueStandInReset() { g_standIn = {}; }
