// The ship class "box" written with the ship writer (zorship's class
// description): a boxy hull part with a weapons pod hanging under it in
// the model, the pod holding two beam banks (0 forward, 1 aft) and two
// photon tubes (0 forward, 1 pointing sideways); resources "Hull" with its
// sub-resource "Hull Body", the weapons with a sub-resource per mount,
// "Shields" with its six sections and a shield model, "Impulse", the system
// "Engineering", and damage areas on the hull and the pod.
#pragma once

#include <string>

#include "ship/model_fixture.h"

namespace combattest {

// The class description; `extraShp` lines are added to the definition.
std::string boxClassText(const std::string& extraShp = "");

// The ship module started with the class written into the game directory,
// and the AI's hooks installed over the ship tests' fake.
class BoxShipTest : public shiptest::ModelShipTest {
protected:
    void SetUp() override;
    // A ship of the class at the point.
    ShipRecord* makeBox(float x = 0.0f, float y = 0.0f, float z = 0.0f);
};

}  // namespace combattest
