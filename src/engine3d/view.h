// The 3D view module: views with their bitmaps and the current view.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

struct View3D;

void viewModuleInit();
void viewModuleExit();
void viewSetCurrent(View3D* view);
View3D* viewGetCurrent();
void viewFree(View3D* view);
// Whether the view has fog set.
int viewHasFog(const View3D* view);
void viewGetRect(const View3D* view, int* x, int* y, int* width, int* height);
u8* viewGetBuffer(const View3D* view, int* width, int* height, int* pitch);
struct Object3D;
// The view's camera object, or null.
Object3D* viewGetCamera(const View3D* view);
