#include "ai/hooks.h"

#include "ai/combat/objagent.h"
#include "ai/planner/shipai.h"
#include "space/hooks.h"

void aiInstallHooks() {
    static constexpr WorldAiHooks kWorld = {TickObjectAI, MakeObjectOrbit, DeleteAllObjectAIs};
    worldSetAiHooks(&kWorld);
}
