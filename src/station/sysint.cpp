#include "station/sysint.h"

#include <cstdio>

namespace {
std::vector<std::string> g_calls;
}  // namespace

void sysintPan(int dx, int dy) {
    g_calls.push_back("pan " + std::to_string(dx) + "," + std::to_string(dy));
}

void sysintZoom(float factor) {
    char text[32];
    std::snprintf(text, sizeof text, "zoom %g", factor);
    g_calls.push_back(text);
}

std::vector<std::string>& sysintStandInCalls() { return g_calls; }
void sysintStandInReset() { g_calls.clear(); }
