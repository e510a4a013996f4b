#include "space/world/viewchain.h"

#include "media/sound.h"

int viewContains(const Object3D* /*object*/) { return 0; }

void soundPlayAt(const i32* /*quadrant*/, const i32* /*sector*/, const i32* /*system*/,
                 const Point3D* position, SoundRecord* sound) {
    if (!sound || !position) return;
    sound->position[0] = position->x;
    sound->position[1] = position->y;
    sound->position[2] = position->z;
}
