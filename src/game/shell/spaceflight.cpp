/*
 * Keeps one in-space flag, raised by the start call and cleared by the stop call; the other
 * functions do nothing or report that no view is open.
 */
#include "game/shell/spaceflight.h"

void gameWindowCreateHook(int /*index*/, WindowSlot* /*slot*/, u32* /*flags*/) {}
void gameWindowDeleteHook(int /*index*/, const char* /*name*/) {}
void gameWindowDisplayHook(int /*index*/, WindowSlot* /*slot*/, const u8* /*pixels*/, int /*width*/,
                           int /*height*/) {}
namespace {
int g_inSpace = 0;
}

void gameStartSpaceModules() { g_inSpace = 1; }
void gameStopSpaceModules() { g_inSpace = 0; }
int gameInSpace() { return g_inSpace; }
void gameCreateNullObject() {}
void gameFreeLights() {}
View3D* gameSpaceView() { return nullptr; }
void gameForgetSpaceView() {}
// Not 0, which would be a slot index.
int gameSpaceViewWindow() { return -1; }
void gameSetLightDirection(const Point3D* /*direction*/) {}
