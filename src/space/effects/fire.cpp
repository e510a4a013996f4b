#include "space/effects/fire.h"

void fireInit() {}
void fireExit() {}
void fireUpdateAll() {}
void fireDrawAll() {}
void fireCreateExplosion(Object3D* /*root*/, Object3D* /*attached*/, const Point3D* /*position*/,
                         const i32* /*quadrant*/, const i32* /*sector*/, const i32* /*system*/,
                         float /*scale*/, int /*light*/, int /*type*/, int /*soundSet*/) {}
