#include "game/shell/spaceflight.h"

void gameWindowCreateHook(const char* /*name*/, u32* /*flags*/) {}
void gameWindowDeleteHook(int /*index*/, const char* /*name*/) {}
void gameWindowDisplayHook(int /*index*/, const char* /*name*/) {}
void gameStopSpaceModules() {}
void gameCreateNullObject() {}
void gameFreeLights() {}
View3D* gameSpaceView() { return nullptr; }
void gameForgetSpaceView() {}
int gameSpaceViewWindow() { return -1; }
