/*
 * Keeps one ordered log of text lines for the whole program: recording appends, the query looks
 * for an exact match, resetting empties it.
 */
#include "net/netstandin.h"

#include <algorithm>
#include <utility>

namespace {
std::vector<std::string> g_calls;
}

void netStandInRecord(std::string line) { g_calls.push_back(std::move(line)); }
const std::vector<std::string>& netStandInCalls() { return g_calls; }
bool netStandInCalled(const std::string& line) {
    return std::find(g_calls.begin(), g_calls.end(), line) != g_calls.end();
}
void netStandInReset() { g_calls.clear(); }
