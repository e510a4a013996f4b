#include "station/objint.h"

#include <cstdio>

namespace {
constexpr int kDefaultHighlightColour = 144;
constexpr int kDefaultHighlightMode = 1;

struct ObjintStandIn {
    int pageFlip = 0;
    bool open = false;
    ObjintHook afterFrame = nullptr;
    ObjintHook beforeDraw = nullptr;
    std::vector<std::string> calls;
};
ObjintStandIn g_objint;

std::string numbers(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }
}  // namespace

void objintOpen(ShipRecord* /*owner*/, ShipResource** /*records*/, int /*count*/, int x, int y,
                int width, int height, u8 /*colour*/, ObjintColourFunction /*colourFunction*/,
                ObjintHook afterFrame, ObjintHook beforeDraw) {
    g_objint.open = true;
    g_objint.afterFrame = afterFrame;
    g_objint.beforeDraw = beforeDraw;
    g_objint.calls.push_back("open " + numbers(x, y) + "," + numbers(width, height));
}

int objintPickResource(ShipResource** /*records*/, int /*count*/, int* /*selection*/) {
    if (!g_objint.open) return 0;
    if (g_objint.beforeDraw) g_objint.beforeDraw();
    if (g_objint.afterFrame) g_objint.afterFrame();
    return 0;
}

void objintClose(ShipResource** /*records*/, int /*count*/) {
    g_objint.open = false;
    g_objint.afterFrame = nullptr;
    g_objint.beforeDraw = nullptr;
    g_objint.pageFlip = 0;
    g_objint.calls.push_back("close");
}

bool objintIsOpen() { return g_objint.open; }

void objintSetHighlight(int colour, int mode) {
    g_objint.calls.push_back("highlight " + numbers(colour, mode));
}
void objintDefaultHighlight() {
    objintSetHighlight(kDefaultHighlightColour, kDefaultHighlightMode);
}

void objintSetPageFlip(int on) { g_objint.pageFlip = on; }
int objintGetPageFlip() { return g_objint.pageFlip; }

void objintPan(int dx, int dy) { g_objint.calls.push_back("pan " + numbers(dx, dy)); }

void objintZoom(float factor) {
    char text[32];
    std::snprintf(text, sizeof text, "zoom %g", factor);
    g_objint.calls.push_back(text);
}

std::vector<std::string>& objintStandInCalls() { return g_objint.calls; }
void objintStandInReset() { g_objint = ObjintStandIn{}; }
