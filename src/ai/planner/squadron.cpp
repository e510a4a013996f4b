#include "ai/planner/squadron.h"

void TickSquadrons() {}
