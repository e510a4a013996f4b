/*
 * Runs the base set-up first, so the AI's hooks replace the earlier ones and the class exists
 * before makeBox runs.
 */
#include "box_class.h"

#include "ai/hooks.h"
#include "ship/core/create.h"

namespace combattest {

void BoxShipTest::SetUp() {
    ModelShipTest::SetUp();
    aiInstallHooks();
    writeClass(shipwriter::boxClassDescription());
}

ShipRecord* BoxShipTest::makeBox(float x, float y, float z) {
    ShipRecord* ship = shipCreate("box", x, y, z);
    EXPECT_NE(ship, nullptr);
    return ship;
}

}  // namespace combattest
