#include "net/netmisc.h"

#include <cstdio>
#include <string>

#include "net/netstandin.h"

namespace {
constexpr int kCommCodes = 18;
char g_errorText[32];
char g_alias[64];

const char* sameName(const char* name) {
    std::snprintf(g_alias, sizeof g_alias, "%s", name ? name : "");
    return g_alias;
}
}  // namespace

void netmiscMuteMusic() {}
void netmiscEndOptions() {}

int billboardOpen() {
    netStandInRecord("billboardOpen");
    return 1;
}

void billboardClose() { netStandInRecord("billboardClose"); }

int billboardDraw(u8* /*panel*/, int /*width*/, int /*height*/) { return 0; }

const char* netmiscGetErrorString(int code) {
    netStandInRecord("netmiscGetErrorString " + std::to_string(code));
    if (code < 0 || code >= kCommCodes) return nullptr;
    std::snprintf(g_errorText, sizeof g_errorText, "COMM error %d", code);
    return g_errorText;
}

const char* netmiscLoadnameToShipclass(const char* loadName) { return sameName(loadName); }
const char* netmiscShipclassToLoadname(const char* shipClass) { return sameName(shipClass); }
