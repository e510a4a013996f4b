#include "space/world/viewchain.h"

#include "engine3d/view.h"
#include "media/sound.h"
#include "ship/core/ship.h"

int viewContains(const Object3D* /*object*/) { return 0; }

void soundPlayAt(const i32* /*quadrant*/, const i32* /*sector*/, const i32* /*system*/,
                 const Point3D* position, SoundRecord* sound) {
    if (!sound || !position) return;
    sound->position[0] = position->x;
    sound->position[1] = position->y;
    sound->position[2] = position->z;
}

void viewAttachToShip(View3D* view, ShipRecord* ship) {
    viewClearCamera(view);
    if (ship) viewSetCamera(view, shipGetObject3D(ship));
}
