// Ships of the class "box" (tools/ship/box_class.h): the ship module
// started with the class written into the game directory, and the AI's
// hooks installed over the ship tests' fake.
#pragma once

#include <string>

#include "ship/box_class.h"
#include "ship/model_fixture.h"

namespace combattest {

class BoxShipTest : public shiptest::ModelShipTest {
protected:
    void SetUp() override;
    // A ship of the class at the point.
    ShipRecord* makeBox(float x = 0.0f, float y = 0.0f, float z = 0.0f);
};

}  // namespace combattest
