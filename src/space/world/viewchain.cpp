#include "space/world/viewchain.h"

#include "engine3d/object.h"
#include "engine3d/view.h"
#include "media/sound.h"

int viewContains(const Object3D* object) {
    const View3D* view = viewCurrent();
    if (!view || !object) return 0;
    for (const Object3D* o = view->camera; o; o = o->parent)
        if (o == object) return 1;
    return 0;
}

void soundPlayAt(const i32* /*quadrant*/, const i32* /*sector*/, const i32* /*system*/,
                 const Point3D* position, SoundRecord* sound) {
    if (!sound || !position) return;
    sound->position[0] = position->x;
    sound->position[1] = position->y;
    sound->position[2] = position->z;
}
