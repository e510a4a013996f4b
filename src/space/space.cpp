#include "space/space.h"

void spaceInstallSystems() {}
void spaceFreeCatalogue() {}
void showStarfield(View3D* /*view*/) {}
int spaceGetColor() { return 0; }
void spaceSetFog(int /*colour*/) {}
void spaceDrawFlares(int /*pass*/) {}
int viewContains(const Object3D* /*object*/) { return 0; }
