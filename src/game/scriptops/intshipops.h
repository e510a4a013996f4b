// Script operations on ships: creating, naming, enabling and removing them,
// the player's ship, torpedoes and resources (switching, disabling,
// damaging, repairing, their script handlers), and the nine operations of
// the table that were never defined. Statistics, rates, alerts, marks and
// messages are in intshipstat.h. Every change goes to the ship model.
#pragma once

void intshipopsRegisterOperations();
