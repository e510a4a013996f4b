// The ship model as the space world's tests see it: hooks that answer for
// a player's ship made of a model the test owns, and record what the world
// asks of the ships (tests/space only; the world's tests link no ships).
#pragma once

#include <vector>

#include "host/types.h"

struct Object3D;
struct ShipRecord;

namespace spacetest {

struct ShipsFake {
    Object3D* playerObject = nullptr;  // the player's ship's model; null: no player
    u32 playerFlags = 0;
    float playerSpeed = 0.0f;
    bool shieldsBlocked = false;  // the last shipBlockShieldsAll
    int viewDirectionResets = 0;
    std::vector<void (*)(ShipRecord*)> deleteCallbacks;
};

// Installs the fake's hooks into the space world, with a fresh record; the
// module fixture's reset takes them out again.
ShipsFake& installShipsFake();
// The player's ship as the fake gives it (a token, never a ship record);
// null while the fake has no player model.
ShipRecord* fakePlayer();

}  // namespace spacetest
