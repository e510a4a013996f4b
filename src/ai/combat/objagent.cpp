#include "ai/combat/objagent.h"

void TickObjectAI(SpaceObject* /*object*/) {}
