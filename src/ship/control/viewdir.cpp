/*
 * Turns the player's camera to one of four directions and remembers the choice in g_view. Setting
 * and reading both depend on attachedCamera, so without an attached camera a set is ignored and a
 * read gives forward.
 */
#include "ship/control/viewdir.h"

#include "engine3d/math3d.h"
#include "engine3d/object.h"
#include "engine3d/view.h"
#include "ship/bridge/screen.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"
#include "space/world/viewchain.h"

namespace {

constexpr u32 kRadarMode = 1;
// The turn of each direction about the camera's vertical axis.
constexpr float kTurns[kViewDirections] = {4.712389f, 3.1415927f, 1.5707964f, 0.0f};

struct ViewState {
    int direction = kViewForward;
};

ViewState g_view;

// The camera of the current view when it hangs from something, else null.
Object3D* attachedCamera() {
    Object3D* camera = viewGetCamera(viewCurrent());
    const Object3D* root = viewGetCurrent();
    return camera && root && root != camera ? camera : nullptr;
}

}  // namespace

// A refused call leaves the stored direction as it was.
void shipSetViewDirection(int direction) {
    Object3D* camera = attachedCamera();
    if (!camera || direction < 0 || direction >= kViewDirections) return;
    g_view.direction = direction;
    if (ShipRecord* player = shipGetPlayer()) {
        shipMarkInterfaceDirty(player, kRadarMode);
        if ((player->state2 & kShipTailgunner) && player->object &&
            viewGetCurrent() == player->object)
            shipAiHooks().sendShipAIMessage(player, direction == kViewAft ? "off" : "tailgunner");
    }
    // The orientation is overwritten, not added to, so repeated calls do not build up a turn. Aft
    // gives half a turn, 3.1415927.
    if (direction == kViewForward)
        matIdentity(&camera->orientation);
    else
        matRotY(&camera->orientation, kTurns[direction]);
}

int shipGetViewDirection() { return attachedCamera() ? g_view.direction : kViewForward; }

// Changes only the stored value; the camera's orientation is left alone.
void shipResetViewDirection() { g_view.direction = kViewForward; }

void shipSetTailgunner(ShipRecord* ship, int on) {
    if (!ship) return;
    if (on)
        ship->state2 |= kShipTailgunner;
    else
        ship->state2 &= ~kShipTailgunner;
}

void shipViewReset() { g_view = ViewState{}; }
