#include "frontend/credits.h"

namespace {
std::vector<std::string> g_calls;

std::string text(const char* s) { return s ? s : "-"; }
}  // namespace

void creditsRun(int time, const char* pictures, const char* text1, const char* list, int mode) {
    g_calls.push_back("creditsRun(" + std::to_string(time) + "," + text(pictures) + "," +
                      text(text1) + "," + text(list) + "," + std::to_string(mode) + ")");
}
const std::vector<std::string>& creditsStandInCalls() { return g_calls; }
void creditsStandInReset() { g_calls.clear(); }
