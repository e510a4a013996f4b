#include "station/objint.h"

#include <cstdio>

namespace {
struct ObjintStandIn {
    int pageFlip = 0;
    std::vector<std::string> calls;
};
ObjintStandIn g_objint;
}  // namespace

void objintSetPageFlip(int on) { g_objint.pageFlip = on; }
int objintGetPageFlip() { return g_objint.pageFlip; }

void objintPan(int dx, int dy) {
    g_objint.calls.push_back("pan " + std::to_string(dx) + "," + std::to_string(dy));
}

void objintZoom(float factor) {
    char text[32];
    std::snprintf(text, sizeof text, "zoom %g", factor);
    g_objint.calls.push_back(text);
}

std::vector<std::string>& objintStandInCalls() { return g_objint.calls; }
void objintStandInReset() { g_objint = ObjintStandIn{}; }
