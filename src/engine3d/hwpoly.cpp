#include "engine3d/hwpoly.h"

void hwpolySetPageFlip(int /*on*/) {}
void hwpolyAddDirtyRect(const Rect& /*rect*/) {}
void hwpolySyncBackBuffer() {}
void hwpolyFlip() {}
void hwpolyBeginFrame() {}
void hwpolyEndScene() {}
void hwpolyEndFrame() {}
