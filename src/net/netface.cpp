#include "net/netface.h"

#include <string>

#include "net/netstandin.h"

namespace {
NetfaceStandIn g_face;
}

int netfaceGetRole() { return g_face.role; }
void netfacePrintMessage(const char* text) {
    netStandInRecord(std::string("netfacePrintMessage ") + (text ? text : ""));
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

int netfaceAddReceiverButtons(int x, int y, int width, int height) {
    netStandInRecord("netfaceAddReceiverButtons " + std::to_string(x) + "," + std::to_string(y) +
                     "," + std::to_string(width) + "," + std::to_string(height));
    return 0;
}
void netfaceRemoveReceiverButtons() { netStandInRecord("netfaceRemoveReceiverButtons"); }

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
