// Point particles.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

void pointmgrUpdateAll();
void pointmgrDrawAll();

struct Object3D;
// Hides or shows the particles attached to a 3D object. Stand-in: nothing.
void pointmgrSetHidden(Object3D* object, int hidden);
