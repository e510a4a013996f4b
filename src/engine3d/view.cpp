#include "engine3d/view.h"

void viewModuleInit() {}
void viewModuleExit() {}
void viewSetCurrent(View3D* /*view*/) {}
View3D* viewGetCurrent() { return nullptr; }
void viewFree(View3D* /*view*/) {}
int viewHasFog(const View3D* /*view*/) { return 0; }
void viewGetRect(const View3D* view, int* x, int* y, int* width, int* height) {
    (void)view;
    *x = *y = *width = *height = 0;
}
u8* viewGetBuffer(const View3D* view, int* width, int* height, int* pitch) {
    (void)view;
    *width = *height = *pitch = 0;
    return nullptr;
}
Object3D* viewGetCamera(const View3D* /*view*/) { return nullptr; }
int viewGetProjection(const View3D* /*view*/, ViewProjection* /*out*/) { return 0; }
void viewMarkTile(View3D* /*view*/, int /*tileX*/, int /*tileY*/, int /*mark*/) {}
void viewSetBackgroundColour(View3D* /*view*/, int /*colour*/) {}
void viewSetDepthRange(View3D* /*view*/, float /*nearDistance*/, float /*farDistance*/) {}
void viewSetHaze(View3D* /*view*/, float /*level*/, float /*amount*/) {}
void viewSetFog(View3D* /*view*/, int /*colour*/, float /*start*/, float /*end*/, float /*reserved*/,
                float /*maximum*/) {}
