#include "net/netface.h"

#include <cstring>

#include "krx/core/textfield.h"
#include "net/netstandin.h"

namespace {

NetfaceStandIn g_face;

void copyOut(char* out, int size, const std::string& text) {
    if (out && size > 0) copyTextField(out, static_cast<size_t>(size), text.c_str());
}

}  // namespace

void netfaceSetCallSign(const char* text) {
    netStandInRecord(std::string("netfaceSetCallSign ") + (text ? text : ""));
    g_face.callSign = std::string(text ? text : "").substr(0, 31);
}

const char* netfaceGetCallSign() { return g_face.callSign.c_str(); }

int netfaceGetCommSettings(u32* port, u32* speed, u32* address, u32* irq, char* phone,
                           int phoneSize) {
    netStandInRecord("netfaceGetCommSettings");
    *port = g_face.port;
    *speed = g_face.speed;
    *address = g_face.address;
    *irq = g_face.irq;
    copyOut(phone, phoneSize, g_face.phone);
    return g_face.role;
}

void netfaceGetModemInit(char* out, int size) {
    netStandInRecord("netfaceGetModemInit");
    copyOut(out, size, g_face.modemInit);
}

int netfaceGetSerialSettings(u32* port, u32* speed, u32* address, u32* irq) {
    netStandInRecord("netfaceGetSerialSettings");
    *port = g_face.port;
    *speed = g_face.speed;
    *address = g_face.address;
    *irq = g_face.irq;
    return g_face.role;
}

int netfaceGetIpxChannel() { return g_face.ipxChannel; }

int netfaceTeamMaximum(u32 team) {
    netStandInRecord("netfaceTeamMaximum " + std::to_string(team));
    return g_face.teamMaximum;
}

int waitBanner(char* reason, int size) {
    netStandInRecord("waitBanner");
    if (g_face.bannerResult) copyOut(reason, size, g_face.bannerReason);
    return g_face.bannerResult;
}

void netfaceConfirmConnect() { netStandInRecord("netfaceConfirmConnect"); }
void netfaceAbortToGames(const char* text) {
    netStandInRecord(std::string("netfaceAbortToGames ") + (text ? text : ""));
}
void netfaceSetEndReason(int reason) {
    netStandInRecord("netfaceSetEndReason " + std::to_string(reason));
}
void netfaceEndSession(int reason) {
    netStandInRecord("netfaceEndSession " + std::to_string(reason));
}

int netfaceMenuInit() {
    netStandInRecord("netfaceMenuInit");
    return 1;
}

int netfaceMenuUpdate(int /*key*/) { return g_face.menuUpdate; }

int netfaceMenuExit() {
    netStandInRecord("netfaceMenuExit");
    return 1;
}

NetfaceStandIn& netfaceStandIn() { return g_face; }
void netfaceStandInReset() { g_face = NetfaceStandIn{}; }
