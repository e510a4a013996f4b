#include "space/space.h"

void spaceInstallSystems() {}
void spaceFreeCatalogue() {}
void showStarfield(View3D* /*view*/) {}
int spaceGetColor() { return 0; }
void spaceSetFog(int /*colour*/) {}
void spaceDrawFlares(int /*pass*/) {}
int viewContains(const Object3D* /*object*/) { return 0; }
void spaceGetLocation(i32* quadrant, i32* sector, i32* system) {
    for (int i = 0; i < 3; ++i) quadrant[i] = sector[i] = system[i] = 0;
}
